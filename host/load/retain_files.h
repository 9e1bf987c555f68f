// The retain file and its backup that a deliverable keeps its retained
// variables in, in the current directory, under the names its library
// exports (rb_file, rb_file_bckp).
#pragma once

#include "load/deliverable.h"

#include <string>

namespace qxhost {

// Whether plc has retained variables and a retain file to start them from.
bool starts_from_retain_file(const deliverable &plc);

// One line on what the next start restores: "NAME starts from the values
// kept in FILE (--fresh starts without them)", led by "FILE was written for
// another program; " or "FILE is damaged; " when the retain file will not
// do, then ending "NAME starts from its initial values" when the backup
// will not do either. Empty without retained variables or such files.
std::string retain_start_note(const deliverable &plc);

// Removes the retain file and its backup, so that the next start begins
// from the program's initial values.
void remove_retain_files(const deliverable &plc);

} // namespace qxhost
