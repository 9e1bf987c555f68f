// A fresh folder for the files the benchmarks make, removed with its
// contents when the object goes.
#pragma once

#include <filesystem>

namespace bench {

class work_dir {
public:
    // Creates a new folder inside parent.
    explicit work_dir(const std::filesystem::path &parent);
    ~work_dir();
    work_dir(const work_dir &) = delete;
    work_dir &operator=(const work_dir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace bench
