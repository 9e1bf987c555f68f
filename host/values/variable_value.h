// The text of a value for one variable: its bytes, or a reason that names
// the variable and its type, as in "IN_B (BOOL): 'maybe' is not a BOOL (TRUE,
// FALSE, 1 or 0)".
#pragma once

#include "load/description.h"
#include "values/value_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

// "NAME (TYPE): " and the reason the text did not fit.
std::string variable_value_reason(const variable_info &variable,
                                  const value_error &error);

// parse_value for variable's type; throws Error (a std::runtime_error)
// holding variable_value_reason when the text does not fit.
template <class Error>
std::vector<uint8_t> parse_variable_value(const variable_info &variable,
                                          std::string_view text)
{
    try {
        return parse_value(variable.type_code, text);
    } catch (const value_error &e) {
        throw Error(variable_value_reason(variable, e));
    }
}

} // namespace qxhost
