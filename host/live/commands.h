// The commands an engineer types while a deliverable runs:
//   watch NAME         show NAME in the samples
//   unwatch NAME       stop watching (and forcing) NAME
//   force NAME VALUE   hold NAME at VALUE (and watch it)
//   write NAME VALUE   set NAME to VALUE once, before the next cycle
//   release NAME       stop forcing NAME; it stays watched
//   release all        stop forcing every variable
//   list               show the watched variables and their forced values
//   log LEVEL TEXT     add TEXT to the message log at LEVEL (0 to 3)
//   stats              cycles, samples received and missed, cycle period
//   quit               stop the run
//   help               show these commands
#pragma once

#include "debug/debug_session.h"
#include "live/run_stats.h"

#include <string>
#include <string_view>

namespace qxhost {

struct command_result {
    bool quit = false;
    bool failed = false;
    // What to tell the engineer (one line each), or the reason of a failure.
    std::string reply;
};

// stats answers the stats command; without it the command fails.
command_result run_command(debug_session &session, const exports &api,
                           std::string_view line,
                           const run_stats *stats = nullptr);

// "NAME=VALUE" as given to --force; throws session_error without a '='.
std::pair<std::string, std::string> split_assignment(const std::string &text);

} // namespace qxhost
