// DATE, TOD and DT values as text. DATE and DT count seconds since
// 1970-01-01 00:00 UTC, TOD seconds since midnight; all three keep
// nanoseconds beside the seconds like TIME.
#include "values/value_families.h"

#include "clock/nanoseconds.h"
#include "quabrix.h"

#include <cstdio>
#include <limits>

namespace qxhost::text {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

struct civil_date {
    int64_t year;
    int64_t month;
    int64_t day;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t days_from_civil(civil_date date)
{
    // Years are counted from 1 March, which puts a leap day at the end; January and February
    // belong to the year before.
    const int64_t year = date.year - (date.month <= 2);
    // Division truncates toward zero, so negative years are shifted first to round down to their
    // 400-year era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // Day 0 is 1 March. With March as month 0, (153 * m + 2) / 5 gives the days before month m: 31
    // for April, 61 for May.
    const int64_t day_of_year =
        (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era has 146097 days, and the last term moves day 0 to 1970-01-01: that date gives era 4
    // and day 135080 of it, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

civil_date civil_from_days(int64_t days)
{
    // The inverse of days_from_civil(): back to days counted from 1 March of year 0, then era,
    // year, month and day in turn.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    // Takes the leap days out before dividing by 365, so the last day of a leap year doesn't spill
    // into the next. Day 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                                 day_of_era / 36524 - day_of_era / 146096) /
                                365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const int64_t month = shifted_month + (shifted_month < 10 ? 3 : -9);
    // January and February get back the year that counting from March took away.
    return {year_of_era + era * 400 + (month <= 2), month, day};
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int64_t days_in_month(int64_t year, int64_t month)
{
    constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30,
                                 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads the fields of a date or a time of day from the front of a text.
class field_reader {
public:
    // The full text is kept for error messages while the rest is consumed from the front. Both are
    // views, so the caller's text must outlive the reader.
    field_reader(std::string_view text, std::string_view rest, const char *form)
        : text_(text), rest_(rest), form_(form)
    {
    }

    // Takes up to max_digits and leaves further ones for the next call to reject. Fewer are
    // accepted, so a month may be written 3 or 03.
    int64_t number(size_t max_digits)
    {
        size_t used = 0;
        int64_t value = 0;
        while (used < rest_.size() && used < max_digits && rest_[used] >= '0' &&
               rest_[used] <= '9')
            value = value * 10 + (rest_[used++] - '0');
        if (used == 0)
            malformed();
        rest_.remove_prefix(used);
        return value;
    }

    void separator(char expected)
    {
        if (rest_.empty() || rest_[0] != expected)
            malformed();
        rest_.remove_prefix(1);
    }

    civil_date date()
    {
        civil_date date{};
        date.year = number(4);
        separator('-');
        date.month = number(2);
        separator('-');
        date.day = number(2);
        // The month is tested first, because days_in_month() relies on it.
        if (date.month < 1 || date.month > 12 || date.day < 1 ||
            date.day > days_in_month(date.year, date.month))
            fail(" is not a date of the calendar");
        return date;
    }

    // Seconds since midnight; nanoseconds from the optional fraction.
    int64_t time_of_day(int32_t *nanoseconds)
    {
        const int64_t hours = number(2);
        separator(':');
        const int64_t minutes = number(2);
        separator(':');
        const int64_t seconds = number(2);
        if (hours > 23 || minutes > 59 || seconds > 59)
            fail(" is not a time of day (00:00:00 to 23:59:59)");
        *nanoseconds = 0;
        if (!rest_.empty() && rest_[0] == '.') {
            rest_.remove_prefix(1);
            // The digits consumed tell how far to scale: ".25" reads 25 from two digits and is
            // multiplied by ten seven times, giving 250000000. A tenth digit stays in the rest,
            // where end() rejects it.
            const size_t digits_before = rest_.size();
            int64_t fraction = number(9);
            for (size_t i = digits_before - rest_.size(); i < 9; ++i)
                fraction *= 10;
            *nanoseconds = static_cast<int32_t>(fraction);
        }
        return (hours * 60 + minutes) * 60 + seconds;
    }

    // Must follow the last field; without it, trailing text would pass unnoticed.
    void end()
    {
        if (!rest_.empty())
            malformed();
    }

    [[noreturn]] void fail(const char *reason) const
    {
        throw value_error(quoted(text_) + reason);
    }

private:
    [[noreturn]] void malformed() const
    {
        throw value_error(quoted(text_) + " is not written as " + form_);
    }

    std::string_view text_;
    std::string_view rest_;
    const char *form_;
};

std::vector<uint8_t> seconds_since_1970(const field_reader &reader,
                                        int64_t seconds, int32_t nanoseconds,
                                        const char *range)
{
    // The sum arrives in 64 bits and is checked before it is narrowed to the 32-bit seconds field.
    // The reader is passed along so the error can quote the literal.
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max())
        reader.fail(range);
    return bytes_of(IEC_TIME{static_cast<int32_t>(seconds), nanoseconds});
}

std::string two_digits(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
    return text;
}

std::string date_text(int64_t days)
{
    const civil_date date = civil_from_days(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-", static_cast<int>(date.year));
    return text + two_digits(date.month) + "-" + two_digits(date.day);
}

// hh:mm:ss, and the fraction when there is one.
std::string clock_text(int64_t seconds, int64_t nanoseconds)
{
    std::string text = two_digits(seconds / 3600) + ":" +
                       two_digits(seconds / 60 % 60) + ":" +
                       two_digits(seconds % 60);
    // Whole seconds get no fraction, which also guarantees a nonzero digit for the trimming below:
    // 20000000 becomes ".020000000" and then ".02".
    if (nanoseconds == 0)
        return text;
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09d",
                  static_cast<int>(nanoseconds));
    std::string digits = fraction;
    while (digits.back() == '0')
        digits.pop_back();
    return text + digits;
}

// Days since 1970-01-01, negative before it; seconds within that day, 0 to 86399; and nanoseconds,
// 0 to 999999999.
struct day_and_time {
    int64_t days;
    int64_t seconds;
    int64_t nanoseconds;
};

day_and_time split(std::span<const uint8_t> value)
{
    const int64_t total = nanoseconds_of(value_of<IEC_TIME>(value));
    const int64_t nanos_per_day = kSecondsPerDay * kNanosPerSecond;
    int64_t days = total / nanos_per_day;
    int64_t rest = total % nanos_per_day;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest and needs one
    // day borrowed. One second before 1970 gives day 0, rest -1 s, and becomes day -1 at 23:59:59.
    if (rest < 0) {
        days -= 1;
        rest += nanos_per_day;
    }
    return {days, rest / kNanosPerSecond, rest % kNanosPerSecond};
}

// The first DATE is a day later than the first DT, because a DATE is stored as its midnight and
// that of 1901-12-13 lies before the smallest 32-bit second.
constexpr char kDateRange[] = " is outside DATE (1901-12-14 to 2038-01-19)";
constexpr char kDateTimeRange[] =
    " is outside DT (1901-12-13-20:45:52 to 2038-01-19-03:14:07)";

} // namespace

std::vector<uint8_t> parse_date(std::string_view text)
{
    field_reader reader(text, without_prefix(text, {"DATE#", "D#"}),
                        "D#yyyy-mm-dd");
    const int64_t days = days_from_civil(reader.date());
    reader.end();
    // The range is checked only after end(), so a malformed literal is reported as such rather
    // than as out of range.
    return seconds_since_1970(reader, days * kSecondsPerDay, 0, kDateRange);
}

std::vector<uint8_t> parse_time_of_day(std::string_view text)
{
    field_reader reader(text, without_prefix(text, {"TIME_OF_DAY#", "TOD#"}),
                        "TOD#hh:mm:ss");
    int32_t nanoseconds = 0;
    const int64_t seconds = reader.time_of_day(&nanoseconds);
    reader.end();
    // No range check is needed: time_of_day() returns at most 86399.
    return bytes_of(IEC_TIME{static_cast<int32_t>(seconds), nanoseconds});
}

std::vector<uint8_t> parse_date_and_time(std::string_view text)
{
    field_reader reader(text, without_prefix(text, {"DATE_AND_TIME#", "DT#"}),
                        "DT#yyyy-mm-dd-hh:mm:ss");
    const int64_t days = days_from_civil(reader.date());
    reader.separator('-');
    int32_t nanoseconds = 0;
    const int64_t seconds = reader.time_of_day(&nanoseconds);
    reader.end();
    // DT#1970-01-02-00:00:01 is day 1 and second 1, stored as 86401.
    return seconds_since_1970(reader, days * kSecondsPerDay + seconds,
                              nanoseconds, kDateTimeRange);
}

std::string format_date(std::span<const uint8_t> value)
{
    const day_and_time parts = split(value);
    // A DATE holding a time within the day is shown in the DT form, so that part stays visible.
    if (parts.seconds != 0 || parts.nanoseconds != 0)
        return format_date_and_time(value);
    return "D#" + date_text(parts.days);
}

std::string format_time_of_day(std::span<const uint8_t> value)
{
    const IEC_TIME time = value_of<IEC_TIME>(value);
    // A value that is no time of day, negative or with nanoseconds outside one second, is shown as
    // a duration instead.
    if (time.tv_sec < 0 || time.tv_nsec < 0 || time.tv_nsec >= kNanosPerSecond)
        return format_time(value);
    return "TOD#" + clock_text(time.tv_sec, time.tv_nsec);
}

std::string format_date_and_time(std::span<const uint8_t> value)
{
    const day_and_time parts = split(value);
    return "DT#" + date_text(parts.days) + "-" +
           clock_text(parts.seconds, parts.nanoseconds);
}

std::string wall_time_text(int32_t seconds, int32_t nanoseconds)
{
    // Goes through split() so that times before 1970 come out right too.
    const day_and_time parts = split(bytes_of(IEC_TIME{seconds, nanoseconds}));
    char millis[8];
    // Milliseconds are cut off, not rounded, so 999999999 ns shows .999 and never carries into the
    // seconds. Passing 0 to clock_text() keeps its own variable-length fraction out.
    std::snprintf(millis, sizeof millis, ".%03d",
                  static_cast<int>(parts.nanoseconds / 1000000));
    return date_text(parts.days) + " " + clock_text(parts.seconds, 0) + millis;
}

} // namespace qxhost::text

namespace qxhost {

std::string format_wall_time(int32_t seconds, int32_t nanoseconds)
{
    return text::wall_time_text(seconds, nanoseconds);
}

} // namespace qxhost
