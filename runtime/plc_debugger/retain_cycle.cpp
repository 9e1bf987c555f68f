// Restoring retained values at start, and saving them from the cycle pass
// at most once per second of wall-clock time and in the final cycle.
#include "little_endian.h"
#include "runtime.h"

#include <cstdio>

uint32_t retain_offset = 0;
bool retain_file_complete = false;
// Kept for the life of the loaded library, across starts.
static IEC_TIME last_save = {0, 0};
// Where the file being written stands, and its end: values come in order,
// and a seek on a stream being written costs system calls even when it does
// not move.
static long write_position = 0;
static long written_end = 0;

namespace {

constexpr int32_t kNanosecondsPerSecond = 1000000000;
constexpr char kInvalidRetain[] = "RETAIN memory invalid - defaults used";

void write_u32(FILE *file, uint32_t value)
{
    const auto bytes = qx::little_endian(value);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

// now - then as seconds, normalised one step each way.
double seconds_between(const IEC_TIME &now, const IEC_TIME &then)
{
    int32_t sec = now.tv_sec - then.tv_sec;
    int32_t nsec = now.tv_nsec - then.tv_nsec;
    if (nsec < -kNanosecondsPerSecond || (sec > 0 && nsec < 0)) {
        sec -= 1;
        nsec += kNanosecondsPerSecond;
    }
    if (nsec > kNanosecondsPerSecond || (sec < 0 && nsec > 0)) {
        sec += 1;
        nsec -= kNanosecondsPerSecond;
    }
    return sec + nsec * 1e-9;
}

void write_header(FILE *file)
{
    write_u32(file, retain_info.size);
    write_u32(file, retain_info.hash_size);
    std::fwrite(retain_info.hash, 1, retain_info.hash_size, file);
    write_position = static_cast<long>(retain_info.header_offset);
    written_end = write_position;
}

void seek_for_write(long position)
{
    if (position != write_position)
        std::fseek(retain_buffer, position, SEEK_SET);
    write_position = position;
}

} // namespace

int RetainSaveNeeded()
{
    if (retain_info.size == 0)
        return 0;
    IEC_TIME now;
    PLC_GetTime(&now);
    if (seconds_between(now, last_save) > 1.0 || ForceSaveRetainReq()) {
        last_save = now;
        return 1;
    }
    return 0;
}

void InValidateRetainBuffer()
{
    if (!RetainSaveNeeded())
        return;
    // The last complete file becomes the backup before the new one is
    // written, so an interrupted save leaves it to restore from. A file cut
    // short by a crash is overwritten instead: moved, it would replace the
    // only complete save, the backup the start restored from.
    if (retain_file_complete)
        plat_replace_file(retain_file_path(), retain_backup_path());
    retain_file_complete = false;
    retain_crc = retain_info.header_crc;
    retain_buffer = std::fopen(retain_file_path(), "wb+");
    if (!retain_buffer) {
        std::fprintf(stderr, "Failed to create retain file : %s\n", rb_file);
        return;
    }
    write_header(retain_buffer);
}

void Retain(uint32_t offset, uint32_t count, void *source)
{
    if (!retain_buffer)
        return;
    retain_crc = GenerateCRC32Sum(source, count, retain_crc);
    seek_for_write(static_cast<long>(retain_info.header_offset + offset));
    std::fwrite(source, 1, count, retain_buffer);
    write_position += static_cast<long>(count);
    if (write_position > written_end)
        written_end = write_position;
}

void ValidateRetainBuffer()
{
    if (!retain_buffer)
        return;
    if (write_position != written_end)
        std::fseek(retain_buffer, 0, SEEK_END);
    write_u32(retain_buffer, retain_crc);
    std::fflush(retain_buffer);
    std::fclose(retain_buffer);
    retain_buffer = nullptr;
    retain_file_complete = true;
}

void Remind(uint32_t offset, uint32_t count, void *destination)
{
    std::fseek(retain_buffer,
               static_cast<long>(retain_info.header_offset + offset), SEEK_SET);
    std::fread(destination, 1, count, retain_buffer);
}

void RemindIterator(const dbgvardsc_t *entry)
{
    void *real_address = nullptr;
    uint8_t flags = 0;
    UnpackVar(entry, &real_address, &flags);
    if (!(flags & VAR_RETAINED))
        return;
    const uint32_t size = qx_type_size(entry->type_code);
    Remind(retain_offset, size, real_address);
    retain_offset += size;
}

void restore_retained_variables()
{
    resolve_retain_paths();
    InitRetain();
    if (CheckRetainBuffer() == 1) {
        retain_offset = 0;
        if (retain_buffer) {
            for_each_typed_entry(RemindIterator);
            std::fclose(retain_buffer);
            retain_buffer = nullptr;
        }
    } else {
        LogMessage(1, kInvalidRetain, sizeof kInvalidRetain);
    }
    retain_offset = 0;
}
