/*
 * Draws a timing diagram as SVG text: a title, a time axis and one horizontal lane per variable.
 * write_timing_svg chooses the lanes, widens the name column to fit them, and only then builds the
 * diagram object that maps times to x for the drawing functions. Each recorded lane's runs come
 * from the timing_summary and become a step line for booleans and numbers or boxes for text.
 * Elements are written back to front (shading, grid, lanes), since SVG paints later ones over
 * earlier ones.
 */
#include "trace/timing_svg.h"

#include "clock/nanoseconds.h"
#include "text/words.h"
#include "trace/timing_axis.h"
#include "trace/timing_runs.h"
#include "trace/trace_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace qxhost {

namespace {

// An estimate for the 12-unit font, used to size the name column and to decide whether text fits
// its box; no font is measured.
constexpr double kCharWidth = 7.2;
constexpr size_t kNotRecorded = static_cast<size_t>(-1);

// One decimal at most, and a trailing .0 dropped: 350.0 gives 350, while -0.04 is printed as -0.0,
// cut to -0 and returned as 0.
std::string px(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string result = text;
    if (result.size() > 2 && result.compare(result.size() - 2, 2, ".0") == 0)
        result.resize(result.size() - 2);
    return result == "-0" ? "0" : result;
}

// Makes text fit for element content and for attributes in double quotes, which is why the quote
// is replaced too; draw_lane puts a name in both places.
std::string escaped(const std::string &text)
{
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            // XML 1.0 forbids most control characters, so each becomes a space. The cast keeps
            // UTF-8 bytes from 0x80 up out of this case where char is signed.
            result += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return result;
}

// One row of the diagram, with top and height in SVG units. A lane whose channel is kNotRecorded
// shows only its name, and its type_code is not looked at.
struct lane {
    std::string name;
    size_t channel = kNotRecorded;
    uint32_t type_code = 0;
    double top = 0;
    double height = 0;
};

// Maps times to x and values to y within one diagram.
class diagram {
public:
    // Keeps references, so trace and layout must outlive the diagram; the span is taken once, so
    // the trace must not grow while it is drawn.
    diagram(const timing_summary &trace, const timing_layout &layout)
        : trace_(trace), layout_(layout), span_(trace.span())
    {
    }

    double x(int64_t time_ns) const
    {
        // At least 1, so that an empty trace does not divide by zero. With a name column of 100, a
        // plot width of 1000 and a span of 0 to 2000 ns, time 500 maps to 100 + 0.25 * 1000 = 350.
        const double width = static_cast<double>(
            std::max<int64_t>(1, span_.end_ns - span_.start_ns));
        return layout_.name_width +
               static_cast<double>(time_ns - span_.start_ns) / width *
                   layout_.plot_width;
    }

