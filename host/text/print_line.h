// A line for the engineer on the console, flushed at once so that it shows
// while the run goes on, also through a pipe.
#pragma once

#include <cstdio>
#include <string>

namespace qxhost {

void print_line(std::FILE *stream, const std::string &line);

} // namespace qxhost
