/*
 * Turns a map into one string of text in a chosen format. A format name is first resolved to an
 * enum value, and that value picks the renderer. The table and the CSV are both built from the
 * same row of cells per entry, while the TOML renderer writes its own layout. Entries appear in
 * the order the map holds them, and nothing is kept between calls.
 */
#include "service/modbus/modbus_map_text.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qxhost {

namespace {

const char *table_name(modbus_space space)
{
    return space == modbus_space::bits ? "coil" : "holding";
}

// The cell order has to match header and the literal first line in csv_text. table_text sizes its
// widths from header, so a cell added here but not there would index past the end of widths.
std::vector<std::string> row_of(const modbus_entry &entry)
{
    return {table_name(entry.space),     std::to_string(entry.address),
            std::to_string(entry.count), entry.variable->name,
            entry.variable->type,        entry.writable ? "yes" : "no"};
}

const std::vector<std::string> header = {"table", "address", "registers",
                                         "name",  "type",    "writable"};

std::string table_text(const modbus_map &map, const std::string &deliverable)
{
    // The header goes in as the first row, so its titles count towards the column widths too.
    std::vector<std::vector<std::string>> rows{header};
    for (const modbus_entry &entry : map.entries())
        rows.push_back(row_of(entry));
    std::vector<size_t> widths(header.size(), 0);
    for (const auto &row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    std::string text = deliverable +
                       ": coils (also read as discrete inputs) and holding "
                       "registers (also read as input registers)\n";
    for (const auto &row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Each cell but the last is padded to its column's width plus two blanks: "name" in a
            // column 6 wide gets 6 - 4 + 2 = 4. The last cell gets none, which leaves no trailing
            // blanks.
            if (i + 1 < row.size())
                line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        text += line + "\n";
    }
    if (map.entries().empty())
        text += "(nothing mapped)\n";
    return text;
}

std::string csv_text(const modbus_map &map)
{
    std::string text = "table,address,registers,name,type,writable\n";
    for (const modbus_entry &entry : map.entries()) {
        const auto row = row_of(entry);
        for (size_t i = 0; i < row.size(); ++i)
            text += row[i] + (i + 1 < row.size() ? "," : "\n");
    }
    return text;
}

std::string toml_text(const modbus_map &map, const std::string &deliverable)
{
    std::string text =
        "# Modbus map of " + deliverable +
        ": one [[variable]] per mapped variable.\n"
        "# address is optional (next free after the previous entry of the "
        "same table);\n# writable = true lets clients write it.\n";
    // The address is written out although a map file may omit it, so the other entries keep their
    // places when one is removed or moved.
    for (const modbus_entry &entry : map.entries()) {
        text += "\n[[variable]]\nname = \"" + entry.variable->name +
                "\"\naddress = " + std::to_string(entry.address) + "  # " +
                table_name(entry.space) + ", " + entry.variable->type + "\n";
        text += std::string("writable = ") +
                (entry.writable ? "true" : "false") + "\n";
    }
    return text;
}

} // namespace

modbus_map_format modbus_map_format_named(const std::string &name)
{
    if (name == "table")
        return modbus_map_format::table;
    if (name == "csv")
        return modbus_map_format::csv;
    if (name == "toml")
        return modbus_map_format::toml;
    throw std::runtime_error("unknown map format " + name +
                             " (table, csv or toml)");
}

std::string modbus_map_text(const modbus_map &map,
                            const std::string &deliverable,
                            modbus_map_format format)
{
    switch (format) {
    case modbus_map_format::csv:
        return csv_text(map);
    case modbus_map_format::toml:
        return toml_text(map, deliverable);
    // Serves the table format, and also gives every path a return value.
    default:
        return table_text(map, deliverable);
    }
}

} // namespace qxhost
