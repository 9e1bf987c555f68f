// A recorded run as a timing diagram in SVG: one lane per variable, the
// names on the left, a time axis in seconds below.
//   BOOL        a square wave, high for TRUE
//   numbers     a stepped line between the lowest and highest value seen,
//               both written at the lane's left (TIME and the calendar
//               types in seconds)
//   STRING      boxes holding the text, where it fits
// Equal values of consecutive cycles are drawn as one step, so a few
// thousand cycles stay small. Where a variable was not sampled its lane
// is blank.
#pragma once

#include "trace/timing_summary.h"
#include "trace/trace_recorder.h"

#include <ostream>
#include <string>
#include <vector>

namespace qxhost {

// Geometry, in pixels; the name column widens for long names.
struct timing_layout {
    double name_width = 110;
    double plot_width = 900;
    double right_margin = 24;
    double top_margin = 36;
    double bool_height = 34;
    double number_height = 72;
    double text_height = 34;
    double padding = 8;
    double axis_height = 44;
};

// Lanes for the channels named (any case), in that order; all recorded
// channels when names is empty. A name never sampled gets an empty lane.
void write_timing_svg(const timing_summary &trace,
                      const std::vector<std::string> &names, std::ostream &out,
                      const timing_layout &layout = {});
// The same of a whole recording, every run kept.
void write_timing_svg(const trace_recorder &trace,
                      const std::vector<std::string> &names, std::ostream &out,
                      const timing_layout &layout = {});

} // namespace qxhost
