// Finding a deliverable's variable by the name an engineer writes: exactly,
// else in any case; and the variables a watch list can hold, with the two
// reasons a name may not give one.
#pragma once

#include "load/description.h"

#include <string>

namespace qxhost {

// The variable called name (exact, else in any case); null if none.
const variable_info *find_variable(const project_description &description,
                                   const std::string &name);

// The name nearest to name, within one edit in three (at least one) and
// the first in table order among equals; empty when none is that near.
std::string nearest_variable_name(const project_description &description,
                                  const std::string &name);

// The variable called name when a watch list can hold it; otherwise null,
// and *reason is "no variable named NAME in DELIVERABLE", with "(did you
// mean NEAREST?)" when one is near, or "NAME has no
// type and cannot be watched".
const variable_info *find_watchable(const project_description &description,
                                    const std::string &name,
                                    std::string *reason);

// find_watchable's variable; otherwise throws Error (a std::runtime_error)
// holding the reason.
template <class Error>
const variable_info &watchable_variable(const project_description &description,
                                        const std::string &name)
{
    std::string reason;
    const variable_info *found = find_watchable(description, name, &reason);
    if (!found)
        throw Error(reason);
    return *found;
}

} // namespace qxhost
