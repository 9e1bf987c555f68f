#include "values/variable_value.h"

namespace qxhost {

std::string variable_value_reason(const variable_info &variable,
                                  const value_error &error)
{
    return variable.name + " (" + base_type_name(variable.type_code) +
           "): " + error.what();
}

} // namespace qxhost
