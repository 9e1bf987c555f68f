/*
 * Reads a project description from JSON and checks it strictly while converting. read_description
 * loads the whole file and passes it to parse_description, which builds the variables one by one
 * through read_variable and whole_number. Errors met while parsing, from bad syntax to a number
 * out of range, leave as one std::runtime_error that names the source.
 */
#include "load/description.h"

#include "quabrix.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace qxhost {

const variable_info *project_description::find(const std::string &name) const
{
    // The first match wins if a name occurs twice. The pointer leads into variables and is valid
    // only until that vector changes or is destroyed.
    for (const variable_info &variable : variables) {
        if (variable.name == name)
            return &variable;
    }
    return nullptr;
}

namespace {

// The integer field key of entry, from 0 to most. nlohmann would convert a
// float or a negative number silently (15.9 to 15, -1 to 4294967295).
uint32_t whole_number(const nlohmann::json &entry, const char *key,
                      uint32_t most)
{
    const nlohmann::json &field = entry.at(key);
    // The parser stores non-negative integers as unsigned, and those are compared with most. -1 is
    // held as signed and fails the second test; 15.9 is no integer and fails both.
    const bool in_range =
        field.is_number_unsigned()
            ? field.get<uint64_t>() <= most
            : field.is_number_integer() && field.get<int64_t>() >= 0;
    if (!field.is_number_integer() || !in_range)
        throw std::runtime_error(std::string("\"") + key + "\" is " +
                                 field.dump() +
                                 ", not a whole number from 0 "
                                 "to " +
                                 std::to_string(most));
    return field.get<uint32_t>();
}

variable_info read_variable(const nlohmann::json &entry)
{
    // at() throws for a missing key, so a variable is either complete or the whole description is
    // refused.
    variable_info variable;
    // RegisterDebugVariable takes the index as an int.
    variable.index =
        whole_number(entry, "index", std::numeric_limits<int32_t>::max());
    variable.name = entry.at("name").get<std::string>();
    variable.type = entry.at("type").get<std::string>();
    variable.type_code = whole_number(entry, "type_code", QX_TYPE_NONE);
    variable.retained = entry.at("retained").get<bool>();
    return variable;
}

} // namespace

project_description parse_description(std::string_view text,
                                      const std::string &source)
{
    try {
        const nlohmann::json doc = nlohmann::json::parse(text);
        project_description description;
        description.deliverable = doc.at("deliverable").get<std::string>();
        description.program = doc.at("program").get<std::string>();
        for (const nlohmann::json &entry : doc.at("variables"))
            description.variables.push_back(read_variable(entry));
        return description;
    } catch (const std::exception &e) {
        // Wraps whole_number's errors as well, which know the key but not the source.
        throw std::runtime_error("malformed project description " + source +
                                 ": " + e.what());
    }
}

project_description read_description(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read project description " + path);
    std::ostringstream text;
    // An empty file gives empty text, which the parser then rejects as malformed.
    text << in.rdbuf();
    return parse_description(text.str(), path);
}

} // namespace qxhost
