#include "load/table_check.h"

#include "quabrix.h"

#include <map>

namespace qxhost {

namespace {

// The library's typed entries by index. __for_each_variable_do takes a bare
// function, so the entries arrive through this thread's collector.
thread_local std::map<uint32_t, uint32_t> *collected = nullptr;
thread_local const dbgvardsc_t *table_start = nullptr;

int collect_entry(const dbgvardsc_t *entry)
{
    (*collected)[static_cast<uint32_t>(entry - table_start)] = entry->type_code;
    return 0;
}

std::map<uint32_t, uint32_t> typed_entries(const exports &api)
{
    std::map<uint32_t, uint32_t> entries;
    collected = &entries;
    table_start = api.dbgvardsc;
    api.__for_each_variable_do(collect_entry);
    collected = nullptr;
    return entries;
}

std::string code_text(uint32_t type_code)
{
    return std::to_string(type_code) + " (" + qx_type_name(type_code) + ")";
}

std::string named(const variable_info &variable)
{
    return variable.name + " (index " + std::to_string(variable.index) + ")";
}

// The library's type code at index: a typed entry's, or QX_TYPE_NONE for an
// untyped entry before the last typed one. Beyond that the table's end is
// unknown: entries there are untyped if they exist at all.
bool library_code(const std::map<uint32_t, uint32_t> &entries, uint32_t index,
                  uint32_t *code)
{
    const auto found = entries.find(index);
    if (found != entries.end()) {
        *code = found->second;
        return true;
    }
    *code = QX_TYPE_NONE;
    return !entries.empty() && index < entries.rbegin()->first;
}

std::string variable_difference(const std::map<uint32_t, uint32_t> &entries,
                                const variable_info &variable)
{
    uint32_t code = QX_TYPE_NONE;
    const bool inside = library_code(entries, variable.index, &code);
    if (!inside && variable.type_code != QX_TYPE_NONE) {
        const uint32_t count =
            entries.empty() ? 0 : entries.rbegin()->first + 1;
        return named(variable) + " is beyond the library's " +
               std::to_string(count) + " variables";
    }
    if (code != variable.type_code)
        return named(variable) + " is type code " +
               code_text(variable.type_code) + " in the description, " +
               code_text(code) + " in the library";
    return {};
}

} // namespace

std::string first_table_difference(const project_description &description,
                                   const exports &api)
{
    const std::map<uint32_t, uint32_t> entries = typed_entries(api);
    std::map<uint32_t, const variable_info *> seen;
    for (const variable_info &variable : description.variables) {
        const auto [earlier, fresh] = seen.emplace(variable.index, &variable);
        if (!fresh)
            return named(variable) + " shares its index with " +
                   earlier->second->name;
        std::string difference = variable_difference(entries, variable);
        if (!difference.empty())
            return difference;
    }
    return {};
}

} // namespace qxhost
