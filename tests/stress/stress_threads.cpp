/*
 * Drives one loaded library from several threads at once and checks whatever comes back. The
 * thread loops share a target, which holds the library, and a figures object, which collects
 * counts and faults. Damage shows because the data describes itself: a log record's letter follows
 * from its length, and a trace record's COUNT moves in step with its tick. The loops run until
 * done is set, except the sample reader, which ends when GetDebugData fails, so the library must
 * be stopped before that thread is joined.
 */
#include "stress_threads.h"

#include "iec_types.h"
#include "platform.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace stress {

namespace {

// mixed_cells: 13 entries; COUNT (2) counts cycles and is never forced.
// Its program asks the host "21 * 2" over and over.
constexpr int kEntries = 13;
constexpr int kCount = 2;
// Watched like the other entries, but kept out of the trace list.
constexpr int kUntyped = 6;
// The runtime's own records: the notice for a message too big, and the
// first start's restore finding no retain file.
constexpr char kTooBig[] = "Logging error : message too big";
constexpr char kNoRetainFile[] = "RETAIN memory invalid - defaults used";

// N includes the terminating zero, so the record must carry it too. The size is compared first,
// which keeps records of another length away from memcmp.
template <size_t N>
bool is_text(const std::vector<char> &buf, uint32_t size, const char (&text)[N])
{
    return size == N && std::memcmp(buf.data(), text, N) == 0;
}

// Writer and reader both derive the letter from the length alone: 37 % 26 is 11, which gives 'l'.
char fill_byte(uint32_t length) { return static_cast<char>('a' + length % 26); }

// Force values for the cells the editor forces, by index: FLAG, NAME,
// RATIO, WORD_REF, LAMP_OUT, TEXT_OUT and TOTAL, every access kind.
void force_some(target &t, uint32_t round)
{
    // The first call in edit_watch_list passes even rounds, so FLAG is forced to 0 there. The
    // second passes round + 1, which gives 1 in round 10 and 0 in round 5.
    uint8_t flag = round & 1;
    IEC_STRING text{};
    text.len = static_cast<uint8_t>(round % 127);
    std::memset(text.body, 'f', sizeof text.body);
    double ratio = round * 0.5;
    uint16_t word = static_cast<uint16_t>(round);
    int32_t total = static_cast<int32_t>(round);
    const qxhost::exports &api = t.lib.api();
    api.RegisterDebugVariable(0, &flag);
    api.RegisterDebugVariable(4, &text);
    api.RegisterDebugVariable(5, &ratio);
    api.RegisterDebugVariable(7, &word);
    api.RegisterDebugVariable(8, &flag);
    api.RegisterDebugVariable(9, &text);
    api.RegisterDebugVariable(10, &total);
}

// Registers every entry without a force value, COUNT included, but puts COUNT last so that the
// indexes do not arrive in rising order.
void watch_all_but_count(target &t)
{
    for (int index = 0; index < kEntries; ++index) {
        if (index != kCount)
            t.lib.api().RegisterDebugVariable(index, nullptr);
    }
    t.lib.api().RegisterDebugVariable(kCount, nullptr);
    // Indexes outside the table come with a real value: -1, 13 as the first past the end, and
    // INT_MIN.
    uint8_t junk[127] = {};
    for (int index : {-1, kEntries, INT_MIN})
        t.lib.api().RegisterDebugVariable(index, junk);
}

bool valid_record(const std::vector<char> &buf, uint32_t size)
{
    if (is_text(buf, size, kTooBig) || is_text(buf, size, kNoRetainFile))
        return true;
    // The buffer holds QX_LOG_MAX_MESSAGE bytes, so this bound has to come before the loop.
    if (size > QX_LOG_MAX_MESSAGE)
        return false;
    for (uint32_t i = 0; i < size; ++i) {
        // A 37-byte record returned as 30 bytes would hold 'l' where 'e' is expected.
        if (buf[i] != fill_byte(size))
            return false;
    }
    return true;
}

} // namespace

