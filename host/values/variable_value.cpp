/*
 * Puts a variable's name and type name ahead of the reason its value text was rejected.
 */
#include "values/variable_value.h"

#include "quabrix.h"

namespace qxhost {

std::string variable_value_reason(const variable_info &variable,
                                  const value_error &error)
{
    return variable.name + " (" + qx_type_name(variable.type_code) +
           "): " + error.what();
}

} // namespace qxhost
