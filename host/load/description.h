// A deliverable's project description: index, name and type of every
// variable, read from the NAME.json written beside the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// The description in text, as read from source (named in errors). Indexes
// and type codes must be whole numbers in range (0 to 2^31-1, 0 to 60).
// Throws std::runtime_error with a one-line reason.
project_description parse_description(std::string_view text,
                                      const std::string &source);
// Reads and parses the file at path; throws as parse_description.
project_description read_description(const std::string &path);

} // namespace qxhost
