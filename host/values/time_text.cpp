// TIME values as text: T#1h2m3s450ms. A value is held as seconds and
// nanoseconds of the same sign, the way the program's time arithmetic
// leaves it.
#include "values/value_families.h"

#include "clock/nanoseconds.h"
#include "quabrix.h"

#include <array>
#include <cctype>
#include <limits>
#include <numeric>

namespace qxhost::text {

namespace {

struct time_unit {
    std::string_view name;
    int64_t nanoseconds;
};

// Largest first; two-letter names before the one-letter names they start
// with.
constexpr std::array<time_unit, 7> kUnits = {{
    {"d", 86400 * kNanosPerSecond},
    {"h", 3600 * kNanosPerSecond},
    {"ms", kNanosPerMillisecond},
    {"m", 60 * kNanosPerSecond},
    {"s", kNanosPerSecond},
    {"us", 1000},
    {"ns", 1},
}};
// Display order: d h m s ms us ns.
constexpr std::array<size_t, 7> kLargestFirst = {0, 1, 3, 4, 2, 5, 6};

// Reads one literal from left to right. The last unit and the fraction flag carry over from one
// component to the next, so an object is good for a single call of nanoseconds().
class time_literal {
public:
    explicit time_literal(std::string_view text) : text_(text) {}

    int64_t nanoseconds()
    {
        std::string_view rest = without_prefix(text_, {"TIME#", "T#"});
        // The sign stands once, before the first number, and applies to the whole sum: T#-1s500ms
        // is minus 1.5 seconds.
        const bool negative = !rest.empty() && rest[0] == '-';
        if (!rest.empty() && (rest[0] == '-' || rest[0] == '+'))
            rest.remove_prefix(1);
        if (rest.empty())
            fail(" has no duration (like T#1s300ms)");
        int64_t total = 0;
        while (!rest.empty())
            add(&total, component(&rest));
        return negative ? -total : total;
    }

private:
    [[noreturn]] void fail(const char *reason) const
    {
        throw value_error(quoted(text_) + reason);
    }

    void add(int64_t *total, int64_t part) const
    {
        if (__builtin_add_overflow(*total, part, total))
            fail(" is outside the range of TIME");
    }

    // One number with its unit, and the '_' that may follow it.
    int64_t component(std::string_view *rest)
    {
        // Tested when a further component begins, so a fraction in the final one passes: T#1h1.5m
        // is accepted, T#1.5h30m fails at the 30.
        if (fraction_seen_)
            fail(": only the last unit may have a fraction");
        const std::string whole = digits(rest);
        std::string fraction;
        if (!rest->empty() && (*rest)[0] == '.') {
            rest->remove_prefix(1);
            fraction = digits(rest);
            fraction_seen_ = true;
        }
        const int64_t unit = unit_of(rest);
        // The underscore is dropped only when more text follows. A trailing one stays in rest, and
        // the next call of digits() rejects it.
        if (rest->size() > 1 && (*rest)[0] == '_')
            rest->remove_prefix(1);
        return scaled(whole, unit) + fraction_of(fraction, unit);
    }

    // Takes digits off the front of rest and returns them without underscores. An underscore
    // counts only between two digits, so 1_000 gives 1000, while 1__0 stops after the 1. At least
    // one digit is required, also after a decimal point.
    std::string digits(std::string_view *rest) const
    {
        std::string found;
        while (!rest->empty() &&
               (std::isdigit(static_cast<unsigned char>((*rest)[0])) ||
                ((*rest)[0] == '_' && !found.empty() && rest->size() > 1 &&
                 std::isdigit(static_cast<unsigned char>((*rest)[1]))))) {
            if ((*rest)[0] != '_')
                found.push_back((*rest)[0]);
            rest->remove_prefix(1);
        }
        if (found.empty())
            fail(" is not a TIME literal (like T#1s300ms)");
        return found;
    }

