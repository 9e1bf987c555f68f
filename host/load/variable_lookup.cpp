#include "load/variable_lookup.h"

#include "quabrix.h"
#include "text/words.h"

namespace qxhost {

const variable_info *find_variable(const project_description &description,
                                   const std::string &name)
{
    if (const variable_info *exact = description.find(name))
        return exact;
    for (const variable_info &variable : description.variables) {
        if (text::equal_ignoring_case(variable.name, name))
            return &variable;
    }
    return nullptr;
}

const variable_info *find_watchable(const project_description &description,
                                    const std::string &name,
                                    std::string *reason)
{
    const variable_info *found = find_variable(description, name);
    if (!found)
        *reason =
            "no variable named " + name + " in " + description.deliverable;
    else if (found->type_code >= QX_TYPE_NONE)
        *reason = found->name + " has no type and cannot be watched";
    else
        return found;
    return nullptr;
}

} // namespace qxhost
