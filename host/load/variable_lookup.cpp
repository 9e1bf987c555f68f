/*
 * Resolves a typed name to a variable of the description, and explains a failure. find_watchable
 * builds on find_variable and turns to nearest_variable_name only when nothing matches. The
 * pointers returned from the table are into description.variables, so the description must outlive
 * them.
 */
#include "load/variable_lookup.h"

#include "quabrix.h"
#include "text/words.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qxhost {

namespace {

// Edits (insert, delete, replace) from one name to the other, in any case.
size_t edit_distance(const std::string &a, const std::string &b)
{
    // One row of the edit table is enough: before row[j] is overwritten it holds the value from
    // above, diagonal the one above and to the left, and row[j - 1] the one to the left. TMR to
    // TIMER costs 2, two inserts.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same =
                std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                std::toupper(static_cast<unsigned char>(b[j - 1]));
            const size_t replaced = diagonal + (same ? 0 : 1);
            diagonal = row[j];
            row[j] = std::min({replaced, row[j] + 1, row[j - 1] + 1});
        }
    }
    return row[b.size()];
}

} // namespace

std::string nearest_variable_name(const project_description &description,
                                  const std::string &name)
{
    const size_t allowed = std::max<size_t>(1, name.size() / 3);
    const variable_info *nearest = nullptr;
    // Starting one past the limit lets the strict comparison below do two jobs: refuse names too
    // far off and keep the first among equals. A 10-letter name allows 3 edits.
    size_t best = allowed + 1;
    for (const variable_info &variable : description.variables) {
        const size_t distance = edit_distance(variable.name, name);
        if (distance < best) {
            best = distance;
            nearest = &variable;
        }
    }
    return nearest ? nearest->name : std::string();
}

const variable_info *find_variable(const project_description &description,
                                   const std::string &name)
{
    // The exact match goes first so that names differing only in case can each be reached.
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
    if (!found) {
        *reason =
            "no variable named " + name + " in " + description.deliverable;
        const std::string nearest = nearest_variable_name(description, name);
        if (!nearest.empty())
            *reason += " (did you mean " + nearest + "?)";
    } else if (found->type_code >= QX_TYPE_NONE)
        *reason = found->name + " has no type and cannot be watched";
    else
        return found;
    return nullptr;
}

} // namespace qxhost
