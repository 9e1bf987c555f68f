// One cycle pass of the debugger (__publish_debug and its DebugIterator or
// RetainIterator over the table) on a program of every type code, with any
// combination of watched, forced and retained on every cell, any values
// (a STRING's length byte anywhere from 0 to 255), debugging on or off,
// the section held by the host or not, the last sample freed or not, and
// the final cycle's retain save or not.
//
// Invariants: a sample is published exactly when debugging is on, the
// section free and the last sample freed; it never exceeds the debug
// buffer and is the watched values back to back in table order, a STRING
// as its length byte and that many characters, at most its 127 bytes;
// nothing past the sample is written. Forced outputs are written through
// on every path and no other program byte changes. A retain save writes
// the retained values in table order under a correct CRC.
#include "all_codes_program.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "program_image.h"
#include "reference_crc32.h"
#include "scratch_dir.h"

#include "debug_sample.h"
#include "runtime.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint8_t kDebuggerBits = VAR_WATCHED | VAR_FORCED | VAR_RETAINED;
constexpr uint8_t kUnwritten = 0xCC;

struct pass_setting {
    bool debug_on, section_held, sample_held, final_cycle;
};

struct expected_pass {
    bool publishes;
    bytes sample;
    fuzz::program_image image;
    bytes retained;
};

// The address a sample is taken from: a forced pointer or output cell
// shows its forced value, every other cell its own storage.
uint8_t *sampled_address(const dbgvardsc_t &entry, uint8_t flags)
{
    if (entry.type_code >= QX_ACCESS_POINTER && (flags & VAR_FORCED))
        return fuzz::forced_value_of(entry);
    return fuzz::storage_of(entry);
}

uint32_t sampled_length(const dbgvardsc_t &entry, const uint8_t *value)
{
    const uint32_t size = qx_type_size(entry.type_code);
    if (entry.type_code % 20 != QX_STRING)
        return size;
    return std::min<uint32_t>(value[0] + 1u, size);
}

void set_cells(fuzz::input &in)
{
    for (uint32_t i = 0; i < fuzz::table_size(); ++i) {
        const dbgvardsc_t &entry = fuzz::table()[i];
        if (entry.type_code >= QX_TYPE_NONE)
            continue;
        *fuzz::flags_byte(entry) = in.byte() & kDebuggerBits;
        const uint32_t size = qx_type_size(entry.type_code);
        const bytes value = in.bytes(size);
        std::copy(value.begin(), value.end(), fuzz::storage_of(entry));
        if (entry.type_code < QX_ACCESS_POINTER)
            continue;
        const bytes forced = in.bytes(size);
        std::copy(forced.begin(), forced.end(), fuzz::forced_value_of(entry));
    }
}

void write_through(fuzz::program_image &image, const uint8_t *from,
                   const uint8_t *to, uint32_t length)
{
    for (uint32_t b = 0; b < length; ++b)
        image.at(to + b) = image.at(from + b);
}

void expect_entry(expected_pass &pass, const dbgvardsc_t &entry)
{
    const uint8_t flags = *fuzz::flags_byte(entry);
    const bool output = entry.type_code >= QX_ACCESS_OUTPUT;
    const uint8_t *value = sampled_address(entry, flags);
    uint8_t *storage = fuzz::storage_of(entry);
    const uint32_t size = qx_type_size(entry.type_code);
    const bool forced_output =
        output && (flags & VAR_WATCHED) && (flags & VAR_FORCED);
    if (pass.publishes && (flags & VAR_WATCHED)) {
        const uint32_t length = sampled_length(entry, value);
        pass.sample.insert(pass.sample.end(), value, value + length);
        if (forced_output)
            write_through(pass.image, value, storage, length);
    } else if (forced_output) {
        write_through(pass.image, value, storage, size);
    }
    if (flags & VAR_RETAINED) {
        for (uint32_t b = 0; b < size; ++b)
            pass.retained.push_back(pass.image.at(storage + b));
    }
}

expected_pass expect(const pass_setting &setting)
{
    expected_pass pass{setting.debug_on && !setting.section_held &&
                           !setting.sample_held,
                       {},
                       fuzz::program_image::current(),
                       {}};
    for (uint32_t i = 0; i < fuzz::table_size(); ++i) {
        if (fuzz::table()[i].type_code < QX_TYPE_NONE)
            expect_entry(pass, fuzz::table()[i]);
    }
    return pass;
}

