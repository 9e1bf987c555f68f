// A disk as a power cut leaves it, rebuilt from the file calls of the
// retain saves (the platform's file observer): a file's data survives once
// the file was flushed, a new name or a rename once its folder was. The
// folder's changes not yet flushed reach the disk in order, so a cut may
// keep any first few of them and lose the rest.
#pragma once

#include "platform.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qxtest {

// One file call, as the observer saw it, with its data copied.
struct file_call {
    plat_file_call call;
    plat_file file;
    std::string path, to;
    std::vector<uint8_t> data;
    bool succeeded;
};

// Records the calls from whichever thread makes them.
class file_call_log {
public:
    void record(const plat_file_event &event);
    std::vector<file_call> calls() const;

private:
    mutable std::mutex lock_;
    std::vector<file_call> calls_;
};

// Names in the folder and what each holds, by file name.
using folder_contents = std::map<std::string, std::vector<uint8_t>>;

class power_cut_disk {
public:
    void apply(const file_call &call);
    // Every state the disk may be found in after a cut now: the flushed
    // folder with none, one, ... all of the later folder changes.
    std::vector<folder_contents> states_after_cut() const;

private:
    struct file_data {
        std::vector<uint8_t> written, flushed;
    };
    struct folder_change {
        std::string name, to; // a new name (to empty) or a rename
        int file;
    };
    using names = std::map<std::string, int>;

    static void change(names &folder, const folder_change &c);
    folder_contents contents_of(const names &folder) const;

    std::vector<file_data> files_;
    std::map<plat_file, int> open_;
    names names_now_, names_flushed_;
    std::vector<folder_change> unflushed_;
};

} // namespace qxtest
