#include "load/description.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace qxhost {

const variable_info *project_description::find(const std::string &name) const
{
    for (const variable_info &variable : variables) {
        if (variable.name == name)
            return &variable;
    }
    return nullptr;
}

project_description read_description(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read project description " + path);
    try {
        nlohmann::json doc = nlohmann::json::parse(in);
        project_description description;
        description.deliverable = doc.at("deliverable").get<std::string>();
        description.program = doc.at("program").get<std::string>();
        for (const nlohmann::json &entry : doc.at("variables")) {
            variable_info variable;
            variable.index = entry.at("index").get<uint32_t>();
            variable.name = entry.at("name").get<std::string>();
            variable.type = entry.at("type").get<std::string>();
            variable.type_code = entry.at("type_code").get<uint32_t>();
            variable.retained = entry.at("retained").get<bool>();
            description.variables.push_back(variable);
        }
        return description;
    } catch (const nlohmann::json::exception &e) {
        throw std::runtime_error("malformed project description " + path +
                                 ": " + e.what());
    }
}

} // namespace qxhost
