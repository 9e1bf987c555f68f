#include "trace/gtkwave_save.h"

#include "trace/trace_values.h"
#include "trace/trace_vcd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace qxhost {

namespace {

// GTKWave's display flags: right-justified, then the base.
constexpr const char *kBinary = "@28";
constexpr const char *kDecimal = "@24";
constexpr const char *kHex = "@22";
constexpr const char *kSigned = "@420";
constexpr const char *kAscii = "@820";

// Pixels of the wave pane the zoom is chosen for.
constexpr double kPaneWidth = 1000;
// GTKWave (3.3) at zoom z shows 2^-z / 200 time units per pixel (measured:
// zooms -25 and -28.8 show 141 ms and 2 s over 840 pixels at 1 ns units).
constexpr double kZoomUnitsPerPixel = 200;
constexpr double kCyclesShown = 100;

const char *format_of(uint32_t type_code)
{
    switch (kind_of(type_code)) {
    case trace_kind::boolean:
        return kBinary;
    case trace_kind::signed_integer:
    case trace_kind::duration:
    case trace_kind::clock:
        return kSigned;
    case trace_kind::bit_string:
        return kHex;
    case trace_kind::text:
        return kAscii;
    default:
        return kDecimal;
    }
}

// A wire vector is named with its bit range, as GTKWave names it; an
// integer or real variable by its name alone.
std::string signal_name(const std::string &deliverable,
                        const trace_channel &channel)
{
    std::string name = vcd_path(deliverable, channel.name);
    const uint32_t width = bit_width(channel.type_code);
    const trace_kind kind = kind_of(channel.type_code);
    const bool wire = kind != trace_kind::real &&
                      kind != trace_kind::signed_integer &&
                      kind != trace_kind::duration && kind != trace_kind::clock;
    if (wire && width > 1)
        name.append("[").append(std::to_string(width - 1)).append(":0]");
    return name;
}

double zoom_for(uint64_t tick_ns, int64_t span_ns)
{
    const double shown = std::min(
        static_cast<double>(std::max<int64_t>(span_ns, 1)),
        kCyclesShown * static_cast<double>(std::max<uint64_t>(tick_ns, 1)));
    return -std::log2(shown / kPaneWidth * kZoomUnitsPerPixel);
}

} // namespace

std::string gtkwave_save_path(const std::string &vcd_path)
{
    return std::filesystem::path(vcd_path).replace_extension(".gtkw").string();
}

void write_gtkwave_save(std::ostream &out, const std::string &vcd_path,
                        const std::string &deliverable, uint64_t tick_ns,
                        int64_t span_ns,
                        const std::vector<trace_channel> &channels)
{
    const std::string dumpfile =
        std::filesystem::path(vcd_path).filename().string();
    char zoom[64];
    std::snprintf(zoom, sizeof zoom, "*%.6f -1", zoom_for(tick_ns, span_ns));
    out << "[*] GTKWave save file of quabrix-host\n"
        << "[dumpfile] \"" << dumpfile << "\"\n"
        << "[timestart] 0\n"
        << "[size] 1400 800\n"
        << "[signals_width] 260\n"
        << "[sst_expanded] 1\n"
        << zoom << "\n"
        << "[treeopen] " << vcd_scope(deliverable) << ".\n";
    out << kDecimal << "\nrun.tick[31:0]\n";
    for (const trace_channel &channel : channels)
        out << format_of(channel.type_code) << "\n"
            << signal_name(deliverable, channel) << "\n";
}

} // namespace qxhost
