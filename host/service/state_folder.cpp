/*
 * Makes and locks one folder per deliverable, and runs a function with a folder as the current
 * directory.
 */
#include "service/state_folder.h"

#include "service/service_options.h"

namespace qxhost {

namespace fs = std::filesystem;

// Normalizing drops the default state directory's dot: "./var/dorvik1" becomes "var/dorvik1".
state_folder::state_folder(const std::string &state_dir,
                           const std::string &name)
    : path_((fs::path(state_dir) / "var" / name).lexically_normal())
{
    std::error_code error;
    fs::create_directories(path_, error);
    if (error)
        throw service_error("cannot make the folder " + path_.string() + ": " +
                            error.message());
    lock_ = plat_lock_file((path_ / kStateLockFile).string().c_str());
    if (lock_ == kPlatNoFileLock)
        throw service_error(path_.string() +
                            " is in use by another service (its " +
                            kStateLockFile + " is locked)");
}

// Runs only for a fully constructed object, so the lock is held here.
state_folder::~state_folder() { plat_unlock_file(lock_); }

// The current directory belongs to the whole process: while body runs, relative paths in other
// threads resolve against folder too.
bool in_folder(const fs::path &folder, const std::function<bool()> &body)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    bool result = false;
    try {
        result = body();
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
    return result;
}

} // namespace qxhost
