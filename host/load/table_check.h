// The project description against the library's descriptor table: a stale
// description beside a rebuilt library would make the host size forces and
// decode samples by the wrong types.
#pragma once

#include "load/description.h"
#include "load/exports.h"

#include <string>

namespace qxhost {

// Empty when every described variable lies in the library's table with the
// type code the table gives it; otherwise the first difference, in
// description order, as one line ("IN_A (index 0) is type code 15 (BOOL)
// in the description, 1 (LREAL) in the library").
std::string first_table_difference(const project_description &description,
                                   const exports &api);

} // namespace qxhost