// lib refers to *owned, so owned must be declared before lib in the class, since members are
// initialised in declaration order.
target::target(const std::string &library)
    : owned(qxhost::deliverable::load_file(library, {})), lib(*owned)
{
    python_iterator = reinterpret_cast<char *(*)(const char *, void **)>(
        lib.symbol("PythonIterator"));
    sample_buffer = lib.symbol("debug_buffer");
    // The largest sample holds each entry once, so the sum of the type sizes is the limit
    // read_samples checks against.
    for (int i = 0; i < kEntries; ++i)
        sample_capacity += qx_type_size(lib.api().dbgvardsc[i].type_code);
}

// Reads the cell directly and without a lock, so call it while no cycle runs, as the callers do
// before start and after stop.
int16_t target::count() const
{
    int16_t value;
    std::memcpy(&value, lib.api().dbgvardsc[kCount].cell, sizeof value);
    return value;
}

void figures::fault(const std::string &what)
{
    // Any thread may report. Only the first 20 texts are kept, so a fault repeated in each round
    // cannot grow the list without end.
    std::lock_guard<std::mutex> hold(faults_lock);
    if (faults.size() < 20)
        faults.push_back(what);
}

// Reads the fault list without its lock, so the threads must have been joined. The number of
// faults printed stops at 20.
void figures::print(double seconds) const
{
    std::printf("loaded run: %.1f s at a 1 ms tick, %llu cycles\n", seconds,
                static_cast<unsigned long long>(cycles.load()));
    std::printf("samples read: %llu (%llu bytes, byte sum %llu), watch-list "
                "edits: %llu\n",
                static_cast<unsigned long long>(samples.load()),
                static_cast<unsigned long long>(sample_bytes.load()),
                static_cast<unsigned long long>(sample_byte_sum.load()),
                static_cast<unsigned long long>(watch_edits.load()));
    std::printf("log records written: %llu, read back: %llu\n",
                static_cast<unsigned long long>(log_writes.load()),
                static_cast<unsigned long long>(log_reads.load()));
    std::printf("PythonIterator calls: %llu, texts handed out: %llu\n",
                static_cast<unsigned long long>(python_calls.load()),
                static_cast<unsigned long long>(python_texts.load()));
    std::printf("trace records read: %llu, dropped: %llu, configurations: "
                "%llu\n",
                static_cast<unsigned long long>(trace_records.load()),
                static_cast<unsigned long long>(trace_dropped.load()),
                static_cast<unsigned long long>(trace_configurations.load()));
    std::printf("start/stop cycles: %llu\n",
                static_cast<unsigned long long>(restarts.load()));
    std::printf("resident KiB: %ld at start, %ld after the loaded run, %ld at "
                "the end\n",
                rss_start_kib, rss_after_load_kib, rss_end_kib);
    std::printf("faults: %zu\n", faults.size());
    for (const std::string &what : faults)
        std::printf("FAULT: %s\n", what.c_str());
}

// One thread edits the watch list as a debugger host does: inside the
// section, and now and then switching debugging off for a while.
void edit_watch_list(target &t, const std::atomic<bool> &done, figures &f)
{
    const qxhost::exports &api = t.lib.api();
    for (uint32_t round = 0; !done; ++round) {
        api.suspendDebug(0);
        // In the other rounds the entries are registered again on top of the existing list.
        if (round % 3 == 0)
            api.ResetDebugVariables();
        // The plain registration comes before the forces, so the forced values are the last word
        // on their cells in this round.
        watch_all_but_count(t);
        if (round % 2 == 0)
            force_some(t, round);
        // Holding the section across cycles: they publish nothing then,
        // while forces keep landing in cells the program is using.
        if (round % 5 == 0) {
            plat_sleep_ms(2);
            force_some(t, round + 1);
        }
        api.resumeDebug();
        if (round % 16 == 15) {
            // No resumeDebug follows here. The next round's suspendDebug(0) and resumeDebug bring
            // debugging back.
            api.suspendDebug(1);
            plat_sleep_ms(2);
        }
        ++f.watch_edits;
        plat_sleep_ms(1);
    }
}

