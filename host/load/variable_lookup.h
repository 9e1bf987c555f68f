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

// The variable called name when a watch list can hold it; otherwise null,
// and *reason is "no variable named NAME in DELIVERABLE" or "NAME has no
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
