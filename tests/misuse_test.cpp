// Hostile host calls: bad indices and sizes, calls out of order, doubled
// starts and stops, odd PLC_ID texts. Each row checks the call's
// documented result (docs/reliability.md gathers them), and afterwards the
// same loaded library must still run correctly: the program cycles, a
// watched and forced variable shows in the sample, the log takes and
// returns a record.
#include "debug_host.h"
#include "plc_test.h"

#include "platform.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qxtest::plc;

// mixed_cells: FLAG 0 (BOOL), COUNT 2 (INT, counted up every cycle),
// MARK 11 (BOOL); 13 entries; the program copies FLAG to lamp_target.
constexpr int kFlag = 0;
constexpr int kCount = 2;
constexpr int kMark = 11;
constexpr int kEntries = 13;
constexpr uint32_t kRetainSize = 2 + 127 + 4 + 1 + 8;

enum class phase { before_start, running, after_stop };

struct misuse_row {
    const char *call;
    phase when;
    std::function<void(plc &)> misuse;
};

std::vector<uint8_t> all_flags(const plc &p)
{
    std::vector<uint8_t> flags;
    for (uint32_t i = 0; i < kEntries; ++i)
        flags.push_back(p.entry(i).type_code < QX_TYPE_NONE ? p.flags(i) : 0);
    return flags;
}

// The checks every row ends with, on a running library.
void expect_still_healthy(plc &p)
{
    qxtest::debug_host host(p);
    const uint32_t tick = *p.api().__tick;
    const int16_t count = p.get<int16_t>("COUNT");
    p.cycles(3);
    EXPECT_EQ(*p.api().__tick, tick + 3);
    EXPECT_EQ(p.get<int16_t>("COUNT"), count + 3);

    host.reset();
    host.watch({kCount, kMark});
    const uint8_t on = 1;
    host.force(kFlag, &on);
    p.api().FreeDebugData();
    if (host.sample_ready())
        host.take_and_free();
    p.cycle();
    EXPECT_EQ(*p.symbol<uint8_t>("lamp_target"), 1);
    const qxtest::sample s = host.take_and_free();
    EXPECT_EQ(s.tick, *p.api().__tick);
    EXPECT_EQ(s.bytes, qxtest::packed_bytes()
                           .add(on)
                           .add(p.get<int16_t>("COUNT"))
                           .add(p.get<uint8_t>("MARK"))
                           .bytes);
    host.reset();

    const char text[] = "still logging";
    ASSERT_EQ(p.api().LogMessage(3, text, sizeof text), 1);
    char back[64] = {};
    uint32_t at = 0;
    int32_t sec = 0, nsec = 0;
    EXPECT_EQ(p.api().GetLogMessage(3, p.api().GetLogCount(3) - 1, back,
                                    sizeof back, &at, &sec, &nsec),
              sizeof text);
    EXPECT_STREQ(back, text);
}

void register_out_of_range(plc &p)
{
    const std::vector<uint8_t> before = all_flags(p);
    const int16_t count = p.get<int16_t>("COUNT");
    uint8_t force[127] = {0x55, 0x55};
    for (int index : {-1, kEntries, INT_MIN, INT_MAX}) {
        p.api().RegisterDebugVariable(index, nullptr);
        p.api().RegisterDebugVariable(index, force);
    }
    EXPECT_EQ(all_flags(p), before);
    EXPECT_EQ(p.get<int16_t>("COUNT"), count);
}

void free_with_nothing_held(plc &p)
{
    qxtest::debug_host host(p);
    host.watch({kCount});
    p.cycle();
    host.take_and_free();
    // Nothing is held now: a second free, and more, change nothing.
    p.api().FreeDebugData();
    p.api().FreeDebugData();
    p.cycle();
    EXPECT_EQ(host.take_and_free().bytes,
              qxtest::packed_bytes().add(p.get<int16_t>("COUNT")).bytes);
}

