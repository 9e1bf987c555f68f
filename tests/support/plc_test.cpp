/*
 * Loads private copies of libraries and runs them cycle by cycle for the tests. A scoped_work_dir
 * makes a uniquely named folder and enters it; a plc copies the library there, loads the copy and
 * then steps its clock by hand. Variables are reached by name through the description's index,
 * which selects the descriptor entry and from it the cell and its flags.
 */
#include "plc_test.h"

#include "platform.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qxtest {

namespace {

std::string from_environment(const char *variable, const char *fallback)
{
    const char *value = std::getenv(variable);
    // A variable set to nothing counts as unset.
    return value && *value ? value : fallback;
}

std::string unique_suffix()
{
    // The counter keeps names apart even when two calls read the same clock value.
    static std::atomic<unsigned> counter{0};
    return std::to_string(plat_monotonic_ns()) + "-" +
           std::to_string(counter++);
}

} // namespace

std::string library_dir()
{
    return from_environment("QX_LIB_DIR", QX_TEST_LIBRARY_DIR);
}

std::string fixture_dir()
{
    return from_environment("QX_FIXTURE_DIR", QX_TEST_FIXTURE_DIR);
}

std::vector<std::string> deliverable_names()
{
    std::vector<std::string> names;
    std::istringstream list(QX_TEST_DELIVERABLES);
    for (std::string name; std::getline(list, name, ';');)
        names.push_back(name);
    return names;
}

scoped_work_dir::scoped_work_dir() : previous_(fs::current_path())
{
    // Null when no test is running, for instance in a program that uses this support outside a
    // test.
    const ::testing::TestInfo *test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        test ? std::string(test->test_suite_name()) + "." + test->name()
             : "quabrix";
    // Parameterized tests have slashes in their names, which would make subfolders: "A/B.C/0"
    // becomes "A_B.C_0".
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
            c = '_';
    }
    path_ =
        fs::temp_directory_path() / ("quabrix-" + name + "-" + unique_suffix());
    fs::create_directories(path_);
    fs::current_path(path_);
}

scoped_work_dir::~scoped_work_dir()
{
    // Errors are swallowed because a destructor must not throw. The folder is left before it is
    // removed, since some systems refuse to delete the current one.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

plc::plc(const fs::path &work_dir, const std::string &source_dir,
         const std::string &name)
{
    const std::string file = qxhost::library_file(source_dir, name);
    // The loader hands back the image already loaded when asked for the same file again, so each
    // plc needs a file of its own to have its own globals.
    const fs::path copy =
        work_dir / (name + "-" + unique_suffix() + plat_library_suffix());
    fs::copy_file(file, copy);
    lib_ = qxhost::deliverable::load_file(
        copy.string(),
        qxhost::read_description(qxhost::description_file(source_dir, name)));
}

void plc::start_manual()
{
    *api().common_ticktime__ = kSilentTick;
    if (!lib_->start())
        throw std::runtime_error("startPLC failed");
}

void plc::cycle()
{
    // The clock moves before the run, so the first cycle is stamped 1000.02 s. At 980000000 ns the
    // sum reaches a full second and carries: tv_nsec 0, tv_sec one more.
    now.tv_nsec += kCycleNs;
    if (now.tv_nsec >= 1000000000) {
        now.tv_nsec -= 1000000000;
        now.tv_sec += 1;
    }
    *api().__CURRENT_TIME = now;
    api().__run();
}

void plc::cycles(int count)
{
    for (int i = 0; i < count; ++i)
        cycle();
}

uint32_t plc::index_of(const std::string &name) const
{
    const qxhost::variable_info *variable = lib_->description().find(name);
    if (!variable)
        throw std::runtime_error("no variable " + name);
    return variable->index;
}

const dbgvardsc_t &plc::entry(uint32_t index) const
{
    return api().dbgvardsc[index];
}

uint8_t *plc::cell(uint32_t index) const
{
    return static_cast<uint8_t *>(entry(index).cell);
}

uint8_t &plc::flags(uint32_t index) const
{
    // The flag byte follows the value directly: for a 4-byte type it is cell[4].
    return cell(index)[qx_type_size(entry(index).type_code)];
}

void plc::force_bool(const std::string &name, bool value)
{
    // The value goes in before the flags, so the cell is never marked forced with its old value.
    put_bool(name, value);
    flags(index_of(name)) |= VAR_WATCHED | VAR_FORCED;
}

void plc::release(const std::string &name)
{
    flags(index_of(name)) &= static_cast<uint8_t>(~(VAR_WATCHED | VAR_FORCED));
}

} // namespace qxtest
