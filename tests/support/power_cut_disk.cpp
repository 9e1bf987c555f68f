/*
 * Replays recorded file calls into a model of a folder and lists what a power cut could leave.
 * Names map to indices into files_, so a rename moves a name and never touches data. The current
 * names and the last flushed names are kept apart, with the changes between them in unflushed_.
 * Calls must be applied in the order they were made, because a write or sync looks its file up
 * among those a create opened.
 */
#include "power_cut_disk.h"

namespace qxtest {

namespace {

std::string name_of(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

void file_call_log::record(const plat_file_event &event)
{
    // Path and data are copied here, so the record does not depend on the event's pointers later.
    // This happens before the lock is taken, which keeps the lock short.
    file_call call{event.call,
                   event.file,
                   event.path ? event.path : "",
                   event.to ? event.to : "",
                   {},
                   event.succeeded};
    if (event.data) {
        const auto *bytes = static_cast<const uint8_t *>(event.data);
        call.data.assign(bytes, bytes + event.size);
    }
    std::lock_guard<std::mutex> held(lock_);
    calls_.push_back(std::move(call));
}

std::vector<file_call> file_call_log::calls() const
{
    std::lock_guard<std::mutex> held(lock_);
    return calls_;
}

void power_cut_disk::change(names &folder, const folder_change &c)
{
    if (c.to.empty()) {
        folder[c.name] = c.file;
        return;
    }
    const auto from = folder.find(c.name);
    if (from == folder.end())
        return;
    const int file = from->second;
    folder.erase(from);
    // Replaces whatever held the target name: {tmp: 1, ret: 0} with tmp renamed to ret becomes
    // {ret: 1}. File 0 stays in files_, as flushed names may still refer to it.
    folder[c.to] = file;
}

// A file truncated by its creation counts as empty on the disk at once:
// the worst a cut can find.
void power_cut_disk::apply(const file_call &call)
{
    if (!call.succeeded)
        return;
    switch (call.call) {
    case plat_file_call::create: {
        const std::string name = name_of(call.path);
        const auto existing = names_now_.find(name);
        if (existing != names_now_.end()) {
            // The index is reused, so flushed names that refer to it see the truncation too. The
            // name itself does not change, so nothing is added to unflushed_.
            files_[existing->second] = {};
            open_[call.file] = existing->second;
            break;
        }
        files_.push_back({});
        const int file = static_cast<int>(files_.size() - 1);
        open_[call.file] = file;
        const folder_change c{name, "", file};
        change(names_now_, c);
        unflushed_.push_back(c);
        break;
    }
    case plat_file_call::write: {
        auto &written = files_[open_.at(call.file)].written;
        written.insert(written.end(), call.data.begin(), call.data.end());
        break;
    }
    case plat_file_call::sync: {
        file_data &file = files_[open_.at(call.file)];
        // Covers everything written to the file so far; later writes stay unflushed until the next
        // sync.
        file.flushed = file.written;
        break;
    }
    case plat_file_call::close:
        open_.erase(call.file);
        break;
    case plat_file_call::replace: {
        // The -1 is never read: change() finds a renamed file by its old name.
        const folder_change c{name_of(call.path), name_of(call.to), -1};
        change(names_now_, c);
        unflushed_.push_back(c);
        break;
    }
    case plat_file_call::folder_sync:
        names_flushed_ = names_now_;
        unflushed_.clear();
        break;
    }
}

folder_contents power_cut_disk::contents_of(const names &folder) const
{
    folder_contents contents;
    for (const auto &[name, file] : folder)
        contents[name] = files_[file].flushed;
    // Only flushed bytes count, so a name can survive while its file is empty.
    return contents;
}

std::vector<folder_contents> power_cut_disk::states_after_cut() const
{
    std::vector<folder_contents> states;
    // Works on a copy, adding one change at a time: a create and a rename both unflushed give
    // three states.
    names folder = names_flushed_;
    states.push_back(contents_of(folder));
    for (const folder_change &c : unflushed_) {
        change(folder, c);
        states.push_back(contents_of(folder));
    }
    return states;
}

} // namespace qxtest
