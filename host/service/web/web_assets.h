// The page's files, built into the program (the build generates
// web_assets.cpp from page/ and uPlot's dist files), so that the page
// needs no network when it runs.
#pragma once

#include <cstddef>
#include <string_view>

namespace qxhost {

struct web_asset {
    std::string_view name;
    std::string_view content_type;
    const unsigned char *data;
    size_t size;
};

// Null when there is no file of that name ("plc.html", "uPlot.min.css").
const web_asset *find_web_asset(std::string_view name);

} // namespace qxhost
