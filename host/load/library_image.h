// Whether a library file holds all its headers promise. The loader maps a
// library's segments from the file; one cut short (a copy that stopped, a
// full disk) faults inside the loader (SIGBUS) instead of failing to load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxhost {

// Empty when the bytes of an ELF or PE file reach every header, segment and
// section they declare (other files are left to the loader); otherwise why
// not, as "its segment 2 ends at byte 70000, the file at 4096".
std::string library_image_shortfall(std::string_view bytes);

// Throws std::runtime_error "PATH is not a complete library: REASON" when
// the file at path falls short of its headers, or cannot be read.
void check_library_image(const std::string &path);

} // namespace qxhost
