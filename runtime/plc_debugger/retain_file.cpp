// The retain file: its header from the program hash, the retain size, and
// the start-up check that picks the file or its backup.
#include "little_endian.h"
#include "retain_writer.h"
#include "runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
const char rb_file[] = "retain_buffer_file";
const char rb_file_bckp[] = "retain_buffer_file.bak";
}

qx_retain_info retain_info = {0, 0, nullptr, 8, 0};
FILE *retain_buffer = nullptr;
uint32_t retain_crc = 0;
uint32_t retain_size = 0;

namespace {

// The files as this run opens them: the exported names in the folder
// that was current at start, or the plain names when it could not be read
// or the path would not fit. A save is written under the temporary name
// first and renamed into place.
constexpr size_t kRetainPathSize = 1024;
constexpr char kTemporaryName[] = "retain_buffer_file.tmp";
char retain_path[kRetainPathSize] = "retain_buffer_file";
char retain_backup[kRetainPathSize] = "retain_buffer_file.bak";
char retain_temporary[kRetainPathSize] = "retain_buffer_file.tmp";
char retain_folder[kRetainPathSize] = ".";

bool join_path(const char *folder, const char *name, char *out)
{
    const size_t length = std::strlen(folder);
    const bool ends_in_separator =
        length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\');
    const int written = std::snprintf(out, kRetainPathSize, "%s%s%s", folder,
                                      ends_in_separator ? "" : "/", name);
    return written > 0 && static_cast<size_t>(written) < kRetainPathSize;
}

// The CRC-32 of any bytes followed by their own CRC, little-endian.
constexpr uint32_t kCrcResidue = 0x2144DF1Cu;
constexpr uint32_t kCrcSize = 4;

uint32_t crc_of_u32(uint32_t value, uint32_t crc)
{
    const auto bytes = qx::little_endian(value);
    return GenerateCRC32Sum(bytes.data(), bytes.size(), crc);
}

bool read_u32(FILE *file, uint32_t *value)
{
    uint8_t bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return false;
    *value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
             uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    return true;
}

// Each pair of hexadecimal digits of PLC_ID gives one byte; an odd last
// digit is ignored and a pair that parses as nothing gives 0.
bool parse_program_hash(const char *id)
{
    const size_t length = id ? std::strlen(id) : 0;
    const uint32_t count = static_cast<uint32_t>(length / 2);
    // One byte more, so that an empty hash is still an allocation.
    auto *hash = static_cast<uint8_t *>(std::malloc(count + 1));
    if (!hash)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned int value = 0;
        std::sscanf(id + 2 * i, "%02X", &value);
        hash[i] = static_cast<uint8_t>(value);
    }
    retain_info.hash = hash;
    retain_info.hash_size = count;
    return true;
}

// The stored retain size and the file's length must fit this program too:
// all deliverables share one file name, and a shorter values area would be
// read past its end.
bool layout_matches(FILE *file)
{
    uint32_t stored_size = 0;
    if (std::fseek(file, 0, SEEK_SET) != 0 || !read_u32(file, &stored_size))
        return false;
    if (stored_size != retain_info.size)
        return false;
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long expected = static_cast<long>(retain_info.header_offset) +
                          retain_info.size + kCrcSize;
    return std::ftell(file) == expected;
}

} // namespace

void resolve_retain_paths()
{
    if (!plat_current_folder(retain_folder, sizeof retain_folder) ||
        !join_path(retain_folder, rb_file, retain_path) ||
        !join_path(retain_folder, rb_file_bckp, retain_backup) ||
        !join_path(retain_folder, kTemporaryName, retain_temporary)) {
        std::snprintf(retain_path, kRetainPathSize, "%s", rb_file);
        std::snprintf(retain_backup, kRetainPathSize, "%s", rb_file_bckp);
        std::snprintf(retain_temporary, kRetainPathSize, "%s", kTemporaryName);
        std::snprintf(retain_folder, kRetainPathSize, ".");
    }
}

const char *retain_file_path() { return retain_path; }
const char *retain_backup_path() { return retain_backup; }
const char *retain_temporary_path() { return retain_temporary; }
const char *retain_folder_path() { return retain_folder; }

void GetRetainSizeIterator(const dbgvardsc_t *entry)
{
    void *real_address = nullptr;
    uint8_t flags = 0;
    UnpackVar(entry, &real_address, &flags);
    if (flags & VAR_RETAINED)
        retain_size += qx_type_size(entry->type_code);
}

uint32_t GetRetainSize()
{
    retain_size = 0;
    for_each_typed_entry(GetRetainSizeIterator);
    return retain_size;
}

// A file of this program is this long; the saves' images too.
static size_t valid_file_size()
{
    return size_t{retain_info.header_offset} + retain_info.size + kCrcSize;
}

void InitRetain()
{
    retain_writer_stop();
    retain_images_free();
    retain_info.size = GetRetainSize();
    retain_info.hash = nullptr;
    retain_info.hash_size = 0;
    // Without its identity the program neither restores nor saves.
    if (!parse_program_hash(PLC_ID))
        retain_info.size = 0;
    retain_info.header_offset = retain_info.hash_size + 8;
    // Allocated now, so that no save allocates.
    if (retain_info.size != 0 && !retain_images_allocate(valid_file_size()))
        retain_info.size = 0;
    uint32_t crc = crc_of_u32(retain_info.size, 0);
    crc = crc_of_u32(retain_info.hash_size, crc);
    retain_info.header_crc =
        GenerateCRC32Sum(retain_info.hash, retain_info.hash_size, crc);
}

// The last save is on the disk before the hash it was made with goes.
void CleanupRetain()
{
    retain_writer_stop();
    retain_images_free();
    std::free(retain_info.hash);
    retain_info.hash = nullptr;
}

// Reads one byte past a valid file's size at most: a longer file fails
// without being read to its end, however large it is.
int CheckFileCRC(FILE *file)
{
    std::rewind(file);
    const size_t limit = valid_file_size();
    uint32_t crc = 0;
    size_t count = 0;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (++count > limit)
            return 0;
        const uint8_t byte = static_cast<uint8_t>(c);
        crc = GenerateCRC32Sum(&byte, 1, crc);
    }
    if (std::ferror(file))
        return 0;
    return crc == kCrcResidue ? 1 : 0;
}

int CheckFilehash()
{
    FILE *file = retain_buffer;
    std::rewind(file);
    uint32_t stored_hash_size = 0;
    if (std::fseek(file, 4, SEEK_SET) != 0 ||
        !read_u32(file, &stored_hash_size))
        return 0;
    if (stored_hash_size != retain_info.hash_size)
        return 0;
    for (uint32_t i = 0; i < retain_info.hash_size; ++i) {
        const int c = std::fgetc(file);
        if (c == EOF || static_cast<uint8_t>(c) != retain_info.hash[i])
            return 0;
    }
    return layout_matches(file) ? 1 : 0;
}

// Only a regular file is read, opened without blocking: a FIFO or a
// device under the name would stall the start.
int CheckRetainFile(const char *file_name)
{
    retain_buffer = plat_open_regular_file(file_name);
    if (!retain_buffer)
        return 0;
    if (CheckFileCRC(retain_buffer) == 1 && CheckFilehash() == 1)
        return 1;
    std::fclose(retain_buffer);
    retain_buffer = nullptr;
    return 0;
}

int CheckRetainBuffer()
{
    retain_buffer = nullptr;
    retain_file_complete = false;
    if (retain_info.size == 0)
        return 1;
    if (CheckRetainFile(retain_path) == 1) {
        retain_file_complete = true;
        return 1;
    }
    return CheckRetainFile(retain_backup);
}
