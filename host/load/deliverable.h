// Loading one deliverable through the dynamic loader, as any host does.
#pragma once

#include "load/description.h"
#include "load/exports.h"

#include <memory>
#include <string>
#include <vector>

namespace qxhost {

class deliverable {
public:
    // Loads NAME from library_dir (NAME.so or NAME.dll, and NAME.json).
    // Throws std::runtime_error with a one-line reason.
    static std::unique_ptr<deliverable> load(const std::string &library_dir,
                                             const std::string &name);
    // Loads the library at library_path with the given description. Refuses
    // a file shorter than its headers say ("not a complete library") and a
    // description whose variables differ from the library's table.
    static std::unique_ptr<deliverable>
    load_file(const std::string &library_path, project_description description);

    // Stops the PLC if it runs, then unloads the library.
    ~deliverable();
    deliverable(const deliverable &) = delete;
    deliverable &operator=(const deliverable &) = delete;

    const exports &api() const { return api_; }
    const project_description &description() const { return description_; }
    // Address of a further export, or null.
    void *symbol(const char *name) const;

    bool start();
    void stop();
    bool running() const { return running_; }

private:
    deliverable(void *library, project_description description);

    void *library_;
    project_description description_;
    exports api_;
    bool running_ = false;
};

std::string library_file(const std::string &library_dir,
                         const std::string &name);
std::string description_file(const std::string &library_dir,
                             const std::string &name);

// The deliverables in library_dir (a library with its description
// beside it), sorted; none when the folder cannot be read.
std::vector<std::string> deliverables_in(const std::string &library_dir);

} // namespace qxhost
