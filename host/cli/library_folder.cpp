/*
 * Derives the default library folder from where the running program lies: the platform layer is
 * asked first and argv[0] is the fallback, then the installed layout is taken if its folder exists
 * and the build tree's otherwise.
 */
#include "cli/library_folder.h"

#include "platform.h"

#include <filesystem>
#include <system_error>

namespace qxhost {

namespace {

namespace fs = std::filesystem;

fs::path program_folder(const char *argv0)
{
    char path[4096];
    if (plat_executable_path(path, sizeof path))
        return fs::path(path).parent_path();
    std::error_code ignored;
    const fs::path resolved =
        fs::weakly_canonical(fs::absolute(argv0), ignored);
    return resolved.parent_path();
}

} // namespace

std::string default_library_dir(const char *argv0)
{
    const fs::path bin = program_folder(argv0);
    const fs::path installed =
        (bin / QX_INSTALLED_LIBRARY_DIR).lexically_normal();
    std::error_code ignored;
    if (fs::is_directory(installed, ignored))
        return installed.string();
    // From /x/bin this gives /x/lib, returned without a check that it exists.
    return (bin.parent_path() / "lib").string();
}

} // namespace qxhost
