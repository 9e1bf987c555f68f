// Reading a command's options with CLI11, with the exit codes the host
// documents: 0 after --help, 1 for any option error (CLI11's own codes,
// such as 105 or 109, say nothing a script could use).
#pragma once

#include <CLI/CLI.hpp>

namespace qxhost {

// True when the command goes on; otherwise the help or the one-line error
// is printed and *exit_code is what the command returns.
inline bool parse_options(CLI::App &app, int argc, char **argv, int *exit_code)
{
    try {
        app.parse(argc, argv);
        return true;
    } catch (const CLI::ParseError &e) {
        *exit_code = app.exit(e) == 0 ? 0 : 1;
        return false;
    }
}

} // namespace qxhost