void read_samples(target &t, figures &f)
{
    const qxhost::exports &api = t.lib.api();
    for (;;) {
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        // The loop has no done flag: a non-zero result, which follows the library's stop, is its
        // way out. Each sample taken is handed back with FreeDebugData before the next request.
        if (api.GetDebugData(&tick, &size, &buffer) != 0)
            return;
        if (size > t.sample_capacity || buffer != t.sample_buffer) {
            f.fault("sample of " + std::to_string(size) + " bytes");
            return;
        }
        // Every byte is read while the host owns the buffer, so a cycle
        // that wrote into it before FreeDebugData would show as a race.
        const auto *bytes = static_cast<const uint8_t *>(buffer);
        // The sum ends up in the printed figures, so the compiler cannot drop the reads.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum += bytes[i];
        f.sample_bytes += size;
        f.sample_byte_sum += sum;
        ++f.samples;
        api.FreeDebugData();
    }
}

// One writer per ring (writer 0: levels 0 and 1, and the levels that have
// no ring; writer 1: levels 2 and 3), so no record can be overwritten by a
// writer held up inside its copy (docs/log.md).
void write_log(target &t, int writer, const std::atomic<bool> &done, figures &f)
{
    const std::vector<char> text(QX_LOG_MAX_MESSAGE + 1, 'x');
    std::vector<char> message(QX_LOG_MAX_MESSAGE);
    for (uint32_t i = 0; !done; ++i) {
        uint8_t level = static_cast<uint8_t>(writer * 2 + i % 2);
        // Every fiftieth message goes to a level from 4 to 255, such as 53 for i = 49. The sum
        // never passes 255, so the cast cannot wrap it onto the other writer's levels.
        if (writer == 0 && i % 50 == 49)
            level = static_cast<uint8_t>(4 + i % 252);
        // Lengths run from 0 to 599 and must fit in message. Writer 0 starts with 0, 37, 74,
        // writer 1 with 101, 138.
        const uint32_t length = (i * 37 + writer * 101) % 600;
        std::memset(message.data(), fill_byte(length), length);
        const int stored =
            t.lib.api().LogMessage(level, message.data(), length);
        if (stored != (level < QX_LOG_LEVELS ? 1 : 0))
            f.fault("LogMessage returned " + std::to_string(stored));
        // The oversized message goes to level 0, which belongs to writer 0, so each ring still has
        // one writer.
        if (writer == 0 && i % 97 == 0 &&
            t.lib.api().LogMessage(0, text.data(), QX_LOG_MAX_MESSAGE + 1) != 0)
            f.fault("a message too big was stored");
        ++f.log_writes;
        if (i % 8 == 0)
            plat_thread_yield();
    }
}

void read_log(target &t, const std::atomic<bool> &done, figures &f)
{
    std::vector<char> buf(QX_LOG_MAX_MESSAGE);
    const qxhost::exports &api = t.lib.api();
    while (!done) {
        for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level) {
            const uint32_t count = api.GetLogCount(level);
            // Reads up to the three newest records. The second condition keeps count - back from
            // wrapping below zero: with a count of 2, indexes 1 and 0 are read.
            for (uint32_t back = 1; back <= 3 && back <= count; ++back) {
                uint32_t tick = 0;
                int32_t sec = 0, nsec = 0;
                const uint32_t size = api.GetLogMessage(
                    level, count - back, buf.data(),
                    static_cast<uint32_t>(buf.size()), &tick, &sec, &nsec);
                // An empty result is no fault, since writers also log messages of length 0.
                if (size && !valid_record(buf, size))
                    f.fault("damaged log record of " + std::to_string(size) +
                            " bytes at level " + std::to_string(level));
                ++f.log_reads;
            }
        }
        plat_thread_yield();
    }
}

