// Turning an SVG file into a PNG with an installed converter: Debian's
// librsvg2-bin provides rsvg-convert.
#pragma once

#include <string>

namespace qxhost {

// The converter's path, found on PATH; empty when it is not installed.
std::string find_png_converter();

// Converts svg_path into png_path; false with a one-line reason when no
// converter is installed or it fails.
bool convert_svg_to_png(const std::string &svg_path,
                        const std::string &png_path, std::string *reason);

} // namespace qxhost
