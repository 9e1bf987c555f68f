#include "trace/trace_outputs.h"

#include "trace/svg_png.h"
#include "trace/timing_svg.h"
#include "trace/trace_csv.h"
#include "trace/trace_vcd.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace qxhost {

namespace {

using writer = std::function<void(std::ostream &)>;

bool write_file(const std::string &path, const writer &write)
{
    std::ofstream out(path, std::ios::binary);
    if (out)
        write(out);
    out.close();
    if (!out) {
        std::fprintf(stderr, "quabrix-host: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_png(const std::string &png, const std::string &svg,
               const writer &diagram)
{
    const std::string source = svg.empty() ? png + ".svg" : svg;
    if (svg.empty() && !write_file(source, diagram))
        return false;
    std::string reason;
    const bool converted = convert_svg_to_png(source, png, &reason);
    // Kept when the conversion failed: the reason names it.
    if (svg.empty() && converted) {
        std::error_code ignored;
        std::filesystem::remove(source, ignored);
    }
    if (!converted)
        std::fprintf(stderr, "quabrix-host: %s: %s\n", png.c_str(),
                     reason.c_str());
    return converted;
}

void report(const std::string &path, const trace_recorder &trace)
{
    std::printf("wrote %s (%zu cycles)\n", path.c_str(), trace.cycles().size());
}

} // namespace

void add_trace_options(CLI::App &app, trace_files &files)
{
    app.add_option("--vcd", files.vcd, "Write the watched variables as VCD");
    app.add_option("--csv", files.csv, "Write the watched variables as CSV");
    app.add_option("--svg", files.svg, "Draw a timing diagram as SVG");
    app.add_option("--png", files.png,
                   "Draw a timing diagram as PNG (needs rsvg-convert)");
    app.add_option("--plot", files.plots,
                   "Variable of the diagram, watched too (repeatable; "
                   "default: all watched)")
        ->allow_extra_args(false);
    app.add_flag("--lossless", files.lossless,
                 "Real time: trace every cycle from the runtime's cycle "
                 "trace, not only the samples received (the variables "
                 "watched at the start)");
}

bool write_trace_files(const trace_recorder &trace, const trace_files &files)
{
    bool written = true;
    const writer diagram = [&](std::ostream &out) {
        write_timing_svg(trace, files.plots, out);
    };
    const std::pair<const std::string *, writer> outputs[] = {
        {&files.vcd, [&](std::ostream &out) { write_vcd(trace, out); }},
        {&files.csv, [&](std::ostream &out) { write_csv(trace, out); }},
        {&files.svg, diagram},
    };
    for (const auto &[path, write] : outputs) {
        if (path->empty())
            continue;
        const bool ok = write_file(*path, write);
        if (ok)
            report(*path, trace);
        written = written && ok;
    }
    if (!files.png.empty()) {
        const bool ok = write_png(files.png, files.svg, diagram);
        if (ok)
            report(files.png, trace);
        written = written && ok;
    }
    std::fflush(stdout);
    return written;
}

} // namespace qxhost