// The host's Python loop: a reply for every text. Null means no request
// now or the runtime stopping; the loop then tries again until done.
void answer_python(target &t, const std::atomic<bool> &done, figures &f)
{
    if (!t.python_iterator)
        return;
    const char *reply = nullptr;
    while (!done) {
        void *id = nullptr;
        char *text = t.python_iterator(reply, &id);
        ++f.python_calls;
        if (text) {
            ++f.python_texts;
            if (std::strcmp(text, "21 * 2") != 0)
                f.fault(std::string("Python request '") + text + "'");
            // The reply is handed over by the next call, which also asks for the next text.
            reply = "42";
        } else {
            // With no text there is nothing to answer, so the next call must not repeat the old
            // reply.
            reply = nullptr;
            plat_sleep_ms(1);
        }
    }
}

namespace {

// Every typed entry, COUNT first: its value minus the tick stays the same
// through a run, so a record torn between two cycles shows.
std::vector<int32_t> traced_indexes()
{
    // check_record reads COUNT directly behind the tick, so it has to stay the first index.
    std::vector<int32_t> indexes{kCount};
    for (int32_t index = 0; index < kEntries; ++index) {
        if (index != kCount && index != kUntyped)
            indexes.push_back(index);
    }
    return indexes;
}

// State carried from one record to the next. Until started is set there is nothing to compare
// with, and the first record only sets the starting point.
struct trace_check {
    bool started = false;
    uint32_t next_tick = 0;
    int16_t count_offset = 0;
};

void check_record(const uint8_t *record, trace_check &check, figures &f)
{
    uint32_t tick = 0;
    int16_t count = 0;
    std::memcpy(&tick, record, sizeof tick);
    std::memcpy(&count, record + sizeof tick, sizeof count);
    // The difference is taken in 16 bits, so it survives both values wrapping: tick 65540 with
    // COUNT 5 gives 1, and so does tick 65541 with COUNT 6.
    const auto offset =
        static_cast<int16_t>(count - static_cast<int16_t>(tick));
    if (check.started && tick != check.next_tick)
        f.fault("trace record of tick " + std::to_string(tick) + ", expected " +
                std::to_string(check.next_tick));
    if (check.started && offset != check.count_offset)
        f.fault("trace record of tick " + std::to_string(tick) + " has COUNT " +
                std::to_string(count));
    // The state follows the record even after a fault, so one gap is reported once and not again
    // for each later record.
    check = {true, tick + 1, offset};
}

} // namespace

void read_trace(target &t, const std::atomic<bool> &done, figures &f)
{
    const qxhost::exports &api = t.lib.api();
    const std::vector<int32_t> indexes = traced_indexes();
    std::vector<uint8_t> buffer;
    trace_check check;
    uint32_t size = 0;
    for (uint32_t round = 0; !done; ++round) {
        if (round % 64 == 0) {
            // The depths alternate: 2 in rounds 0 and 128, 512 in rounds 64 and 192.
            const uint32_t depth = round % 128 == 0 ? 2 : 512;
            if (api.qx_trace_configure(depth, indexes.data(),
                                       static_cast<uint32_t>(indexes.size())))
                f.fault("qx_trace_configure refused");
            // The record size is asked for after configuring, and the buffer then holds 32 records
            // of that size.
            size = api.qx_trace_record_size();
            buffer.resize(size_t{size} * 32);
            // A new configuration starts a new sequence, so the old expected tick no longer
            // applies.
            check = {};
            ++f.trace_configurations;
        }
        // The library is stopped before done is set, so this call can still come after the stop
        // and must return 0 then too.
        uint32_t records = 0, dropped = 0;
        if (api.qx_trace_read(buffer.data(),
                              static_cast<uint32_t>(buffer.size()), &records,
                              &dropped) != 0)
            f.fault("qx_trace_read ended while recording");
        // Dropped records lie before the ones just read: with tick 10 expected and 3 dropped, the
        // first record must be tick 13.
        check.next_tick += dropped;
        for (uint32_t i = 0; i < records; ++i)
            check_record(buffer.data() + size_t{i} * size, check, f);
        f.trace_records += records;
        f.trace_dropped += dropped;
        // Pauses of 0 to 3 ms against a 1 ms tick vary how many records wait for each read.
        plat_sleep_ms(round % 4);
    }
    api.qx_trace_stop();
}

} // namespace stress
