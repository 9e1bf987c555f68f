// The text of a scenario: timed actions on a deliverable's variables and
// the values they must show, one per line.
//
//   # a comment, to the end of the line (also after a step)
//   watch NAME                   show NAME in the printed samples
//   @6 force NAME VALUE          hold NAME at VALUE from cycle 6 on
//   @6 write NAME VALUE          set NAME to VALUE once, before cycle 6
//   @2.4s release NAME           stop holding NAME (release all: every one)
//   @106 expect NAME VALUE       the sample of cycle 106 shows VALUE
//   @100..149 expect NAME VALUE  ... of every cycle from 100 to 149
//   @7 stamp T#141ms             a simulated run stamps cycle 7 141 ms
//                                after its start, the cycles after it
//                                one period apart again (a recording)
//   origin 1766352300.120        ... and takes its start (cycle 0) to be
//                                this many seconds after 1970-01-01 UTC
//   @9 reply '42'                a simulated run hands the program's
//                                pending Python request this reply
//                                before cycle 9 (a recording)
//
// A moment is a cycle (1 is the first) or a time since start with a unit
// (2.4s, 1m30s, T#500ms), which must fall on a cycle. VALUE is the rest of
// the line, written as value_text.h reads it. Actions of a cycle are
// applied before it runs; expectations look at its sample.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

// A malformed or unfitting scenario line; what() is "FILE:LINE: reason".
class scenario_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class step_kind {
    watch,
    force,
    write,
    release,
    release_all,
    expect,
    stamp,
    origin,
    reply
};

// A cycle number, or a time since start in nanoseconds.
struct moment {
    bool is_time = false;
    uint64_t cycle = 0;
    int64_t nanoseconds = 0;
    bool operator==(const moment &) const = default;
};

struct scenario_step {
    int line = 0;
    step_kind kind = step_kind::watch;
    // Absent only for watch; until only for a range of expect.
    std::optional<moment> at;
    std::optional<moment> until;
    // Empty for stamp, origin and reply, which take only a value.
    std::string name;
    std::string value;
};

struct scenario {
    std::string file;
    std::vector<scenario_step> steps;
};

// Throws scenario_error naming file and line. A UTF-8 byte-order mark at
// the start is skipped.
scenario parse_scenario(std::string_view text, const std::string &file);
// Reads and parses the file at path; throws scenario_error.
scenario read_scenario(const std::string &path);

// "FILE:LINE: " for messages about a step.
std::string where(const std::string &file, int line);

} // namespace qxhost
