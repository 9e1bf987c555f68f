// Retained variables through the loaded library: the CRC, the file layout,
// restoring from the file or its backup, rejecting files of other
// programs, and when saves happen.
#include "debug_host.h"
#include "retain_fixture.h"

#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace qxtest::retain_files;

// The third argument is the CRC so far, 0 at the start. The library's function is checked against
// the published check value for "123456789" and against zlib_crc on random data; the fixed seed
// makes a failure repeatable.
TEST(crc32, matches_zlib_and_chains)
{
    // Declared before the library so that it is destroyed after it.
    qxtest::scoped_work_dir dir;
    auto lib = std::make_unique<qxtest::plc>(dir.path(), qxtest::library_dir(),
                                             "dorvik1");
    auto crc = lib->symbol<uint32_t(const void *, uint32_t, uint32_t)>(
        "GenerateCRC32Sum");
    EXPECT_EQ(crc("123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(crc("", 0, 0), 0u);

    std::mt19937 random(7);
    for (size_t size : {1u, 3u, 64u, 1000u, 4099u}) {
        bytes data(size);
        for (uint8_t &b : data)
            b = static_cast<uint8_t>(random());
        const uint32_t whole = crc(data.data(), static_cast<uint32_t>(size), 0);
        EXPECT_EQ(whole, zlib_crc(data)) << size;
        // A third of the data goes into the first call. For size 1 that is 0 bytes, so chaining
        // from an empty head is covered too; 4099 splits at 1366.
        const uint32_t split = static_cast<uint32_t>(size / 3);
        const uint32_t head = crc(data.data(), split, 0);
        EXPECT_EQ(
            crc(data.data() + split, static_cast<uint32_t>(size) - split, head),
            whole)
            << "chained at " << split;
        // Data followed by its own CRC gives the same constant whatever the data, so this also
        // pins the byte order in which append_u32 stores it.
        bytes with_crc = data;
        append_u32(with_crc, whole);
        EXPECT_EQ(zlib_crc(with_crc), 0x2144DF1Cu) << "the residue";
    }
}

TEST_F(retain, program_hash_comes_from_pairs_of_hex_digits_of_plc_id)
{
    struct id_case {
        const char *id;
        bytes hash;
    };
    // An odd digit at the end is dropped, so "0a1B2" gives two bytes and "7" none. A pair that is
    // not hex still takes its place as 0x00, and a null id counts as an empty one.
    const id_case cases[] = {
        {nullptr, {}},           {"", {}},
        {"0a1B2", {0x0A, 0x1B}}, {"FF00", {0xFF, 0x00}},
        {"zz12", {0x00, 0x12}},  {"7", {}},
    };
    for (const id_case &c : cases) {
        SCOPED_TRACE(c.id ? c.id : "null");
        if (c.id)
            set_id(c.id);
        else
            *p->api().PLC_ID = nullptr;
        p->start_manual();
        const auto &info = *p->symbol<qx_retain_info>("retain_info");
        EXPECT_EQ(info.size, kRetainSize);
        ASSERT_EQ(info.hash_size, c.hash.size());
        EXPECT_EQ(bytes(info.hash, info.hash + info.hash_size), c.hash);
        // The header is the retain size and the hash size, four bytes each, then the hash: 8 + 2 =
        // 10 bytes for "FF00". Its CRC covers exactly these bytes, in this order.
        EXPECT_EQ(info.header_offset, c.hash.size() + 8);
        bytes header;
        append_u32(header, kRetainSize);
        append_u32(header, static_cast<uint32_t>(c.hash.size()));
        header.insert(header.end(), c.hash.begin(), c.hash.end());
        EXPECT_EQ(info.header_crc, zlib_crc(header));
        p->stop();
    }
}

TEST_F(retain, the_final_cycle_saves_the_values_it_produced)
{
    set_id("A1B2C3");
    p->start_manual();
    put_values(sample_values(1));
    p->cycle();
    p->stop();
    const retained_values after = values();
    // One cycle is run by hand and one by the stop. The file must hold the values after both, so
    // the save comes after the program's own work in the final cycle.
    EXPECT_EQ(after.count, sample_values(1).count + 2) << "two cycles ran";
    EXPECT_EQ(read_file(kFile), retain_file({0xA1, 0xB2, 0xC3}, after.area()));
}

TEST_F(retain, values_survive_a_restart_and_a_reload_of_the_library)
{
    set_id("C0FFEE");
    p->start_manual();
    put_values(sample_values(2));
    p->stop();
    const retained_values saved = values();

    p->start_manual();
    EXPECT_EQ(values(), saved) << "restart of the loaded library";
    // Different values than in the first run, so the next restore cannot pass on what the earlier
    // save left.
    put_values(sample_values(3));
    p->stop();
    const retained_values saved_again = values();

    p = load_fixture("mixed_cells");
    // The newly loaded library needs the id again: the saved file carries its hash, and a file
    // with another hash is rejected.
    set_id("C0FFEE");
    p->start_manual();
    EXPECT_EQ(values(), saved_again) << "a freshly loaded copy";
    EXPECT_EQ(invalid_messages(), 0u);
}

// A host that runs several programs in one process changes the current
// directory between their starts: each run keeps to the folder current
// when it started, for every save (the backup move too) and the next start.
TEST_F(retain, files_stay_in_the_folder_current_at_start)
{
    const fs::path started_in = fs::current_path();
    const fs::path elsewhere = started_in / "elsewhere";
    fs::create_directory(elsewhere);
    p->start_manual();
    // The change comes after the start, so saves that followed the current directory would land in
    // `elsewhere`.
    fs::current_path(elsewhere);
    put_values(sample_values(6));
    p->cycle(); // the first cycle after load saves
    settle();
    p->stop(); // and the final one saves again, the first as backup
    const retained_values saved = values();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(read_file((started_in / kFile).string().c_str()),
              retain_file({}, saved.area()));
    EXPECT_TRUE(fs::exists(started_in / kBackup));

    // The start takes the folder that is current at that moment, so the test must be back in the
    // first one before it can restore from there.
    fs::current_path(started_in);
    p->start_manual();
    EXPECT_EQ(values(), saved);
    fs::current_path(elsewhere);
    p->stop();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::current_path(started_in);
}

TEST_F(retain, a_second_save_keeps_the_first_as_the_backup)
{
    p->start_manual();
    put_values(sample_values(4));
    p->cycle(); // the first cycle after load saves
    settle();
    // Taken after the cycle, since that is what the save holds: the cycle has already counted on
    // from the values put in.
    const retained_values first = values();
    put_values(sample_values(5));
    p->stop();
    EXPECT_EQ(read_file(kBackup), retain_file({}, first.area()));
    EXPECT_EQ(read_file(kFile), retain_file({}, values().area()));
}

// Watched, forced, with the host holding a sample or the section, or with
// debugging off: every way through the cycle's pass saves every retained
// value whole.
TEST_F(retain, every_path_of_the_cycle_saves_whole_values)
{
    // The ways differ in what the host leaves behind before the stop: the sample given back, the
    // sample kept, suspendDebug(0) called, or suspendDebug(1) called. The final cycle has to save
    // under each of these conditions.
    enum class path { publishes, host_holds_sample, host_holds_section, off };
    for (path way : {path::publishes, path::host_holds_sample,
                     path::host_holds_section, path::off}) {
        SCOPED_TRACE(static_cast<int>(way));
        // A new library for each way, so that forces and suspensions do not carry over from the
        // one before.
        p = load_fixture("mixed_cells");
        p->start_manual();
        qxtest::debug_host host(*p);
        const IEC_STRING name = iec_string("frc");
        const int16_t count = 77;
        host.force(2, &count);
        host.force(4, &name);
        p->cycle();
        if (way != path::host_holds_sample)
            host.take_and_free();
        else
            host.take();
        if (way == path::host_holds_section)
            p->api().suspendDebug(0);
        if (way == path::off)
            p->api().suspendDebug(1);
        p->stop();
        const bytes file = read_file(kFile);
        retained_values expected = values();
        EXPECT_EQ(expected.count, 77);
        // Compares the whole string object, including the bytes behind its text, because the
        // retained area holds those too.
        EXPECT_EQ(0, std::memcmp(&expected.name, &name, sizeof name));
        EXPECT_EQ(file, retain_file({}, expected.area()));
    }
}

TEST_F(retain, a_damaged_byte_anywhere_in_the_file_falls_back_to_the_backup)
{
    set_id("5A5A");
    const bytes hash = {0x5A, 0x5A};
    const retained_values older = sample_values(6), newer = sample_values(7);
    const bytes good_backup = retain_file(hash, older.area());
    const bytes good_file = retain_file(hash, newer.area());
    // 12 is the two size fields of four bytes each plus the CRC at the end. The check makes sure
    // the loop below reaches each part of the file: sizes, hash, values and CRC.
    ASSERT_EQ(good_file.size(), 12u + hash.size() + kRetainSize);

    for (size_t at = 0; at < good_file.size(); ++at) {
        bytes damaged = good_file;
        // Flips a single bit. Damage to a size field has to be caught as surely as damage to a
        // value.
        damaged[at] ^= 0x40;
        // Both files are written again for each byte, so that each round begins with the same pair
        // whatever the run before left there.
        write_file(kFile, damaged);
        write_file(kBackup, good_backup);
        ASSERT_EQ(start_and_restore(), older) << "byte " << at;
    }
    EXPECT_EQ(invalid_messages(), 0u) << "a good backup is no failure";

    write_file(kFile, good_file);
    // The backup is one byte short and could not be restored, but a valid main file is enough.
    write_file(kBackup, bytes(good_backup.begin(), good_backup.end() - 1));
    EXPECT_EQ(start_and_restore(), newer) << "a damaged backup is not needed";
}

TEST_F(retain, no_valid_file_logs_once_and_keeps_the_initial_values)
{
    write_file(kFile, bytes{1, 2, 3});
    write_file(kBackup, bytes{});
    EXPECT_EQ(start_and_restore(), retained_values{});
    // Two unusable files still make one message, not one for each.
    ASSERT_EQ(invalid_messages(), 1u);
    char text[64] = {};
    uint32_t tick = 0;
    int32_t sec = 0, nsec = 0;
    EXPECT_EQ(
        p->api().GetLogMessage(1, 0, text, sizeof text, &tick, &sec, &nsec),
        sizeof kInvalidMessage);
    EXPECT_STREQ(text, kInvalidMessage);
}

// Files with a correct CRC that belong to another program: another hash,
// a hash of another length, or another retain size (all deliverables use
// the same file name).
TEST_F(retain, files_of_other_programs_are_rejected)
{
    set_id("0102");
    const bytes own = {0x01, 0x02};
    const bytes area = sample_values(8).area();
    // One byte less and one byte more than the program's own area, the closest wrong sizes there
    // are.
    const bytes shorter(area.begin(), area.end() - 1);
    bytes longer = area;
    longer.push_back(9);
    struct foreign_file {
        const char *what;
        bytes content;
    };
    // Four zero bytes are a special case: the CRC of no data is 0, so they are a correct CRC over
    // nothing and must be turned away for lacking a header. "Size field off by one" keeps the
    // whole area and changes only what the header says about it.
    const foreign_file cases[] = {
        {"other hash", retain_file({0x01, 0x03}, area)},
        {"longer hash", retain_file({0x01, 0x02, 0x03}, area)},
        {"no hash", retain_file({}, area)},
        {"smaller retain size", retain_file(own, shorter)},
        {"larger retain size", retain_file(own, longer)},
        {"size field off by one", retain_file(own, area, kRetainSize - 1)},
        {"header only, retain size 0", retain_file(own, {})},
        {"four zero bytes", bytes(4, 0)},
        {"empty", {}},
    };
    const retained_values backup = sample_values(9);
    for (const foreign_file &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(kFile, c.content);
        fs::remove(kBackup);
        // The count goes on through the runs of this library, so the difference is checked and not
        // the total.
        const uint32_t messages = invalid_messages();
        EXPECT_EQ(start_and_restore(), retained_values{});
        EXPECT_EQ(invalid_messages(), messages + 1);

        // The same foreign file once more, now beside a valid backup: rejecting the first file
        // must not end the search.
        write_file(kFile, c.content);
        write_file(kBackup, retain_file(own, backup.area()));
        EXPECT_EQ(start_and_restore(), backup);
    }
}

TEST_F(retain, without_plc_id_any_file_with_an_empty_hash_is_accepted)
{
    // With no id the expected hash is empty, so size and CRC alone decide. Once an id is set, the
    // same kind of file is rejected.
    write_file(kFile, retain_file({}, sample_values(10).area()));
    EXPECT_EQ(start_and_restore(), sample_values(10));
}

// Pairs of name and content, so a file that was added, removed, renamed or rewritten makes two
// snapshots differ. The folder must hold plain files, because each entry is read.
std::set<std::pair<std::string, bytes>> directory_contents()
{
    std::set<std::pair<std::string, bytes>> contents;
    for (const auto &e : fs::directory_iterator(fs::current_path())) {
        const std::string name = e.path().filename().string();
        contents.insert({name, read_file(name.c_str())});
    }
    return contents;
}

TEST_F(plc_test, a_program_without_retained_variables_leaves_the_files_alone)
{
    auto lib = load("dorvik1");
    // One file is well formed with nothing retained and the other is damaged. Neither may be
    // rewritten, moved or complained about.
    write_file(kFile, retain_file({}, {}));
    write_file(kBackup, bytes{1, 2, 3});
    const auto before = directory_contents();
    lib->start_manual();
    lib->cycles(3);
    lib->stop();
    EXPECT_EQ(directory_contents(), before);
    EXPECT_EQ(lib->api().GetLogCount(1), 0u) << "no message either";
}

double wall_seconds(const qxtest::plc &p)
{
    IEC_TIME now;
    p.api().PLC_GetTime(&now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Saves follow the wall clock: the first cycle after load saves, then none
// until more than a second has passed, except the final cycle.
TEST_F(retain, saves_at_most_once_a_second_and_always_at_stop)
{
    p->start_manual();
    // The exact moment of a save is unknown, so it is enclosed between two clock readings, and
    // each later cycle likewise.
    const double save_from = wall_seconds(*p);
    p->cycle();
    const double save_to = wall_seconds(*p);
    settle();
    ASSERT_TRUE(fs::exists(kFile)) << "the first cycle saves";
    // With both files gone, the main file's reappearance is the sign of the next save.
    fs::remove(kFile);
    fs::remove(kBackup);

    for (bool saved = false; !saved;) {
        plat_sleep_ms(100);
        const double before = wall_seconds(*p);
        p->cycle();
        const double after = wall_seconds(*p);
        settle();
        // A save needs the widest possible gap, after - save_from, to exceed 1 s; no save needs
        // the narrowest, before - save_to, to be at most 1 s. With the first cycle between 10.00
        // and 10.01 and a later one between 11.005 and 11.015, the gaps are 1.015 and 0.995, so
        // either outcome passes and a slow machine causes no false failure.
        saved = fs::exists(kFile);
        if (saved)
            EXPECT_GT(after - save_from, 1.0) << "saved too early";
        else
            EXPECT_LE(before - save_to, 1.0) << "a save was due";
        ASSERT_LT(after - save_to, 5.0) << "no save at all";
    }
    // The loop's save has only just happened, so a file that appears now shows that the final
    // cycle does not wait for the second to pass.
    fs::remove(kFile);
    p->stop();
    EXPECT_TRUE(fs::exists(kFile)) << "the final cycle always saves";
}

TEST_F(retain, a_file_that_cannot_be_created_is_reported_and_the_run_goes_on)
{
    // Directories in the way of both names: neither the move to the backup
    // nor the creation can succeed.
    fs::create_directories(std::string(kFile) + "/inside");
    fs::create_directories(std::string(kBackup) + "/inside");
    p->start_manual();
    // Capturing begins after the start, so the expected text covers this cycle's save alone and
    // must match exactly.
    testing::internal::CaptureStderr();
    p->cycle();
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to create retain file : retain_buffer_file\n");
    p->cycle();
    EXPECT_EQ(p->get<int16_t>("COUNT"), 2);
    // The directories are not empty, and a plain remove() would fail on them.
    fs::remove_all(kFile);
    fs::remove_all(kBackup);
}

} // namespace
