#include "debug/log_reader.h"

#include "values/value_text.h"

#include <algorithm>

namespace qxhost {

namespace {

// More records than this cannot be in a ring at once (each takes at least
// its header).
constexpr uint32_t kMostRecordsKept = QX_LOG_RING_SIZE / QX_LOG_HEADER_SIZE;

// The message as one line: the runtime's terminating zero bytes dropped,
// other characters that do not print shown as '?'.
std::string printable(const char *message, uint32_t size)
{
    while (size > 0 && message[size - 1] == '\0')
        --size;
    std::string text(message, size);
    for (char &c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return text;
}

log_record lost_records(uint8_t level, uint32_t first, uint32_t count)
{
    log_record gap;
    gap.level = level;
    gap.index = first;
    gap.lost = count;
    return gap;
}

} // namespace

log_reader::log_reader(const exports &api)
    : api_(api), buffer_(QX_LOG_MAX_MESSAGE)
{
}

std::vector<log_record> log_reader::poll()
{
    std::vector<log_record> records;
    for (uint8_t level = 0; level < QX_LOG_LEVELS; ++level)
        poll_level(level, &records);
    return records;
}

void log_reader::poll_level(uint8_t level, std::vector<log_record> *records)
{
    const uint32_t count = api_.GetLogCount(level);
    uint32_t &next = next_[level];
    if (count < next)
        next = 0;
    if (count - next > kMostRecordsKept) {
        records->push_back(
            lost_records(level, next, count - next - kMostRecordsKept));
        next = count - kMostRecordsKept;
    }
    uint32_t first_lost = next;
    for (; next < count; ++next) {
        log_record record;
        const uint32_t size = api_.GetLogMessage(
            level, next, buffer_.data(), static_cast<uint32_t>(buffer_.size()),
            &record.tick, &record.seconds, &record.nanoseconds);
        if (size == 0)
            continue;
        if (first_lost < next)
            records->push_back(
                lost_records(level, first_lost, next - first_lost));
        record.level = level;
        record.index = next;
        record.text =
            printable(buffer_.data(),
                      std::min(size, static_cast<uint32_t>(buffer_.size())));
        records->push_back(std::move(record));
        first_lost = next + 1;
    }
    // Records at the new end that cannot be read yet are still being
    // written: look again next time.
    next = first_lost;
}

std::string log_line(const log_record &record)
{
    const std::string where = "log " + std::to_string(record.level) + " #" +
                              std::to_string(record.index);
    if (record.lost)
        return where + ": " + std::to_string(record.lost) +
               (record.lost == 1 ? " record" : " records") +
               " not read (overwritten or empty)";
    return where + " tick " + std::to_string(record.tick) + " " +
           format_wall_time(record.seconds, record.nanoseconds) + " " +
           record.text;
}

} // namespace qxhost