    const timing_summary &trace() const { return trace_; }
    const timing_layout &layout() const { return layout_; }
    time_span span() const { return span_; }

private:
    const timing_summary &trace_;
    const timing_layout &layout_;
    time_span span_;
};

// Every other lane shaded, under the grid and the waves.
void shade_lanes(std::ostream &out, const timing_layout &layout,
                 const std::vector<lane> &lanes)
{
    for (size_t n = 0; n < lanes.size(); n += 2)
        out << "<rect x=\"0\" y=\"" << px(lanes[n].top) << "\" width=\""
            << px(layout.name_width + layout.plot_width) << "\" height=\""
            << px(lanes[n].height) << "\" fill=\"#f6f8fa\"/>\n";
}

// "M x y H x V y H x ..." along the runs, y given per value; a run without
// a value (or without a y) breaks the line.
template <class Y>
std::string step_path(const diagram &d, const std::vector<value_run> &runs,
                      Y y_of)
{
    std::string path;
    bool drawing = false;
    for (const value_run &run : runs) {
        const std::optional<double> y =
            run.value ? y_of(*run.value) : std::nullopt;
        if (!y) {
            // Extends the line to where the gap starts, so the last value is shown for its whole
            // run.
            if (drawing)
                path.append("H").append(px(d.x(run.start_ns)));
            drawing = false;
            continue;
        }
        // Two runs, from x 100 at y 10 and from x 150 at y 30, ending at x 200, give M100
        // 10H150V30H200: each later run first draws the old level up to its own start, then the
        // vertical edge.
        path.append(drawing ? "H" : "M").append(px(d.x(run.start_ns)));
        path.append(drawing ? "V" : " ").append(px(*y));
        drawing = true;
    }
    if (drawing && !runs.empty())
        path.append("H").append(px(d.x(runs.back().end_ns)));
    return path;
}

void write_path(std::ostream &out, const std::string &path, const char *colour)
{
    if (!path.empty())
        out << "<path class=\"wave\" d=\"" << path
            << "\" fill=\"none\" stroke=\"" << colour
            << "\" stroke-width=\"1.5\"/>\n";
}

void draw_bool(std::ostream &out, const diagram &d, const lane &l,
               const std::vector<value_run> &runs)
{
    // SVG's y grows downwards, so the high level is the smaller number.
    const double high = l.top + d.layout().padding;
    const double low = l.top + l.height - d.layout().padding;
    write_path(out,
               step_path(d, runs,
                         [&](const std::vector<uint8_t> &value) {
                             return std::optional<double>(value[0] ? high
                                                                   : low);
                         }),
               "#1a7f37");
}

void write_scale_label(std::ostream &out, const diagram &d, double y,
                       const std::string &text)
{
    out << "<text class=\"scale\" x=\"" << px(d.layout().name_width - 6)
        << "\" y=\"" << px(y) << "\" text-anchor=\"end\" font-size=\"10\" "
        << "fill=\"#57606a\">" << escaped(text) << "</text>\n";
}

// Scales the lane to the finite values of the runs: the lowest lies on the bottom edge, the
// highest on the top. When they reach from 10 to 30, 15 is drawn a quarter of the way up.
void draw_number(std::ostream &out, const diagram &d, const lane &l,
                 const std::vector<value_run> &runs)
{
    double lowest = INFINITY;
    double highest = -INFINITY;
    for (const value_run &run : runs) {
        const double value =
            run.value ? value_number(l.type_code, *run.value) : NAN;
        if (std::isfinite(value)) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    // Still at the starting infinities: no run had a finite value, so the lane stays blank apart
    // from its name.
    if (lowest > highest)
        return;
    const double top = l.top + d.layout().padding;
    const double bottom = l.top + l.height - d.layout().padding;
    // A constant has no range to divide by, so it gets a range of 1 around it and runs through the
    // middle: for 7, base is 6.5 and (7 - 6.5) / 1 = 0.5.
    const double range = highest > lowest ? highest - lowest : 1;
    const double base = highest > lowest ? lowest : lowest - 0.5;
    write_path(
        out,
        step_path(d, runs,
                  [&](const std::vector<uint8_t> &bytes) {
                      const double value = value_number(l.type_code, bytes);
                      if (!std::isfinite(value))
                          return std::optional<double>();
                      return std::optional<double>(
                          bottom - (value - base) / range * (bottom - top));
                  }),
        "#0969da");
    const bool seconds = kind_of(l.type_code) == trace_kind::duration ||
                         kind_of(l.type_code) == trace_kind::clock;
    const std::string unit = seconds ? " s" : "";
    write_scale_label(out, d, top + 4, short_number(highest) + unit);
    // A constant gets a single label, as the lower one would repeat it.
    if (highest > lowest)
        write_scale_label(out, d, bottom + 3, short_number(lowest) + unit);
}

void draw_text(std::ostream &out, const diagram &d, const lane &l,
               const std::vector<value_run> &runs)
{
    const double top = l.top + d.layout().padding;
    const double height = l.height - 2 * d.layout().padding;
    for (const value_run &run : runs) {
        if (!run.value)
            continue;
        const double left = d.x(run.start_ns);
        const double width = d.x(run.end_ns) - left;
        out << "<rect class=\"box\" x=\"" << px(left) << "\" y=\"" << px(top)
            << "\" width=\"" << px(width) << "\" height=\"" << px(height)
            << "\" fill=\"#fff8c5\" stroke=\"#9a6700\"/>\n";
        const std::string characters = value_characters(*run.value);
        // One character's width is left as margin: 10 characters are written only in a box wider
        // than 11 * 7.2 = 79.2 units. A narrower box stays empty, so that its text does not run
        // into the next one.
        if (static_cast<double>(characters.size() + 1) * kCharWidth < width)
            out << "<text x=\"" << px(left + 4) << "\" y=\""
                << px(top + height / 2 + 4) << "\">" << escaped(characters)
                << "</text>\n";
    }
}

void draw_lane(std::ostream &out, const diagram &d, const lane &l)
{
    out << "<g class=\"lane\" data-name=\"" << escaped(l.name) << "\">\n";
    out << "<text class=\"name\" x=\"8\" y=\"" << px(l.top + l.height / 2 + 4)
        << "\">" << escaped(l.name) << "</text>\n";
    if (l.channel != kNotRecorded) {
        const std::vector<value_run> runs = d.trace().runs(l.channel);
        switch (kind_of(l.type_code)) {
        case trace_kind::boolean:
            draw_bool(out, d, l, runs);
            break;
        case trace_kind::text:
            draw_text(out, d, l, runs);
            break;
        default:
            draw_number(out, d, l, runs);
        }
    }
    out << "</g>\n";
}

// Builds one lane per requested name, in the order asked and with repeats kept, or one per channel
// when names is empty. A name is matched ignoring case and shown as recorded; an unmatched one
// keeps a lane of boolean height under the name as given.
std::vector<lane> lanes_for(const timing_summary &trace,
                            const std::vector<std::string> &names,
                            const timing_layout &layout)
{
    std::vector<lane> lanes;
    const std::vector<trace_channel> &channels = trace.channels();
    auto add = [&](const std::string &name, size_t channel) {
        lane l{name, channel,
               channel == kNotRecorded ? 0 : channels[channel].type_code, 0,
               layout.bool_height};
        if (channel != kNotRecorded &&
            kind_of(l.type_code) != trace_kind::boolean)
            l.height = kind_of(l.type_code) == trace_kind::text
                           ? layout.text_height
                           : layout.number_height;
        lanes.push_back(l);
    };
    for (const std::string &name : names) {
        size_t found = kNotRecorded;
        for (size_t c = 0; c < channels.size() && found == kNotRecorded; ++c) {
            if (text::equal_ignoring_case(channels[c].name, name))
                found = c;
        }
        add(found == kNotRecorded ? name : channels[found].name, found);
    }
    if (names.empty()) {
        for (size_t c = 0; c < channels.size(); ++c)
            add(channels[c].name, c);
    }
    double top = layout.top_margin;
    for (lane &l : lanes) {
        l.top = top;
        top += l.height;
    }
    return lanes;
}

void draw_axis(std::ostream &out, const diagram &d, double top, double bottom)
{
    const timing_layout &layout = d.layout();
    out << "<g class=\"axis\">\n<line x1=\"" << px(layout.name_width)
        << "\" y1=\"" << px(bottom) << "\" x2=\""
        << px(layout.name_width + layout.plot_width) << "\" y2=\"" << px(bottom)
        << "\" stroke=\"#57606a\"/>\n";
    // Each mark is a grid line through all the lanes, ending 4 units below them, with its label
    // underneath. Labels need no escaping, as they come from short_number.
    for (const axis_mark &mark :
         axis_marks(d.span().start_ns, d.span().end_ns, 12)) {
        const std::string x = px(d.x(mark.time_ns));
        out << "<line x1=\"" << x << "\" y1=\"" << px(top) << "\" x2=\"" << x
            << "\" y2=\"" << px(bottom + 4) << "\" stroke=\"#d0d7de\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << px(bottom + 17)
            << "\" text-anchor=\"middle\" font-size=\"11\">" << mark.label
            << "</text>\n";
    }
    out << "<text x=\"" << px(layout.name_width + layout.plot_width)
        << "\" y=\"" << px(bottom + 34) << "\" text-anchor=\"end\" "
        << "font-size=\"11\" fill=\"#57606a\">time (s)</text>\n</g>\n";
}

std::string title_of(const timing_summary &trace)
{
    const time_span span = trace.span();
    return trace.deliverable() + ": " + std::to_string(trace.cycles()) +
           " cycles recorded in " +
           short_number(
               seconds_of(static_cast<double>(span.end_ns - span.start_ns))) +
           " s, tick " +
           short_number(milliseconds_of(static_cast<double>(trace.tick_ns()))) +
           " ms";
}

} // namespace

void write_timing_svg(const trace_recorder &trace,
                      const std::vector<std::string> &names, std::ostream &out,
                      const timing_layout &layout)
{
    // With SIZE_MAX as the limit the runs are never halved, so a diagram from a recorder keeps
    // each change, while a summary passed in by the caller may already have merged some.
    timing_summary summary(trace.deliverable(), trace.tick_ns(),
                           trace.channels(), SIZE_MAX);
    trace.for_each_row([&](const trace_row &row) { summary.add(row); });
    write_timing_svg(summary, names, out, layout);
}

void write_timing_svg(const timing_summary &trace,
                      const std::vector<std::string> &names, std::ostream &out,
                      const timing_layout &given)
{
    // A copy, because name_width grows below. lanes_for reads only the heights and the top margin,
    // so it can run before that.
    timing_layout layout = given;
    const std::vector<lane> lanes = lanes_for(trace, names, layout);
    // Names start at x 8, so the extra 24 leaves room on both sides: a name of 30 bytes needs 30 *
    // 7.2 + 24 = 240 units. A wider column given by the caller is kept.
    for (const lane &l : lanes)
        layout.name_width =
            std::max(layout.name_width,
                     static_cast<double>(l.name.size()) * kCharWidth + 24);
    const diagram d(trace, layout);
    const double bottom = lanes.empty()
                              ? layout.top_margin
                              : lanes.back().top + lanes.back().height;
    const double width =
        layout.name_width + layout.plot_width + layout.right_margin;
    const double height = bottom + layout.axis_height;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << px(width)
        << "\" height=\"" << px(height) << "\" viewBox=\"0 0 " << px(width)
        << " " << px(height)
        << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" "
        << "font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text class=\"title\" x=\"8\" y=\"22\" font-size=\"13\">"
        << escaped(title_of(trace)) << "</text>\n";
    shade_lanes(out, layout, lanes);
    draw_axis(out, d, layout.top_margin, bottom);
    for (const lane &l : lanes)
        draw_lane(out, d, l);
    out << "</svg>\n";
}

} // namespace qxhost
