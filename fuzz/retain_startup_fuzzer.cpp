// The start-up restore of retained values, as startPLC runs it: the
// program is initialised, then __init_debug computes the retain size and
// header from PLC_ID, checks the retain file and its backup, and restores
// the retained cells or logs that the defaults are used.
//
// Input: the PLC_ID text (or null), which cells are retained and which
// watched and forced, then how to make the retain file and its backup:
// absent, raw bytes, raw bytes with a correct trailing CRC, or a file
// built for this program, optionally with one byte flipped or another
// stored retain size under a correct CRC.
//
// Invariant: when the retain size is 0 nothing changes; otherwise the
// retained storage holds the values area of the first file that is valid
// (right CRC, hash, retain size and length) and every other byte of the
// program is untouched; with no valid file nothing changes and the level-1
// message is logged once. The files themselves are never changed.
#include "all_codes_program.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "program_image.h"
#include "reference_crc32.h"
#include "scratch_dir.h"

#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using bytes = std::vector<uint8_t>;

constexpr char kInvalidRetain[] = "RETAIN memory invalid - defaults used";
constexpr uint16_t kMaxRawFile = 4096;

enum file_kind : uint8_t { absent, raw, raw_with_crc, built };
constexpr uint8_t kKindMask = 0x03;
constexpr uint8_t kFlipOneByte = 0x04;
constexpr uint8_t kOtherStoredSize = 0x08;

struct program_identity {
    uint32_t retain_size;
    bytes hash;
};

void put_u32(bytes &out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t get_u32(const bytes &in, size_t at)
{
    return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 |
           uint32_t{in[at + 2]} << 16 | uint32_t{in[at + 3]} << 24;
}

void append_crc(bytes &file)
{
    put_u32(file, fuzz::reference_crc32(file.data(), file.size()));
}

// Pairs of hexadecimal digits, each read as scanf's "%02X" reads it.
bytes hash_of(const char *id)
{
    bytes hash;
    const size_t pairs = id ? std::strlen(id) / 2 : 0;
    for (size_t i = 0; i < pairs; ++i) {
        unsigned int value = 0;
        std::sscanf(id + 2 * i, "%02X", &value);
        hash.push_back(static_cast<uint8_t>(value));
    }
    return hash;
}

bytes header_of(const program_identity &program)
{
    bytes header;
    put_u32(header, program.retain_size);
    put_u32(header, static_cast<uint32_t>(program.hash.size()));
    header.insert(header.end(), program.hash.begin(), program.hash.end());
    return header;
}

bytes make_file(uint8_t control, fuzz::input &in,
                const program_identity &program)
{
    bytes file;
    if ((control & kKindMask) == built) {
        file = header_of(program);
        const bytes values = in.bytes(program.retain_size);
        file.insert(file.end(), values.begin(), values.end());
        file.resize(file.size() - values.size() + program.retain_size);
        if (control & kOtherStoredSize) {
            const uint32_t stored = in.u32();
            std::memcpy(file.data(), &stored, sizeof stored);
        }
        append_crc(file);
    } else {
        file = in.bytes(in.u16() % (kMaxRawFile + 1));
        if ((control & kKindMask) == raw_with_crc)
            append_crc(file);
    }
    if ((control & kFlipOneByte) && !file.empty()) {
        const size_t at = in.u16() % file.size();
        file[at] ^= in.byte() | 1;
    }
    return file;
}

// Valid for this program: the whole file's CRC, then its hash, its stored
// retain size and its length.
bool valid_for(const bytes &file, const program_identity &program)
{
    const size_t hash_size = program.hash.size();
    if (file.size() != 12 + hash_size + program.retain_size)
        return false;
    const size_t crc_at = file.size() - 4;
    if (fuzz::reference_crc32(file.data(), crc_at) != get_u32(file, crc_at))
        return false;
    return get_u32(file, 0) == program.retain_size &&
           get_u32(file, 4) == hash_size &&
           std::equal(program.hash.begin(), program.hash.end(),
                      file.begin() + 8);
}

void mark_cells(fuzz::input &in, uint8_t bits)
{
    const dbgvardsc_t *table = fuzz::table();
    uint64_t mask = 0;
    in.fill(&mask, sizeof mask);
    for (uint32_t i = 0; i < fuzz::table_size(); ++i) {
        if (!(mask >> i & 1))
            continue;
        *fuzz::flags_byte(table[i]) |= bits;
    }
}

// The sum of the type sizes of the retained entries, computed apart from
// the runtime.
uint32_t retained_size()
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < fuzz::table_size(); ++i) {
        const dbgvardsc_t &entry = fuzz::table()[i];
        if (entry.type_code >= QX_TYPE_NONE)
            continue;
        if (*fuzz::flags_byte(entry) & VAR_RETAINED)
            total += qx_type_size(entry.type_code);
    }
    return total;
}

