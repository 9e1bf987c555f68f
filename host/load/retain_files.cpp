#include "load/retain_files.h"

#include <filesystem>

namespace qxhost {

bool starts_from_retain_file(const deliverable &plc)
{
    bool retains = false;
    for (const variable_info &variable : plc.description().variables)
        retains = retains || variable.retained;
    std::error_code ignored;
    return retains && std::filesystem::exists(*plc.api().rb_file, ignored);
}

void remove_retain_files(const deliverable &plc)
{
    std::error_code ignored;
    for (const char *file : {*plc.api().rb_file, *plc.api().rb_file_bckp})
        std::filesystem::remove(file, ignored);
}

} // namespace qxhost