// Only the tick is written: the last published one, which is the tick at
// stop after a stop and 0 in a library never started.
void get_debug_data_fails_at_once(plc &p)
{
    uint32_t tick = 77, size = 99;
    void *buffer = &size;
    EXPECT_EQ(p.api().GetDebugData(&tick, &size, &buffer), 1);
    EXPECT_EQ(tick, *p.api().__tick);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(buffer, &size);
}

// Without a start the section does not exist: both calls return at once
// and only the debugging switch follows them.
void suspend_and_resume_without_start(plc &p)
{
    EXPECT_EQ(p.api().suspendDebug(1), 0);
    EXPECT_EQ(*p.api().__DEBUG, 0);
    p.api().resumeDebug();
    EXPECT_EQ(*p.api().__DEBUG, 1);
    p.api().resumeDebug();
    EXPECT_EQ(p.api().suspendDebug(1), 0);
    EXPECT_EQ(*p.api().__DEBUG, 0);
}

void log_every_level_and_length(plc &p)
{
    const std::vector<char> biggest(QX_LOG_MAX_MESSAGE, 'x');
    const char small[1] = {'s'};
    uint32_t stored[QX_LOG_LEVELS];
    for (int level = 0; level < QX_LOG_LEVELS; ++level)
        stored[level] = p.api().GetLogCount(static_cast<uint8_t>(level));
    uint32_t notices = 0;
    for (int level = 0; level <= 255; ++level) {
        const auto l = static_cast<uint8_t>(level);
        const bool ring = level < QX_LOG_LEVELS;
        EXPECT_EQ(p.api().LogMessage(l, small, 0), ring ? 1 : 0) << level;
        EXPECT_EQ(p.api().LogMessage(l, biggest.data(), QX_LOG_MAX_MESSAGE),
                  ring ? 1 : 0)
            << level;
        // Too big: never read, replaced by the level-0 notice.
        EXPECT_EQ(p.api().LogMessage(l, small, QX_LOG_MAX_MESSAGE + 1), 0);
        EXPECT_EQ(p.api().LogMessage(l, small, UINT32_MAX), 0);
        if (ring) {
            stored[level] += 2;
            notices += 2;
        }
    }
    stored[0] += notices;
    for (int level = 0; level < QX_LOG_LEVELS; ++level)
        EXPECT_EQ(p.api().GetLogCount(static_cast<uint8_t>(level)),
                  stored[level]);
    EXPECT_EQ(p.api().GetLogCount(4), 0u);
    EXPECT_EQ(p.api().GetLogCount(255), 0u);
    char text[40] = {};
    uint32_t tick = 0;
    int32_t sec = 0, nsec = 0;
    EXPECT_EQ(p.api().GetLogMessage(0, stored[0] - 1, text, sizeof text, &tick,
                                    &sec, &nsec),
              32u);
    EXPECT_STREQ(text, "Logging error : message too big");
}

void log_read_with_no_room(plc &p)
{
    const char text[] = "twelve bytes";
    ASSERT_EQ(p.api().LogMessage(2, text, 12), 1);
    const uint32_t index = p.api().GetLogCount(2) - 1;
    char buf[4] = {'#', '#', '#', '#'};
    uint32_t tick = 0;
    int32_t sec = 0, nsec = 0;
    EXPECT_EQ(p.api().GetLogMessage(2, index, buf, 0, &tick, &sec, &nsec), 12u);
    EXPECT_EQ(std::string(buf, 4), "####");
    EXPECT_EQ(tick, *p.api().__tick);
    EXPECT_NE(sec, 0);
    EXPECT_EQ(p.api().GetLogMessage(2, index, nullptr, 0, &tick, &sec, &nsec),
              12u);
}

