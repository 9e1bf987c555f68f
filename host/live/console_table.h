// The watch table of a live run on a terminal: the watched variables
// (name, type, value, forced and retained markers) updated in place, the
// cycle and the missed samples above them, replies and log records below,
// and the command line at the bottom with its history (up and down) and
// completion of commands and variable names (Tab). Built where ncurses and
// GNU readline are (the Linux host); elsewhere available() is false and
// live runs print lines.
#pragma once

#include "debug/debug_session.h"
#include "live/run_stats.h"

#include <memory>
#include <string>
#include <vector>

namespace qxhost {

class console_table {
public:
    // Whether this build has the table.
    static bool available();

    // Takes over the terminal (standard input and output).
    console_table(const debug_session &session, const run_stats *stats);
    // Gives the terminal back as it was.
    ~console_table();
    console_table(const console_table &) = delete;
    console_table &operator=(const console_table &) = delete;

    // From any thread: the newest sample, and a line for the message area.
    void sample(const debug_sample &sample);
    void message(const std::string &line);

    // On the thread that created it, every few milliseconds: reads the
    // keys typed, redraws what changed; the lines completed since the last
    // call.
    std::vector<std::string> poll();

    // The screen's state, shared with readline's callbacks.
    struct screen;

private:
    std::unique_ptr<screen> screen_;
};

} // namespace qxhost
