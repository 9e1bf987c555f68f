// A deliverable's project description: index, name and type of every
// variable, read from the NAME.json written beside the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct variable_info {
    uint32_t index = 0;
    std::string name;
    std::string type;
    uint32_t type_code = 0;
    bool retained = false;
};

struct project_description {
    std::string deliverable;
    std::string program;
    std::vector<variable_info> variables;

    // Null when no variable has that name.
    const variable_info *find(const std::string &name) const;
};

// Throws std::runtime_error with a one-line reason.
project_description read_description(const std::string &path);

} // namespace qxhost
