/*
 * Formats each event into a buffer on the caller's stack, then stamps and writes it to standard
 * error while holding one mutex. The clock is read under that mutex, so stamps are taken in the
 * order in which the lines come out.
 */
#include "service/service_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace qxhost {

namespace {

std::mutex log_mutex;

int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The calendar date from days since 1970 by the proleptic Gregorian rules
// (shared by no thread, unlike std::gmtime's result).
std::string utc_stamp(int64_t milliseconds)
{
    using namespace std::chrono;
    // floor rounds towards the past, so times before 1970 work too: -1 gives day -1 and 86399999
    // ms into it, printed as 1969-12-31T23:59:59.999Z.
    const sys_time<std::chrono::milliseconds> time{
        std::chrono::milliseconds(milliseconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(floor<std::chrono::milliseconds>(time - day));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()),
                  static_cast<int>(clock.subseconds().count()));
    return text;
}

void service_log(const char *source, const char *format, ...)
{
    // vsnprintf cuts a longer message at 1023 characters and still ends it with a null.
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::lock_guard lock(log_mutex);
    std::fprintf(stderr, "%s %s: %s\n", utc_stamp(now_ms()).c_str(), source,
                 message);
    std::fflush(stderr);
}

} // namespace qxhost