void check_sample(const expected_pass &pass)
{
    const uint8_t *end = buffer_cursor;
    const auto size = static_cast<size_t>(end - debug_buffer);
    FUZZ_CHECK(size <= qx_sample_capacity);
    FUZZ_CHECK(size == pass.sample.size());
    FUZZ_CHECK(
        std::equal(pass.sample.begin(), pass.sample.end(), debug_buffer));
    FUZZ_CHECK(std::all_of(debug_buffer + size,
                           debug_buffer + qx_sample_capacity,
                           [](uint8_t b) { return b == kUnwritten; }));
    uint32_t tick = 0, delivered = 0;
    void *buffer = nullptr;
    FUZZ_CHECK(buffer_state == 1);
    FUZZ_CHECK(GetDebugData(&tick, &delivered, &buffer) == 0);
    FUZZ_CHECK(tick == __tick && delivered == size && buffer == debug_buffer);
    FreeDebugData();
    FUZZ_CHECK(buffer_state == 0);
}

void check_nothing_published(const pass_setting &setting)
{
    FUZZ_CHECK(buffer_cursor == debug_buffer);
    FUZZ_CHECK(std::all_of(debug_buffer, debug_buffer + qx_sample_capacity,
                           [](uint8_t b) { return b == kUnwritten; }));
    FUZZ_CHECK(buffer_state == (setting.sample_held ? 1 : 0));
    FUZZ_CHECK(!plat_sem_try_take(&debug_wait_sem_object));
}

uint32_t le_u32(const bytes &in, size_t at)
{
    return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 |
           uint32_t{in[at + 2]} << 16 | uint32_t{in[at + 3]} << 24;
}

// A save, when one happened, is the retained values of this pass; the
// final cycle always saves when there is anything to retain.
void check_retain_save(const pass_setting &setting, const bytes &retained)
{
    FUZZ_CHECK(retain_buffer == nullptr);
    FUZZ_CHECK(retain_offset == retained.size());
    bytes file;
    const bool saved = fuzz::read_file("retain_buffer_file", &file);
    FUZZ_CHECK(saved || retained.empty() || !setting.final_cycle);
    FUZZ_CHECK(!saved || !retained.empty());
    if (!saved)
        return;
    FUZZ_CHECK(file.size() == 12 + retained.size());
    FUZZ_CHECK(le_u32(file, 0) == retained.size() && le_u32(file, 4) == 0);
    FUZZ_CHECK(std::equal(retained.begin(), retained.end(), file.begin() + 8));
    FUZZ_CHECK(fuzz::reference_crc32(file.data(), file.size() - 4) ==
               le_u32(file, file.size() - 4));
}

pass_setting read_setting(fuzz::input &in)
{
    const uint8_t control = in.byte();
    return {!(control & 0x01), (control & 0x02) != 0, (control & 0x04) != 0,
            (control & 0x08) != 0};
}

void prepare(const pass_setting &setting)
{
    __DEBUG = setting.debug_on;
    __atomic_store_n(&buffer_state, setting.sample_held ? 1 : 0,
                     __ATOMIC_RELAXED);
    buffer_cursor = debug_buffer;
    std::memset(debug_buffer, kUnwritten, qx_sample_capacity);
    if (setting.section_held)
        FUZZ_CHECK(plat_sem_try_take(&debug_sem_object));
    PLC_shutdown = setting.final_cycle;
    PLC_ID = nullptr;
    fuzz::remove_file("retain_buffer_file");
    fuzz::remove_file("retain_buffer_file.bak");
    InitRetain();
}

// The section is back as it was: held by the host, or free.
void finish(const pass_setting &setting)
{
    if (!setting.section_held)
        FUZZ_CHECK(plat_sem_try_take(&debug_sem_object));
    plat_sem_release(&debug_sem_object);
    CleanupRetain();
    PLC_shutdown = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::keep_paths_absolute(argc, argv);
    FUZZ_CHECK(plat_sem_create(&debug_sem_object, 1));
    FUZZ_CHECK(plat_sem_create(&debug_wait_sem_object, 0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_scratch_dir();
    fuzz::input in(data, size);
    const pass_setting setting = read_setting(in);
    __tick = in.u32();
    fuzz::reset_program();
    set_cells(in);
    prepare(setting);
    const expected_pass pass = expect(setting);

    __publish_debug();

    FUZZ_CHECK(fuzz::program_image::current() == pass.image);
    FUZZ_CHECK(__DEBUG == setting.debug_on);
    if (pass.publishes)
        check_sample(pass);
    else
        check_nothing_published(setting);
    check_retain_save(setting, pass.retained);
    finish(setting);
    return 0;
}
