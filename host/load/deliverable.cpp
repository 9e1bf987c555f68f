/*
 * Finds a deliverable's library and description, loads both and binds the library's exports. The
 * path runs from load() through load_file() to the constructor, which resolves each export and
 * then compares the description with the library's own table. From then on the object owns the
 * library handle, and start() and stop() keep running_ in step with the PLC so that the destructor
 * can stop it before unloading.
 */
#include "load/deliverable.h"

#include "load/library_image.h"
#include "load/table_check.h"
#include "platform.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace qxhost {

std::string library_file(const std::string &library_dir,
                         const std::string &name)
{
    return library_dir + "/" + name + plat_library_suffix();
}

std::string description_file(const std::string &library_dir,
                             const std::string &name)
{
    return library_dir + "/" + name + ".json";
}

std::vector<std::string> deliverables_in(const std::string &library_dir)
{
    std::vector<std::string> names;
    std::error_code failed;
    const std::string suffix = plat_library_suffix();
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and so an empty list.
    for (const auto &entry :
         std::filesystem::directory_iterator(library_dir, failed)) {
        const std::string file = entry.path().filename().string();
        // The size test also turns away a file named just ".so" and keeps the subtraction from
        // going below 0. "demo.so" leaves "demo".
        if (file.size() <= suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) !=
                0)
            continue;
        const std::string name = file.substr(0, file.size() - suffix.size());
        if (std::filesystem::exists(description_file(library_dir, name),
                                    failed))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string unknown_deliverable(const std::string &library_dir,
                                const std::string &name)
{
    std::string message = "no deliverable named " + name + " in " + library_dir;
    const std::vector<std::string> found = deliverables_in(library_dir);
    if (found.empty())
        return message + " (none found there)";
    message += "; found:";
    for (const std::string &each : found)
        message += " " + each;
    return message;
}

} // namespace

std::unique_ptr<deliverable> deliverable::load(const std::string &library_dir,
                                               const std::string &name)
{
    std::error_code ignored;
    // Tested first so that a mistyped name gets the list of what is there rather than a loader
    // error.
    if (!std::filesystem::exists(library_file(library_dir, name), ignored))
        throw std::runtime_error(unknown_deliverable(library_dir, name));
    // The description is read before load_file runs, so a malformed one fails before any library
    // is opened.
    return load_file(library_file(library_dir, name),
                     read_description(description_file(library_dir, name)));
}

std::unique_ptr<deliverable>
deliverable::load_file(const std::string &library_path,
                       project_description description)
{
    // Comes before the open, so a file that fails the check never reaches the dynamic loader.
    check_library_image(library_path);
    void *library = plat_library_open(library_path.c_str());
    if (!library)
        throw std::runtime_error("cannot load " + library_path + ": " +
                                 plat_library_error());
    return std::unique_ptr<deliverable>(
        new deliverable(library, std::move(description)));
}

deliverable::deliverable(void *library, project_description description)
    : library_(library), description_(std::move(description))
{
    // A constructor that throws runs no destructor, so the library is closed by hand before the
    // throw, here and after the table check.
    auto resolve = [this](const char *name) {
        void *address = plat_library_symbol(library_, name);
        if (!address) {
            plat_library_close(library_);
            throw std::runtime_error("library of " + description_.deliverable +
                                     " lacks the export " + name);
        }
        return address;
    };
#define QX_HOST_RESOLVE(name)                                                  \
    api_.name = reinterpret_cast<decltype(api_.name)>(resolve(#name));
    QX_HOST_EXPORTS(QX_HOST_RESOLVE)
#undef QX_HOST_RESOLVE
    api_.dbgvardsc = static_cast<const dbgvardsc_t *>(resolve("dbgvardsc"));
    // Needs api_ filled, so it follows the resolving.
    const std::string difference = first_table_difference(description_, api_);
    if (!difference.empty()) {
        plat_library_close(library_);
        throw std::runtime_error("the description of " +
                                 description_.deliverable +
                                 " does not match its library: " + difference);
    }
}

deliverable::~deliverable()
{
    // Unloading would take away code the PLC is still running.
    stop();
    plat_library_close(library_);
}

void *deliverable::symbol(const char *name) const
{
    return plat_library_symbol(library_, name);
}

bool deliverable::start()
{
    if (running_)
        return false;
    // startPLC returns 0 on success. After a failure running_ stays false, so stop() makes no
    // stopPLC call.
    running_ = api_.startPLC(0, nullptr) == 0;
    return running_;
}

void deliverable::stop()
{
    // A repeated stop does nothing, as when the destructor follows a run already stopped.
    if (running_)
        api_.stopPLC();
    running_ = false;
}

} // namespace qxhost