void python_iterator_after_stop(plc &p)
{
    auto iterate = reinterpret_cast<decltype(&PythonIterator)>(
        p.lib().symbol("PythonIterator"));
    void *id = nullptr;
    EXPECT_EQ(iterate(nullptr, &id), nullptr);
    EXPECT_EQ(iterate("a reply no one asked for", &id), nullptr);
    EXPECT_EQ(id, nullptr);
}

// Alignment before any calibration leaves the silent timer alone: no
// cycle runs by itself (a short wait, only for cycles that must not come).
void align_before_calibration(plc &p)
{
    auto align =
        reinterpret_cast<decltype(&align_tick)>(p.lib().symbol("align_tick"));
    const uint32_t tick = *p.api().__tick;
    for (int32_t phase : {0, 50, 100, 250, INT_MAX})
        align(phase);
    plat_sleep_ms(30);
    EXPECT_EQ(qxtest::shared(p.api().__tick), tick);
}

void start_twice(plc &p)
{
    const qx_handle thread = *p.api().PLC_thread;
    const uint32_t tick = *p.api().__tick;
    EXPECT_EQ(p.api().startPLC(0, nullptr), 1);
    EXPECT_EQ(*p.api().PLC_thread, thread);
    EXPECT_EQ(*p.api().__tick, tick);
}

void stop_twice(plc &p)
{
    const uint32_t tick = *p.api().__tick;
    EXPECT_EQ(p.api().stopPLC(), 0);
    EXPECT_EQ(p.api().stopPLC(), 0);
    EXPECT_EQ(*p.api().__tick, tick);
}

const misuse_row kRows[] = {
    {"RegisterDebugVariable(-1, N, 2^31, INT_MAX) before start",
     phase::before_start, register_out_of_range},
    {"RegisterDebugVariable(-1, N, 2^31, INT_MAX)", phase::running,
     register_out_of_range},
    {"FreeDebugData with nothing held", phase::running, free_with_nothing_held},
    {"FreeDebugData before start", phase::before_start,
     [](plc &p) { p.api().FreeDebugData(); }},
    {"GetDebugData before start", phase::before_start,
     get_debug_data_fails_at_once},
    {"GetDebugData after stop", phase::after_stop,
     get_debug_data_fails_at_once},
    {"suspendDebug(1), resumeDebug without a start", phase::before_start,
     suspend_and_resume_without_start},
    {"suspendDebug(1), resumeDebug after stop", phase::after_stop,
     suspend_and_resume_without_start},
    {"LogMessage at levels 0-255, lengths 0, 16363, 16364, 2^32-1",
     phase::running, log_every_level_and_length},
    {"LogMessage at levels 0-255 before start", phase::before_start,
     log_every_level_and_length},
    {"GetLogMessage with max_size 0", phase::running, log_read_with_no_room},
    {"PythonIterator after stop", phase::after_stop,
     python_iterator_after_stop},
    {"align_tick(>= 0) before calibration, before start", phase::before_start,
     [](plc &p) {
         reinterpret_cast<decltype(&align_tick)>(p.lib().symbol("align_tick"))(
             0);
     }},
    {"align_tick(>= 0) before calibration", phase::running,
     align_before_calibration},
    {"startPLC twice", phase::running, start_twice},
    {"stopPLC twice", phase::after_stop, stop_twice},
};

class misuse : public qxtest::plc_test,
               public ::testing::WithParamInterface<misuse_row> {};

TEST_P(misuse, has_its_documented_result_and_the_run_goes_on)
{
    const misuse_row &row = GetParam();
    SCOPED_TRACE(row.call);
    auto p = load_fixture("mixed_cells");
    if (row.when != phase::before_start) {
        p->start_manual();
        p->cycles(2);
    }
    if (row.when == phase::after_stop)
        p->stop();
    row.misuse(*p);
    if (!*p->api().PLC_thread)
        p->start_manual();
    expect_still_healthy(*p);
    p->stop();
}

