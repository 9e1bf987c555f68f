/*
 * Handles the output files of a run at both of its ends. add_trace_options binds the command line
 * to a trace_files, check_trace_paths probes the paths before anything is recorded, and
 * write_diagram_files draws from the finished summary. One drawing callback serves both image
 * formats, because the PNG is converted from an SVG file.
 */
#include "trace/trace_outputs.h"

#include "trace/gtkwave_save.h"
#include "trace/svg_png.h"
#include "trace/timing_svg.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace qxhost {

namespace {

using writer = std::function<void(std::ostream &)>;

} // namespace

bool write_text_file(const std::string &path, const writer &write)
{
    std::ofstream out(path, std::ios::binary);
    if (out)
        write(out);
    // Closing comes before the test because buffered data may reach the disk only here, so a late
    // write error still counts. A failed open also ends in this test, with the callback never run.
    out.close();
    if (!out) {
        std::fprintf(stderr, "quabrix-host: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

namespace {

bool write_png(const std::string &png, const std::string &svg,
               const writer &diagram)
{
    // With no SVG asked for, run.png is drawn by way of run.png.svg, which is removed after a
    // successful conversion. Otherwise the SVG at the requested path is the source and stays.
    const std::string source = svg.empty() ? png + ".svg" : svg;
    if (svg.empty() && !write_text_file(source, diagram))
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

void report(const std::string &path, const timing_summary &summary)
{
    std::printf("wrote %s (%zu cycles)\n", path.c_str(), summary.cycles());
}

// Opens path for appending (an existing file keeps its content until the
// run writes it) and removes it again when it was not there before.
bool writable(const std::string &path)
{
    std::error_code ignored;
    // Has to be asked before fopen, which creates a missing file.
    const bool existed = std::filesystem::exists(path, ignored);
    std::FILE *file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    std::fclose(file);
    if (!existed)
        std::filesystem::remove(path, ignored);
    return true;
}

} // namespace

void add_trace_options(CLI::App &app, trace_files &files)
{
    // The options keep references to these fields and fill them during parsing, so files must live
    // until then.
    app.add_option("--vcd", files.vcd, "Write the watched variables as VCD");
    app.add_option("--csv", files.csv, "Write the watched variables as CSV");
    app.add_option("--svg", files.svg, "Draw a timing diagram as SVG");
    app.add_option("--png", files.png,
                   "Draw a timing diagram as PNG (needs rsvg-convert)");
    // One value per --plot keeps the option from swallowing the arguments that follow it.
    app.add_option("--plot", files.plots,
                   "Variable of the diagram, watched too (repeatable; "
                   "default: all watched)")
        ->allow_extra_args(false);
    app.add_flag("--lossless", files.lossless,
                 "Real time: trace every cycle from the runtime's cycle "
                 "trace, not only the samples received (the variables "
                 "watched at the start)");
}

void check_trace_paths(const trace_files &files)
{
    // The save file's path is derived from the VCD's, so it is probed as well, though no option
    // names it.
    const std::string save =
        files.vcd.empty() ? "" : gtkwave_save_path(files.vcd);
    for (const std::string *path :
         {&files.vcd, &save, &files.csv, &files.svg, &files.png}) {
        if (!path->empty() && !writable(*path))
            throw std::runtime_error("cannot write " + *path);
    }
}

bool write_diagram_files(const timing_summary &summary,
                         const trace_files &files)
{
    bool written = true;
    const writer diagram = [&](std::ostream &out) {
        write_timing_svg(summary, files.plots, out);
    };
    // The SVG goes first because write_png reads that file when both are asked for.
    if (!files.svg.empty()) {
        const bool ok = write_text_file(files.svg, diagram);
        if (ok)
            report(files.svg, summary);
        written = ok;
    }
    if (!files.png.empty()) {
        const bool ok = write_png(files.png, files.svg, diagram);
        if (ok)
            report(files.png, summary);
        // The PNG is tried even after the SVG failed; either failure makes the result false.
        written = written && ok;
    }
    return written;
}

} // namespace qxhost
