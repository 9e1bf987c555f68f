// Test support: every test runs in a fresh working directory of its own,
// with its own copies of the libraries it loads, driven through the dynamic
// loader as a host drives them.
#pragma once

#include "load/deliverable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// IEC time values compared and printed in test expectations.
inline bool operator==(const IEC_TIME &a, const IEC_TIME &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

inline std::ostream &operator<<(std::ostream &out, const IEC_TIME &t)
{
    return out << t.tv_sec << " s " << t.tv_nsec << " ns";
}

namespace qxtest {

// Where the built deliverables and the test-only libraries are.
std::string library_dir();
std::string fixture_dir();
// Names of every deliverable the build made.
std::vector<std::string> deliverable_names();

// A fresh working directory, entered for the life of the object.
class scoped_work_dir {
public:
    scoped_work_dir();
    ~scoped_work_dir();
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Reads a value the PLC thread may be writing.
template <class T> T shared(const T *value)
{
    return __atomic_load_n(value, __ATOMIC_RELAXED);
}

// The tick that keeps the timer from firing during a test (1000 s).
constexpr uint64_t kSilentTick = 1000000000000ull;
constexpr int32_t kCycleNs = 20000000;

// One loaded copy of a library, with deterministic cycles: the test stamps
// each cycle exactly 20 ms after the last and runs it itself.
class plc {
public:
    plc(const std::filesystem::path &work_dir, const std::string &source_dir,
        const std::string &name);

    qxhost::deliverable &lib() { return *lib_; }
    const qxhost::exports &api() const { return lib_->api(); }
    template <class T> T *symbol(const char *name) const
    {
        return reinterpret_cast<T *>(lib_->symbol(name));
    }

    // Starts with a silent timer; cycles then run only through cycle().
    void start_manual();
    void stop() { lib_->stop(); }
    void cycle();
    void cycles(int count);
    IEC_TIME now{1000, 0};

    uint32_t index_of(const std::string &name) const;
    const dbgvardsc_t &entry(uint32_t index) const;
    uint8_t *cell(uint32_t index) const;
    uint8_t &flags(uint32_t index) const;

    template <class T> T get(const std::string &name) const
    {
        T value;
        std::memcpy(&value, cell(index_of(name)), sizeof value);
        return value;
    }
    template <class T> void put(const std::string &name, T value)
    {
        std::memcpy(cell(index_of(name)), &value, sizeof value);
    }
    bool get_bool(const std::string &name) const
    {
        return get<uint8_t>(name) != 0;
    }
    void put_bool(const std::string &name, bool value)
    {
        put<uint8_t>(name, value ? 1 : 0);
    }
    // Holds a direct cell at a value, as the debugger does.
    void force_bool(const std::string &name, bool value);
    template <class T> void force(const std::string &name, T value)
    {
        put(name, value);
        flags(index_of(name)) |= VAR_WATCHED | VAR_FORCED;
    }
    void release(const std::string &name);

private:
    std::unique_ptr<qxhost::deliverable> lib_;
};

class plc_test : public ::testing::Test {
protected:
    std::unique_ptr<plc> load(const std::string &name)
    {
        return std::make_unique<plc>(work_.path(), library_dir(), name);
    }
    std::unique_ptr<plc> load_fixture(const std::string &name)
    {
        return std::make_unique<plc>(work_.path(), fixture_dir(), name);
    }

    scoped_work_dir work_;
};

} // namespace qxtest