void restore_into(fuzz::program_image &image, const bytes &file,
                  size_t values_at)
{
    for (uint32_t i = 0; i < fuzz::table_size(); ++i) {
        const dbgvardsc_t &entry = fuzz::table()[i];
        uint8_t *storage = fuzz::storage_of(entry);
        if (!storage)
            continue;
        if (!(*fuzz::flags_byte(entry) & VAR_RETAINED))
            continue;
        const uint32_t size = qx_type_size(entry.type_code);
        for (uint32_t b = 0; b < size; ++b)
            image.at(storage + b) = file[values_at + b];
        values_at += size;
    }
}

void check_retain_info(const program_identity &program)
{
    const bytes header = header_of(program);
    FUZZ_CHECK(retain_info.size == program.retain_size);
    FUZZ_CHECK(retain_info.hash_size == program.hash.size());
    FUZZ_CHECK(retain_info.header_offset == program.hash.size() + 8);
    FUZZ_CHECK(
        std::equal(program.hash.begin(), program.hash.end(), retain_info.hash));
    FUZZ_CHECK(retain_info.header_crc ==
               fuzz::reference_crc32(header.data(), header.size()));
    FUZZ_CHECK(retain_buffer == nullptr);
    FUZZ_CHECK(retain_offset == 0);
}

void check_log(bool defaults_logged)
{
    FUZZ_CHECK(GetLogCount(0) == 0 && GetLogCount(2) == 0 &&
               GetLogCount(3) == 0);
    FUZZ_CHECK(GetLogCount(1) == (defaults_logged ? 1u : 0u));
    if (!defaults_logged)
        return;
    char text[64];
    uint32_t tick;
    int32_t sec, nsec;
    FUZZ_CHECK(GetLogMessage(1, 0, text, sizeof text, &tick, &sec, &nsec) ==
               sizeof kInvalidRetain);
    FUZZ_CHECK(std::memcmp(text, kInvalidRetain, sizeof kInvalidRetain) == 0);
}

struct file_on_disk {
    const char *name;
    bool present;
    bytes content;
};

void lay_out(file_on_disk &file, fuzz::input &in,
             const program_identity &program)
{
    const uint8_t control = in.byte();
    file.present = (control & kKindMask) != absent;
    fuzz::remove_file(file.name);
    if (!file.present)
        return;
    file.content = make_file(control, in, program);
    fuzz::write_file(file.name, file.content);
}

// The file the restore must read, or null when there is none.
const bytes *restore_source(const file_on_disk &main_file,
                            const file_on_disk &backup,
                            const program_identity &program)
{
    if (program.retain_size == 0)
        return nullptr;
    for (const file_on_disk *file : {&main_file, &backup}) {
        if (file->present && valid_for(file->content, program))
            return &file->content;
    }
    return nullptr;
}

void check_unchanged(const file_on_disk &file)
{
    bytes now;
    FUZZ_CHECK(fuzz::read_file(file.name, &now) == file.present);
    FUZZ_CHECK(!file.present || now == file.content);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::keep_paths_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_scratch_dir();
    fuzz::input in(data, size);
    const uint8_t id_control = in.byte();
    std::string id;
    if (!(id_control & 0x80)) {
        const bytes text = in.bytes(id_control & 0x3F);
        id.assign(text.begin(), text.end());
    }
    char *plc_id = (id_control & 0x80) ? nullptr : id.data();

    fuzz::reset_program();
    mark_cells(in, VAR_RETAINED);
    mark_cells(in, VAR_WATCHED | VAR_FORCED);
    const program_identity program{retained_size(), hash_of(plc_id)};

    file_on_disk main_file{"retain_buffer_file", false, {}};
    file_on_disk backup{"retain_buffer_file.bak", false, {}};
    lay_out(main_file, in, program);
    lay_out(backup, in, program);

    fuzz::program_image expected = fuzz::program_image::current();
    const bytes *source = restore_source(main_file, backup, program);
    if (source)
        restore_into(expected, *source, 8 + program.hash.size());
    const bool defaults_logged = program.retain_size != 0 && !source;

    ResetLogCount();
    retain_buffer = nullptr;
    PLC_ID = plc_id;
    __init_debug();

    FUZZ_CHECK(fuzz::program_image::current() == expected);
    check_retain_info(program);
    check_log(defaults_logged);
    check_unchanged(main_file);
    check_unchanged(backup);
    CleanupRetain();
    PLC_ID = nullptr;
    return 0;
}
