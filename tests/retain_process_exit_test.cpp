// A process that ends while its PLC runs, without stopPLC, in the middle
// of a save (tests/support/exit_during_save_probe.cpp): the save is on the
// disk afterwards and no temporary file is left. Where the unload may wait
// (Linux) the library's unload hook stops the PLC; where the system has
// ended the runtime's threads first (Windows), the library writes the save
// the ended writer had in hand.
#include "retain_fixture.h"

namespace {

using namespace qxtest::retain_files;

TEST_F(plc_test, a_process_ending_during_a_save_leaves_that_save_on_the_disk)
{
    const std::string folder = qxtest::fixture_dir();
    const char *const argv[] = {QX_TEST_EXIT_PROBE, folder.c_str(), nullptr};
    ASSERT_EQ(plat_spawn(argv), 0);

    // The program counts COUNT and TOTAL up each cycle: the saving cycle
    // ran, and a stop adds its final cycle.
    retained_values saved = sample_values(7);
    const int cycles = plat_unload_may_stop_threads() ? 2 : 1;
    saved.count = static_cast<int16_t>(saved.count + cycles);
    saved.total += cycles;
    EXPECT_FALSE(fs::exists("retain_buffer_file.tmp"));
    const bytes hash = {0xC0, 0xFF, 0xEE};
    EXPECT_EQ(read_file(kFile), retain_file(hash, saved.area()));
}

} // namespace