INSTANTIATE_TEST_SUITE_P(rows, misuse, ::testing::ValuesIn(kRows),
                         [](const auto &info) {
                             return "row" + std::to_string(info.index);
                         });

// PLC_ID texts a host should not give: each gives the documented hash, a
// save under it, and a restore under the same text on the next start.
struct id_case {
    std::string id;
    std::vector<uint8_t> hash_prefix;
    uint32_t hash_size;
};

class odd_program_id : public qxtest::plc_test,
                       public ::testing::WithParamInterface<id_case> {};

TEST_P(odd_program_id, hashes_as_documented_and_restores_under_itself)
{
    const id_case &c = GetParam();
    std::string id = c.id;
    auto p = load_fixture("mixed_cells");
    *p->api().PLC_ID = id.data();
    p->start_manual();
    const auto &info = *p->symbol<qx_retain_info>("retain_info");
    ASSERT_EQ(info.hash_size, c.hash_size);
    for (size_t i = 0; i < c.hash_prefix.size(); ++i)
        EXPECT_EQ(info.hash[i], c.hash_prefix[i]) << i;
    p->put<int16_t>("COUNT", 4000);
    p->put<int64_t>("STAMP", 0x1122334455667788ll);
    p->stop();
    EXPECT_EQ(std::filesystem::file_size("retain_buffer_file"),
              12 + c.hash_size + kRetainSize);

    const uint32_t invalid_messages = p->api().GetLogCount(1);
    p->start_manual();
    EXPECT_EQ(p->api().GetLogCount(1), invalid_messages);
    EXPECT_EQ(p->get<int16_t>("COUNT"), 4001);
    EXPECT_EQ(p->get<int64_t>("STAMP"), 0x1122334455667788ll);
    expect_still_healthy(*p);
    p->stop();
}

INSTANTIATE_TEST_SUITE_P(
    ids, odd_program_id,
    ::testing::Values(id_case{"0a1B2", {0x0A, 0x1B}, 2},
                      // scanf's %02X: a pair that is no number gives 0, one
                      // that starts with a digit gives that digit.
                      id_case{"zz9g--C0", {0x00, 0x09, 0x00, 0xC0}, 4},
                      id_case{std::string(10000, 'e'), {0xEE, 0xEE}, 5000},
                      id_case{std::string(10001, '7'), {0x77}, 5000}),
    [](const auto &info) { return "id" + std::to_string(info.index); });

} // namespace

namespace {

std::vector<uint8_t> read_bytes(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a crash inside a save leaves: the previous file moved to the backup
// and a new retain file cut short (empty, or part of its bytes). The start
// restores the backup, and the first save of that run must not move the
// cut-short file over it: a second crash in that save would leave no
// complete file at all (found by the crash test, tests/crash/).
class cut_short_retain_file : public qxtest::plc_test {};

TEST_F(cut_short_retain_file, never_replaces_the_backup)
{
    namespace fs = std::filesystem;
    for (uintmax_t kept : {uintmax_t{0}, uintmax_t{40}}) {
        SCOPED_TRACE(kept);
        fs::remove("retain_buffer_file.bak");
        auto p = load_fixture("mixed_cells");
        p->start_manual();
        p->put<int16_t>("COUNT", 100);
        p->stop();
        fs::rename("retain_buffer_file", "retain_buffer_file.bak");
        fs::copy_file("retain_buffer_file.bak", "retain_buffer_file");
        fs::resize_file("retain_buffer_file", kept);
        const std::vector<uint8_t> backup =
            read_bytes("retain_buffer_file.bak");

        p->start_manual();
        EXPECT_EQ(p->get<int16_t>("COUNT"), 101);
        // The stop's final cycle always saves: the run's first save here.
        p->stop();
        EXPECT_EQ(read_bytes("retain_buffer_file.bak"), backup);
        EXPECT_EQ(fs::file_size("retain_buffer_file"), backup.size());
    }
}

} // namespace