    int64_t unit_of(std::string_view *rest)
    {
        // The first match wins, so ms has to be tried before m, or 300ms would be read as 300
        // minutes followed by a stray s.
        for (size_t rank = 0; rank < kUnits.size(); ++rank) {
            const time_unit &unit = kUnits[rank];
            if (!equal_ignoring_case(rest->substr(0, unit.name.size()),
                                     unit.name))
                continue;
            // Each unit must be strictly smaller than the one before, which rules out both a wrong
            // order and a repeat such as T#1h1h.
            if (unit.nanoseconds >= last_unit_)
                fail(": units go from the largest to the smallest, once each");
            last_unit_ = unit.nanoseconds;
            rest->remove_prefix(unit.name.size());
            return unit.nanoseconds;
        }
        fail(" lacks a unit (d, h, m, s, ms, us or ns)");
    }

    // Checks every digit as well as the final multiplication, so a long run of digits is reported
    // instead of wrapping round.
    int64_t scaled(const std::string &whole, int64_t unit) const
    {
        int64_t value = 0;
        for (char c : whole) {
            if (__builtin_mul_overflow(value, 10, &value) ||
                __builtin_add_overflow(value, c - '0', &value))
                fail(" is outside the range of TIME");
        }
        if (__builtin_mul_overflow(value, unit, &value))
            fail(" is outside the range of TIME");
        return value;
    }

    // unit * 0.fraction, which must come out in whole nanoseconds.
    int64_t fraction_of(std::string fraction, int64_t unit) const
    {
        // Trailing zeros add nothing, so they are removed before the digits are counted: .500
        // becomes 5 over a power of 10.
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (fraction.empty())
            return 0;
        // With at most 14 digits, both the numerator and the power of ten fit in 64 bits.
        if (fraction.size() > 14)
            fail(" is finer than a nanosecond");
        int64_t power = 1;
        for (size_t i = 0; i < fraction.size(); ++i)
            power *= 10;
        const int64_t numerator = std::stoll(fraction);
        // Cancelling the common factor first keeps the arithmetic in integers. For 0.25m the unit
        // is 60000000000 and the power 100, so common is 100 and the result 600000000 * 25, or 15
        // seconds. For 0.5ns common is 1, and 5 is not divisible by 10, so the text is refused.
        const int64_t common = std::gcd(unit, power);
        if (numerator % (power / common) != 0)
            fail(" is finer than a nanosecond");
        return unit / common * (numerator / (power / common));
    }

    std::string_view text_;
    // Starts above every unit, so the first component may use whichever it likes.
    int64_t last_unit_ = std::numeric_limits<int64_t>::max();
    bool fraction_seen_ = false;
};

} // namespace

std::vector<uint8_t> parse_time(std::string_view text)
{
    const int64_t total = time_literal(text).nanoseconds();
    const int64_t seconds = total / kNanosPerSecond;
    // The seconds must fit 32 bits, a tighter limit than the 64-bit nanosecond total.
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max())
        throw value_error(quoted(text) +
                          " is outside the range of TIME (about 68 years)");
    return bytes_of(iec_time_of(total));
}

std::string format_time(std::span<const uint8_t> value)
{
    const int64_t total = nanoseconds_of(value_of<IEC_TIME>(value));
    // The loop below skips units that do not occur, so zero would come out as a bare T#.
    if (total == 0)
        return "T#0s";
    std::string text = total < 0 ? "T#-" : "T#";
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest int64_t, which
    // has no positive counterpart.
    uint64_t rest = total < 0 ? uint64_t{0} - static_cast<uint64_t>(total)
                              : static_cast<uint64_t>(total);
    // Each unit takes its whole count and leaves the remainder to the smaller ones: 3723450
    // milliseconds gives 1h, 2m, 3s and 450ms.
    for (const size_t rank : kLargestFirst) {
        const auto unit = static_cast<uint64_t>(kUnits[rank].nanoseconds);
        if (rest < unit)
            continue;
        text += std::to_string(rest / unit);
        text += kUnits[rank].name;
        rest %= unit;
    }
    return text;
}

} // namespace qxhost::text
