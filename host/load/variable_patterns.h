// The variables a watch may name at once: a glob over the names (* any
// run of characters, ? one, [AB] one of a set, [!AB] none of it), in any
// case; a block instance, for its members (SOAK_TIMER for SOAK_TIMER.*);
// else one variable by name.
#pragma once

#include "load/description.h"

#include <string>
#include <vector>

namespace qxhost {

// Holds *, ? or [.
bool is_name_glob(const std::string &pattern);

// Whether name matches the glob, in any case.
bool glob_matches(const std::string &glob, const std::string &name);

// Every variable of the table whose name matches glob, in index order
// (those without a type included).
std::vector<const variable_info *>
variables_matching(const project_description &description,
                   const std::string &glob);

// The watchable variables pattern names, in index order; empty, with
// *reason saying why (for a mistyped name with "did you mean ...?"), when
// it names none.
std::vector<const variable_info *>
watchable_variables(const project_description &description,
                    const std::string &pattern, std::string *reason);

} // namespace qxhost
