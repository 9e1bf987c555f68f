/*
 * Expands a watch pattern into variables by matching globs against the names of the description.
 * watchable_variables tries a plain pattern as a name, then as a block instance, and leaves the
 * wording of those failures to find_watchable. Matching is a recursive walk in matches_from, with
 * in_set handling bracketed sets.
 */
#include "load/variable_patterns.h"

#include "load/variable_lookup.h"
#include "quabrix.h"

#include <cctype>

namespace qxhost {

namespace {

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "[...]" at glob[at]: whether c is in the set; *end is past the ']'. A
// set without its ']' is a plain '['.
bool in_set(const std::string &glob, size_t at, char c, size_t *end)
{
    size_t i = at + 1;
    const bool negated = i < glob.size() && glob[i] == '!';
    if (negated)
        ++i;
    bool found = false;
    // A ']' in first place is a member, so "[]A]" holds ']' and 'A'. A dash is ordinary too:
    // "[A-C]" holds 'A', '-' and 'C', not 'B'.
    for (size_t first = i; i < glob.size() && (glob[i] != ']' || i == first);
         ++i)
        found = found || upper(glob[i]) == upper(c);
    // Only the '[' is consumed, and what follows is matched as ordinary glob text: "[AB" matches
    // the name "[AB".
    if (i >= glob.size()) {
        *end = at + 1;
        return c == '[';
    }
    *end = i + 1;
    return found != negated;
}

bool matches_from(const std::string &glob, size_t g, const std::string &name,
                  size_t n)
{
    while (g < glob.size()) {
        const char c = glob[g];
        if (c == '*') {
            // Tries each length for the star, the empty run included. For "T*R" on "TIMER" the
            // rest of the glob fails at I, M and E and matches at the final R. This stands before
            // the end-of-name test so that a trailing star can match nothing.
            for (size_t rest = n; rest <= name.size(); ++rest) {
                if (matches_from(glob, g + 1, name, rest))
                    return true;
            }
            return false;
        }
        if (n == name.size())
            return false;
        if (c == '[') {
            size_t end = 0;
            if (!in_set(glob, g, name[n], &end))
                return false;
            g = end;
        } else if (c == '?' || upper(c) == upper(name[n])) {
            ++g;
        } else {
            return false;
        }
        ++n;
    }
    // The whole name must be used up: "IN" does not match "IN_A".
    return n == name.size();
}

bool watchable(const variable_info *variable)
{
    return variable->type_code < QX_TYPE_NONE;
}

} // namespace

bool is_name_glob(const std::string &pattern)
{
    return pattern.find_first_of("*?[") != std::string::npos;
}

bool glob_matches(const std::string &glob, const std::string &name)
{
    return matches_from(glob, 0, name, 0);
}

std::vector<const variable_info *>
variables_matching(const project_description &description,
                   const std::string &glob)
{
    std::vector<const variable_info *> found;
    for (const variable_info &variable : description.variables) {
        if (glob_matches(glob, variable.name))
            found.push_back(&variable);
    }
    return found;
}

std::vector<const variable_info *>
watchable_variables(const project_description &description,
                    const std::string &pattern, std::string *reason)
{
    std::vector<const variable_info *> found;
    if (!is_name_glob(pattern)) {
        // An existing variable settles the matter, even one without a type: its reason is reported
        // and no members are tried.
        if (find_variable(description, pattern)) {
            if (const variable_info *one =
                    find_watchable(description, pattern, reason))
                found.push_back(one);
            return found;
        }
        // A block instance: its members.
        for (const variable_info *member :
             variables_matching(description, pattern + ".*")) {
            // The star also crosses dots, so members of nested instances arrive here as well.
            // Those without a type are dropped silently.
            if (watchable(member))
                found.push_back(member);
        }
        // Called for the reason alone; the name is already known not to be found.
        if (found.empty())
            find_watchable(description, pattern, reason);
        return found;
    }
    for (const variable_info *variable :
         variables_matching(description, pattern)) {
        if (watchable(variable))
            found.push_back(variable);
    }
    if (found.empty())
        *reason =
            "no variable of " + description.deliverable + " matches " + pattern;
    return found;
}

} // namespace qxhost
