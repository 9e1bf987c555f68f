// The stand-in of a build without ncurses and readline: live runs print
// lines (the Windows host).
#include "live/console_table.h"

namespace qxhost {

struct console_table::screen {};

bool console_table::available() { return false; }

console_table::console_table(const debug_session &, const run_stats *) {}

console_table::~console_table() = default;

void console_table::sample(const debug_sample &) {}

void console_table::message(const std::string &) {}

std::vector<std::string> console_table::poll() { return {}; }

} // namespace qxhost
