// The one line a run starts with about the retain files in the folder:
// its own values restored, another program's file, a damaged one.
#include "load/retain_files.h"
#include "plc_test.h"

#include <fstream>

namespace {

using qxtest::plc_test;

// What stands in the folder under one retain file's name: nothing, a file whose one value byte
// fits dorvik6, a file with seven value bytes, or a file of the fitting size whose checksum is
// off.
enum class kind { none, own, foreign, damaged };

// A retain file of R value bytes, no hash, its CRC from the library.
void write_retain_file(qxtest::plc &p, const char *file, kind what)
{
    // Leaving before the stream is opened matters, because opening it would create an empty file
    // where the case wants none.
    if (what == kind::none)
        return;
    const uint32_t size = what == kind::foreign ? 7 : 1;
    // The header is eight bytes: the size with its low byte first, then four zero bytes. One cast
    // byte holds the size because it is 1 or 7.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(size), 0, 0, 0, 0, 0, 0, 0};
    bytes.resize(bytes.size() + size, 1);
    using crc_function = uint32_t (*)(const void *, uint32_t, uint32_t);
    const auto crc =
        reinterpret_cast<crc_function>(p.lib().symbol("GenerateCRC32Sum"));
    // The sum covers header and values, so it is taken before its own bytes are appended.
    uint32_t sum = crc(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    // One flipped bit is enough for a sum that cannot match, while the size still fits.
    if (what == kind::damaged)
        sum ^= 1;
    // The low byte goes first: 0x11223344 is stored as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(sum >> shift));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

struct note_case {
    kind file, backup;
    const char *note;
};

// The backup counts when the main file is absent or foreign. An own main file wins over it, and a
// foreign backup gives nothing to restore.
const note_case kNotes[] = {
    {kind::none, kind::none, ""},
    {kind::own, kind::foreign,
     "dorvik6 starts from the values kept in retain_buffer_file (--fresh "
     "starts without them)"},
    {kind::foreign, kind::none,
     "retain_buffer_file was written for another program; dorvik6 starts "
     "from its initial values"},
    {kind::foreign, kind::own,
     "retain_buffer_file was written for another program; dorvik6 starts "
     "from the values kept in retain_buffer_file.bak (--fresh starts without "
     "them)"},
    {kind::damaged, kind::foreign,
     "retain_buffer_file is damaged; dorvik6 starts from its initial values"},
    {kind::none, kind::own,
     "dorvik6 starts from the values kept in retain_buffer_file.bak (--fresh "
     "starts without them)"},
};

TEST_F(plc_test, host_retain_note_says_what_the_start_restores)
{
    auto p = load("dorvik6");
    for (const note_case &c : kNotes) {
        // A kind::none case writes nothing, so files from the case before would otherwise still be
        // there.
        qxhost::remove_retain_files(p->lib());
        write_retain_file(*p, "retain_buffer_file", c.file);
        write_retain_file(*p, "retain_buffer_file.bak", c.backup);
        EXPECT_EQ(qxhost::retain_start_note(p->lib()), c.note);
    }
}

TEST_F(plc_test,
       host_retain_note_is_silent_for_a_program_without_retained_values)
{
    auto p = load("dorvik1");
    write_retain_file(*p, "retain_buffer_file", kind::foreign);
    EXPECT_EQ(qxhost::retain_start_note(p->lib()), "");
}

} // namespace
