/*
 * Finds rsvg-convert in the PATH folders and runs it through plat_spawn to turn an SVG into a PNG.
 * convert_svg_to_png searches anew on each call, refuses paths holding a double quote, then maps
 * the spawn status to success or a one-line reason. The reason is written only on failure, and its
 * pointer must not be null.
 */
#include "trace/svg_png.h"

#include "platform.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qxhost {

namespace {

constexpr std::string_view kConverter = "rsvg-convert";

// PATH's folders: ';' separates them on Windows, where ':' follows drive
// letters; ':' elsewhere.
std::vector<std::string> search_path()
{
    const char *path = std::getenv("PATH");
    std::vector<std::string> folders;
    if (!path)
        return folders;
    const std::string_view text = path;
    // One semicolon anywhere decides for the whole list: /usr/bin:/bin has none and splits at the
    // colon into two folders.
    const char separator = text.find(';') != std::string_view::npos ? ';' : ':';
    size_t start = 0;
    for (size_t end; start <= text.size(); start = end + 1) {
        end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        // Empty entries are skipped, so the current directory is not searched through them.
        if (end > start)
            folders.emplace_back(text.substr(start, end - start));
    }
    return folders;
}

std::string no_converter_reason(const std::string &svg_path)
{
    return "no PNG converter found: install rsvg-convert (Debian: "
           "apt-get install librsvg2-bin) or convert " +
           svg_path + " yourself";
}

} // namespace

std::string find_png_converter()
{
    namespace fs = std::filesystem;
    for (const std::string &folder : search_path()) {
        for (const char *suffix : {"", ".exe"}) {
            const fs::path candidate =
                fs::path(folder) / (std::string(kConverter) + suffix);
            // The error_code overload keeps an unreadable folder from throwing; the search moves
            // on to the next candidate.
            std::error_code error;
            if (fs::is_regular_file(candidate, error))
                return candidate.string();
        }
    }
    return {};
}

bool convert_svg_to_png(const std::string &svg_path,
                        const std::string &png_path, std::string *reason)
{
    const std::string converter = find_png_converter();
    if (converter.empty()) {
        *reason = no_converter_reason(svg_path);
        return false;
    }
    // Refused as when a shell ran the converter, so the host behaves as it
    // always has.
    for (const std::string *path : {&svg_path, &png_path}) {
        if (path->find('"') != std::string::npos) {
            *reason = "cannot pass a file name holding a quote to " + converter;
            return false;
        }
    }
    const char *const argv[] = {converter.c_str(), "-o", png_path.c_str(),
                                svg_path.c_str(), nullptr};
    const int status = plat_spawn(argv);
    // A negative status is reported as a missing converter, a positive one as a failed run with
    // its number.
    if (status < 0) {
        *reason = no_converter_reason(svg_path);
        return false;
    }
    if (status != 0) {
        *reason = converter + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

} // namespace qxhost
