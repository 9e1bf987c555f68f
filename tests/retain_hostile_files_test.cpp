// Files under the retain file's name that are no retain file: a FIFO and a
// link to /dev/zero would block the start or feed it without end, a huge
// file would be read to its end. Only regular files are read, opened
// without blocking, and no more than one byte past a valid file's size.
// (Linux: FIFOs, device links and the kernel's count of bytes read.)
#include "retain_fixture.h"

#include <sys/stat.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace qxtest::retain_files;

// Bytes this process has read through system calls so far.
uint64_t bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

TEST_F(retain, a_fifo_or_a_device_under_the_name_is_passed_over)
{
    struct hostile {
        const char *what;
        void (*make)(const char *name);
    };
    const hostile cases[] = {
        {"FIFO", [](const char *name) { ASSERT_EQ(mkfifo(name, 0644), 0); }},
        {"link to /dev/zero",
         [](const char *name) { fs::create_symlink("/dev/zero", name); }},
    };
    const retained_values backup = sample_values(11);
    for (const hostile &c : cases) {
        SCOPED_TRACE(c.what);
        c.make(kFile);
        write_file(kBackup, retain_file({}, backup.area()));
        p->start_manual();
        EXPECT_EQ(values(), backup) << "restored from the backup";
        p->stop();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kFile)))
            << "the save replaced the name with a file";
        EXPECT_EQ(read_file(kFile), retain_file({}, values().area()));
        fs::remove_all(kFile);
        fs::remove_all(kBackup);

        c.make(kBackup);
        p->start_manual();
        EXPECT_EQ(values(), retained_values{}) << "no file to restore from";
        p->stop();
        fs::remove_all(kFile);
        fs::remove_all(kBackup);
    }
}

TEST_F(retain, a_huge_file_is_read_no_further_than_a_valid_size)
{
    const retained_values saved = sample_values(12);
    write_file(kBackup, retain_file({}, saved.area()));
    // A valid file followed by a gigabyte of holes.
    write_file(kFile, retain_file({}, sample_values(13).area()));
    fs::resize_file(kFile, uint64_t{1} << 30);
    const uint64_t before = bytes_read_so_far();
    p->start_manual();
    const uint64_t read = bytes_read_so_far() - before;
    EXPECT_EQ(values(), saved) << "too long: the backup";
    p->stop();
    EXPECT_LT(read, uint64_t{1} << 20) << "read " << read << " bytes";
}

} // namespace
