// Restoring retained values at start, and saving them from the cycle pass
// at most once per second of wall-clock time and in the final cycle.
#include "little_endian.h"
#include "retain_writer.h"
#include "runtime.h"

#include <cstdio>
#include <cstring>

uint32_t retain_offset = 0;
bool retain_file_complete = false;
bool retain_saving = false;
// Kept for the life of the loaded library, across starts.
static IEC_TIME last_save = {0, 0};
// The image of the file being saved, and the end of what the save wrote
// into its values area: a file ends after the last value written.
static uint8_t *save_image = nullptr;
static uint32_t written_end = 0;

namespace {

constexpr int32_t kNanosecondsPerSecond = 1000000000;
constexpr char kInvalidRetain[] = "RETAIN memory invalid - defaults used";

void put_u32(uint8_t *at, uint32_t value)
{
    const auto bytes = qx::little_endian(value);
    std::memcpy(at, bytes.data(), bytes.size());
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

void write_header(uint8_t *image)
{
    put_u32(image, retain_info.size);
    put_u32(image + 4, retain_info.hash_size);
    std::memcpy(image + 8, retain_info.hash, retain_info.hash_size);
    std::memset(image + retain_info.header_offset, 0, retain_info.size);
    written_end = 0;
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

// The save is built in memory during the pass and handed to the retain
// writer at its end (retain_writer.cpp): the PLC thread never waits for
// the disk.
void InValidateRetainBuffer()
{
    if (!RetainSaveNeeded())
        return;
    save_image = retain_cycle_image();
    if (!save_image)
        return;
    retain_crc = retain_info.header_crc;
    write_header(save_image);
    retain_saving = true;
}

// A value outside the values area has no place in the file: the save is
// given up.
void Retain(uint32_t offset, uint32_t count, void *source)
{
    if (!retain_saving)
        return;
    if (offset > retain_info.size || count > retain_info.size - offset) {
        retain_saving = false;
        return;
    }
    retain_crc = GenerateCRC32Sum(source, count, retain_crc);
    std::memcpy(save_image + retain_info.header_offset + offset, source, count);
    if (offset + count > written_end)
        written_end = offset + count;
}

void ValidateRetainBuffer()
{
    if (!retain_saving)
        return;
    retain_saving = false;
    const uint32_t crc_at = retain_info.header_offset + written_end;
    put_u32(save_image + crc_at, retain_crc);
    retain_hand_over(crc_at + 4);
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
    if (retain_info.size != 0)
        retain_writer_start();
}
