// A deliverable's folder in the service's state, STATE/var/<name>/: created
// if missing and locked (quabrix.lock) for as long as the service runs the
// deliverable, so that no second service runs it on the same folder.
#pragma once

#include "platform.h"

#include <filesystem>
#include <functional>
#include <string>

namespace qxhost {

class state_folder {
public:
    // Throws service_error naming the folder when it cannot be made or
    // another service holds its lock.
    state_folder(const std::string &state_dir, const std::string &name);
    ~state_folder();
    state_folder(const state_folder &) = delete;
    state_folder &operator=(const state_folder &) = delete;

    // As given: relative to the current directory unless STATE was not.
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    plat_file_lock lock_ = kPlatNoFileLock;
};

constexpr const char *kStateLockFile = "quabrix.lock";

// Runs body with folder as the current directory and then puts the
// previous one back; returns what body returned.
bool in_folder(const std::filesystem::path &folder,
               const std::function<bool()> &body);

} // namespace qxhost
