// The Win32 command line for an argument vector, quoted so that the C
// runtime's parser (and CommandLineToArgvW) hands the program the same
// arguments. Win32 backend only; not part of the API.
#pragma once

#include <cstddef>

namespace plat_detail {

// Writes the command line for the null-terminated argv into line, which
// holds capacity bytes; false when it does not fit or argv[0] holds a quote,
// which no program name can.
bool build_command_line(const char *const argv[], char *line, size_t capacity);

} // namespace plat_detail
