/*
 * Makes a folder under a time-based name and deletes it with its owning object.
 */
#include "work_dir.h"

#include "platform.h"

#include <stdexcept>
#include <string>

namespace bench {

work_dir::work_dir(const std::filesystem::path &parent)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            parent / ("quabrix-bench-work-" +
                      std::to_string(plat_monotonic_ns() + attempt));
        // False means the name already exists, so the loop tries another.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a folder in " + parent.string());
}

work_dir::~work_dir()
{
    // With an error_code, a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace bench
