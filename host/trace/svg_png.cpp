#include "svg_png.h"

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
    const char separator = text.find(';') != std::string_view::npos ? ';' : ':';
    size_t start = 0;
    for (size_t end; start <= text.size(); start = end + 1) {
        end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            folders.emplace_back(text.substr(start, end - start));
    }
    return folders;
}

std::string quoted(const std::string &path) { return "\"" + path + "\""; }

} // namespace

std::string find_png_converter()
{
    namespace fs = std::filesystem;
    for (const std::string &folder : search_path()) {
        for (const char *suffix : {"", ".exe"}) {
            const fs::path candidate =
                fs::path(folder) / (std::string(kConverter) + suffix);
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
        *reason = "no PNG converter found: install rsvg-convert (Debian: "
                  "apt-get install librsvg2-bin) or convert " +
                  svg_path + " yourself";
        return false;
    }
    for (const std::string *path : {&svg_path, &png_path}) {
        if (path->find('"') != std::string::npos) {
            *reason = "cannot pass a file name holding a quote to " + converter;
            return false;
        }
    }
    // The converter unquoted when it can be: Windows' command shell drops
    // the outer quotes of a line that starts with one.
    const std::string program = converter.find(' ') == std::string::npos
                                    ? converter
                                    : quoted(converter);
    const std::string command =
        program + " -o " + quoted(png_path) + " " + quoted(svg_path);
    const int status = std::system(command.c_str());
    if (status != 0) {
        *reason = converter + " failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

} // namespace qxhost
