/*
 * Turns a TOML map file into a modbus_map, refusing the whole file at the first mistake. The text
 * is parsed, then each [[variable]] table is resolved against the project description, given an
 * address and compared with the entries before it. Helpers throw a bare reason, to which
 * read_entries() adds the path and the entry's number. The resulting entries point into the
 * description, which must therefore outlive the map.
 */
#include "service/modbus/modbus_map_file.h"

#include <toml++/toml.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace qxhost {

namespace {

// Marks a reason that still lacks its place in the file; read_entries() catches this type alone
// and rethrows it as a plain runtime_error.
struct map_file_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string entry_name(size_t number, const toml::table &entry)
{
    std::string text = "variable " + std::to_string(number);
    // Empty when the name is missing or not a string, so this also works for entries refused for
    // their name.
    if (auto name = entry["name"].value<std::string>())
        text += " (" + *name + ")";
    return text;
}

// A misspelt key must not pass unnoticed: a wrongly written writable would otherwise just leave
// the variable read-only.
void check_keys(const toml::table &entry)
{
    for (const auto &[key, value] : entry) {
        if (key != "name" && key != "address" && key != "writable")
            throw map_file_error("unknown key '" + std::string(key.str()) +
                                 "' (name, address, writable)");
    }
}

const variable_info &mapped_variable(const toml::table &entry,
                                     const project_description &description)
{
    const toml::node *name = entry.get("name");
    if (!name)
        throw map_file_error("no name");
    if (!name->is_string())
        throw map_file_error("name is not a text");
    const std::string &text = name->as_string()->get();
    const variable_info *variable = description.find(text);
    if (!variable)
        throw map_file_error("no variable " + text + " in " +
                             description.deliverable);
    // Refused here because a count of 0 would break the address arithmetic in read_entry().
    if (modbus_address_count(variable->type_code) == 0)
        throw map_file_error(text + " is a " + variable->type +
                             ", which has no place in Modbus");
    return *variable;
}

// An absent address is kept apart from 0, which is a valid one; read_entry() puts an absent one
// after the previous entry of the same space.
std::optional<uint32_t> given_address(const toml::table &entry)
{
    const toml::node *address = entry.get("address");
    if (!address)
        return std::nullopt;
    if (!address->is_integer())
        throw map_file_error("address is not a whole number");
    const int64_t value = address->as_integer()->get();
    // Checked in 64 bits, before narrowing could turn a negative or huge number into a valid
    // address.
    if (value < 0 || value > 65535)
        throw map_file_error("address " + std::to_string(value) +
                             " is not 0 to 65535");
    return static_cast<uint32_t>(value);
}

bool given_writable(const toml::table &entry)
{
    const toml::node *writable = entry.get("writable");
    if (!writable)
        return false;
    if (!writable->is_boolean())
        throw map_file_error("writable is not true or false");
    return writable->as_boolean()->get();
}

// Overlaps and duplicates, told by the entry that causes them.
void check_against(const modbus_entry &entry,
                   const std::vector<modbus_entry> &before)
{
    // The modbus_map constructor refuses the same cases, but it cannot tell which entry of the
    // file is at fault.
    for (const modbus_entry &other : before) {
        if (other.variable == entry.variable)
            throw map_file_error(entry.variable->name + " is listed twice");
        // Two ranges meet when each starts no later than the other ends: 4 to 5 and 5 to 6 do, as
        // 4 <= 6 and 5 <= 5. Bits and registers are numbered separately, so entries of different
        // spaces never clash.
        if (other.space == entry.space &&
            entry.address <= other.last_address() &&
            other.address <= entry.last_address())
            throw map_file_error(
                std::string("addresses ") + std::to_string(entry.address) +
                " to " + std::to_string(entry.last_address()) + " overlap " +
                other.variable->name + " at " + std::to_string(other.address));
    }
}

modbus_entry read_entry(const toml::table &entry,
                        const project_description &description,
                        const std::vector<modbus_entry> &before,
                        uint32_t next_free[2])
{
    check_keys(entry);
    const variable_info &variable = mapped_variable(entry, description);
    modbus_entry mapped;
    mapped.variable = &variable;
    mapped.space = modbus_space_of(variable.type_code);
    mapped.count = modbus_address_count(variable.type_code);
    mapped.writable = given_writable(entry);
    uint32_t &next = next_free[static_cast<int>(mapped.space)];
    const uint32_t address = given_address(entry).value_or(next);
    // Must precede the cast to 16 bits, which would wrap. With the space used up, next is 65536,
    // and even a count of 1 fails here.
    if (address + mapped.count - 1 > 65535)
        throw map_file_error(variable.name + " at " + std::to_string(address) +
                             " takes " + std::to_string(mapped.count) +
                             " addresses and ends beyond 65535");
    mapped.address = static_cast<uint16_t>(address);
    check_against(mapped, before);
    // Numbering continues from an explicit address: an entry at 100 with count 2 makes 102 the
    // default for the next one in that space.
    next = address + mapped.count;
    return mapped;
}

std::vector<modbus_entry> read_entries(const toml::table &doc,
                                       const std::string &path,
                                       const project_description &description)
{
    for (const auto &[key, value] : doc) {
        if (key != "variable")
            throw std::runtime_error(path + ": unknown key '" +
                                     std::string(key.str()) +
                                     "' (only [[variable]] entries)");
    }
    const toml::array *list = doc["variable"].as_array();
    // A file without the key is accepted and gives no entries; a key of the wrong shape is an
    // error. This check also makes as_table() below non-null.
    if (doc.contains("variable") && (!list || !list->is_array_of_tables()))
        throw std::runtime_error(path +
                                 ": variable must be [[variable]] entries");
    std::vector<modbus_entry> entries;
    uint32_t next_free[2] = {0, 0};
    // Entries are counted from 1 in messages.
    size_t number = 0;
    for (const toml::node &node : list ? *list : toml::array{}) {
        const toml::table &entry = *node.as_table();
        ++number;
        try {
            entries.push_back(
                read_entry(entry, description, entries, next_free));
        } catch (const map_file_error &e) {
            throw std::runtime_error(path + ": " + entry_name(number, entry) +
                                     ": " + e.what());
        }
    }
    return entries;
}

} // namespace

modbus_map parse_modbus_map(const std::string &text, const std::string &path,
                            const project_description &description)
{
    toml::table doc;
    try {
        doc = toml::parse(text, path);
    } catch (const toml::parse_error &e) {
        const auto &where = e.source().begin;
        throw std::runtime_error(path + ":" + std::to_string(where.line) + ":" +
                                 std::to_string(where.column) + ": " +
                                 std::string(e.description()));
    }
    return modbus_map(read_entries(doc, path, description));
}

modbus_map read_modbus_map_file(const std::string &path,
                                const project_description &description)
{
    // Binary mode hands the parser the file's bytes without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read map file " + path);
    std::ostringstream text;
    // An empty file yields an empty text, and so a map with no entries.
    text << in.rdbuf();
    return parse_modbus_map(text.str(), path, description);
}

} // namespace qxhost
