// The typed standard functions and the conversions, called through the
// standard_library fixture exactly as the deliverables compile them, with
// their C variadic inputs: EN/ENO, input counts, the chain rule, widths
// and signedness, NaN, rounding to single after every step, time order.
#include "plc_test.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using BOOL = uint8_t;
using uint_add = uint16_t (*)(BOOL, BOOL *, uint16_t, uint16_t, ...);
using real_op = float (*)(BOOL, BOOL *, uint16_t, float, ...);
using bool_op = BOOL (*)(BOOL, BOOL *, uint16_t, BOOL, ...);
using uint_cmp = BOOL (*)(BOOL, BOOL *, uint16_t, uint16_t, ...);
using int_cmp = BOOL (*)(BOOL, BOOL *, uint16_t, int16_t, ...);
using real_cmp = BOOL (*)(BOOL, BOOL *, uint16_t, float, ...);
using time_cmp = BOOL (*)(BOOL, BOOL *, uint16_t, IEC_TIME, ...);

// Every function of the fixture, looked up once.
struct functions {
    uint_add ADD_UINT;
    // A float after the ellipsis arrives as a double and a 16-bit value as an int, so only IN1 has
    // its declared width. The function itself has to bring further inputs back to the width of its
    // type.
    real_op ADD_REAL, MUL_REAL;
    bool_op AND;
    uint_cmp EQ_UINT, GT_UINT, GE_UINT;
    int_cmp GT_INT, LT_INT;
    real_cmp GT_REAL;
    time_cmp LE_TIME;
    int16_t (*REAL_TO_INT)(float);
    IEC_TIME (*REAL_TO_TIME)(float);
};

// SetUp fills f before each test body, and the tests call the library through f alone. A missing
// symbol throws from get, which fails the test before its body runs.
class standard_functions : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        lib = load_fixture("standard_library");
        // The list fills the struct by position, so its order must match the members of functions.
        // GT_UINT and GE_UINT have the same type, and swapping them would still compile.
        f = {get<uint_add>("ADD__UINT__UINT"),
             get<real_op>("ADD__REAL__REAL"),
             get<real_op>("MUL__REAL__REAL"),
             get<bool_op>("AND__BOOL__BOOL"),
             get<uint_cmp>("EQ__BOOL__UINT"),
             get<uint_cmp>("GT__BOOL__UINT"),
             get<uint_cmp>("GE__BOOL__UINT"),
             get<int_cmp>("GT__BOOL__INT"),
             get<int_cmp>("LT__BOOL__INT"),
             get<real_cmp>("GT__BOOL__REAL"),
             get<time_cmp>("LE_TIME"),
             get<int16_t (*)(float)>("REAL_TO_INT"),
             get<IEC_TIME (*)(float)>("REAL_TO_TIME")};
    }
    template <class F> F get(const std::string &name)
    {
        // F is itself a function pointer type, so the symbol is a variable that holds the pointer,
        // and it is read once here.
        F *exposed = lib->symbol<F>(("expose_" + name).c_str());
        if (!exposed)
            throw std::runtime_error("fixture lacks " + name);
        return *exposed;
    }

    // The pointers in f lead into this library, so they may be called only while lib is held.
    std::unique_ptr<qxtest::plc> lib;
    functions f{};
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Far more inputs than are passed: a function that reads past the point
// where its result is decided would read beyond the list.
constexpr uint16_t kUnreached = 60000;

// Each row wraps its own call because the number and type of inputs differ from row to row. The
// result must equal expected exactly, so a true value other than 1 fails.
struct boolean_case {
    const char *what;
    std::function<BOOL(const functions &)> call;
    BOOL expected;
};

TEST_F(standard_functions, comparisons_follow_the_chain_rule)
{
    // The chain rule joins neighbouring pairs: 5, 4, 3 holds because 5 > 4 and 4 > 3. With a count
    // of 1 or 0 there is no pair, so the result is 1. As doubles, 0.1f is greater than 0.1;
    // rounded to single they are equal, so that row expects 0.
    const boolean_case cases[] = {
        {"GT 5 5", [](auto &f) { return f.GT_UINT(1, nullptr, 2, 5, 5); }, 0},
        {"GE 5 5", [](auto &f) { return f.GE_UINT(1, nullptr, 2, 5, 5); }, 1},
        {"GT 5 4 3", [](auto &f) { return f.GT_UINT(1, nullptr, 3, 5, 4, 3); },
         1},
        {"GT 5 3 4 fails at 3 > 4",
         [](auto &f) { return f.GT_UINT(1, nullptr, 3, 5, 3, 4); }, 0},
        {"GT stops at the first failing pair",
         [](auto &f) { return f.GT_UINT(1, nullptr, kUnreached, 5, 6); }, 0},
        {"count 1 holds", [](auto &f) { return f.GT_UINT(1, nullptr, 1, 0); },
         1},
        {"count 0 holds", [](auto &f) { return f.LT_INT(1, nullptr, 0, 7); },
         1},
        {"UINT 65535 > 1",
         [](auto &f) { return f.GT_UINT(1, nullptr, 2, 65535, 1); }, 1},
        {"INT -1 > 1", [](auto &f) { return f.GT_INT(1, nullptr, 2, -1, 1); },
         0},
        {"INT -1 < 1", [](auto &f) { return f.LT_INT(1, nullptr, 2, -1, 1); },
         1},
        {"INT further input 0xFFFF is -1",
         [](auto &f) { return f.GT_INT(1, nullptr, 2, 0, 0xFFFF); }, 1},
        {"EQ counts the low 16 bits",
         [](auto &f) { return f.EQ_UINT(1, nullptr, 2, 5, 0x10005); }, 1},
        {"EQ of three, one differs",
         [](auto &f) { return f.EQ_UINT(1, nullptr, 3, 5, 5, 6); }, 0},
        {"REAL NaN first",
         [](auto &f) { return f.GT_REAL(1, nullptr, 2, kNaN, 1.0); }, 0},
        {"REAL NaN second",
         [](auto &f) { return f.GT_REAL(1, nullptr, 2, 2.0f, double(kNaN)); },
         0},
        {"REAL NaN in the last pair",
         [](auto &f) {
             // The first pair, 3 > 2, holds, so the result rests on 2 > NaN, which is false.
             return f.GT_REAL(1, nullptr, 3, 3.0f, 2.0, double(kNaN));
         },
         0},
        {"REAL compares in single",
         [](auto &f) { return f.GT_REAL(1, nullptr, 2, 0.1f, 0.1); }, 0},
        {"REAL 1.2000002 > 1.2",
         [](auto &f) {
             // These two are neighbouring single values, so a comparison with any tolerance would
             // miss the difference.
             return f.GT_REAL(1, nullptr, 2, 1.2000002f, double(1.2f));
         },
         1},
    };
    for (const boolean_case &c : cases)
        EXPECT_EQ(c.call(f), c.expected) << c.what;
}

// Stores both parts as given, with no carry into the seconds, which the row that is not normalised
// depends on.
IEC_TIME t(int32_t seconds, int32_t nanoseconds)
{
    return {seconds, nanoseconds};
}

TEST_F(standard_functions, time_order_compares_stored_values)
{
    const boolean_case cases[] = {
        {"1 s 999999999 ns <= 2 s",
         [](auto &f) {
             return f.LE_TIME(1, nullptr, 2, t(1, 999999999), t(2, 0));
         },
         1},
        {"2 s 5 ns <= 2 s 4 ns",
         [](auto &f) { return f.LE_TIME(1, nullptr, 2, t(2, 5), t(2, 4)); }, 0},
        {"equal times",
         [](auto &f) { return f.LE_TIME(1, nullptr, 2, t(7, 3), t(7, 3)); }, 1},
        {"not normalised: seconds decide",
         [](auto &f) {
             // As a duration the first time is 2.5 s, more than 2 s. The expected 1 comes from
             // comparing the stored seconds, 1 against 2, before any nanoseconds.
             return f.LE_TIME(1, nullptr, 2, t(1, 1500000000), t(2, 0));
         },
         1},
        {"seconds wrap around",
         [](auto &f) {
             // INT32_MIN is INT32_MAX plus one in 32-bit arithmetic, so it counts as one second
             // later. A plain signed comparison would give 0.
             return f.LE_TIME(1, nullptr, 2, t(INT32_MAX, 0), t(INT32_MIN, 0));
         },
         1},
        {"three in order",
         [](auto &f) {
             return f.LE_TIME(1, nullptr, 3, t(1, 0), t(1, 0), t(1, 1));
         },
         1},
        {"three, last pair out of order",
         [](auto &f) {
             // The last time is still later than the first, so comparing each input with IN1 would
             // give 1. Only the neighbours 2 s and 1 s 9 ns show the break.
             return f.LE_TIME(1, nullptr, 3, t(1, 0), t(2, 0), t(1, 9));
         },
         0},
    };
    for (const boolean_case &c : cases)
        EXPECT_EQ(c.call(f), c.expected) << c.what;
}

TEST_F(standard_functions, and_is_exactly_0_or_1_and_stops_at_false)
{
    EXPECT_EQ(f.AND(1, nullptr, 3, 1, 0, 1), 0);
    // Two inputs are passed but 60000 announced, so the zero in second place has to end the
    // reading.
    EXPECT_EQ(f.AND(1, nullptr, kUnreached, 1, 0), 0) << "reads past FALSE";
    // The low byte of 0x100 is zero, so a further input must be tested as a whole int and not cut
    // down to a BOOL first.
    EXPECT_EQ(f.AND(1, nullptr, 2, 2, 0x100), 1) << "any non-zero is TRUE";
    EXPECT_EQ(f.AND(1, nullptr, 3, 1, 1, -1), 1);
    EXPECT_EQ(f.AND(1, nullptr, 1, 2), 2) << "IN1 alone is returned as is";
    EXPECT_EQ(f.AND(1, nullptr, 2, 0, 1), 0);
}

TEST_F(standard_functions, uint_addition_wraps_at_16_bits)
{
    EXPECT_EQ(f.ADD_UINT(1, nullptr, 2, 65535, 1), 0);
    EXPECT_EQ(f.ADD_UINT(1, nullptr, 3, 65535, 1, 1), 1);
    // Only the low 16 bits count: 1 + 0x10005 is 0x10006, which leaves 6.
    EXPECT_EQ(f.ADD_UINT(1, nullptr, 2, 1, 0x10005), 6);
    EXPECT_EQ(f.ADD_UINT(1, nullptr, 1, 41), 41);
    EXPECT_EQ(f.ADD_UINT(1, nullptr, 0, 41), 41);
}

// Comparing bit patterns shows an error in the last place and tells 0.0 from -0.0, which compare
// equal as floats.
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

TEST_F(standard_functions, real_results_round_to_single_after_every_step)
{
    const float big = 16777216.0f; // 2^24
    // 2^24 + 1 has no single value and rounds back to 2^24, so taking 2^24 away leaves 0. A sum
    // kept in double would give 1.
    EXPECT_EQ(bits(f.ADD_REAL(1, nullptr, 3, big, 1.0, double(-big))),
              bits(0.0f));
    // (1 + 2^-12)^3: rounded after each product it is 1 + 2^-11 + 2^-12 +
    // 2^-23; rounded once at the end it would be 1 + 2^-11 + 2^-12 + 2^-22.
    const float a = 1.0f + 0x1p-12f;
    EXPECT_EQ(bits(f.MUL_REAL(1, nullptr, 3, a, double(a), double(a))),
              bits(1.0f + 0x1p-11f + 0x1p-12f + 0x1p-23f));
    EXPECT_EQ(bits(f.MUL_REAL(1, nullptr, 2, 1023.0f, double(0.122f))),
              bits(124.806f));
    // Each call takes the rounded sum of the one before, so the error builds up: seven steps end
    // one single value above 0.7f.
    float period = 0.0f;
    for (int step = 0; step < 7; ++step)
        period = f.ADD_REAL(1, nullptr, 2, period, double(0.1f));
    EXPECT_EQ(bits(period), bits(0.70000005f));
    EXPECT_EQ(bits(f.ADD_REAL(1, nullptr, 1, 2.5f)), bits(2.5f));
}

TEST_F(standard_functions, en_false_reads_nothing_and_gives_zero)
{
    // ENO starts at the opposite of the expected value in each check, so a function that never
    // writes it is caught.
    BOOL eno = 1;
    EXPECT_EQ(f.GT_UINT(0, &eno, kUnreached, 5), 0);
    EXPECT_EQ(eno, 0);
    eno = 1;
    EXPECT_EQ(bits(f.ADD_REAL(0, &eno, kUnreached, 3.0f)), bits(0.0f));
    EXPECT_EQ(eno, 0);
    EXPECT_EQ(f.ADD_UINT(0, nullptr, kUnreached, 9), 0) << "null ENO";
    EXPECT_EQ(f.LE_TIME(0, nullptr, kUnreached, t(0, 0)), 0);

    eno = 0;
    EXPECT_EQ(f.AND(1, &eno, 2, 1, 1), 1);
    EXPECT_EQ(eno, 1);
    eno = 0;
    EXPECT_EQ(f.GT_UINT(1, &eno, 2, 1, 2), 0) << "ENO is TRUE, result FALSE";
    EXPECT_EQ(eno, 1);
}

TEST_F(standard_functions, real_to_int_rounds_half_to_even)
{
    // 40000 does not fit an INT and keeps its low 16 bits: 40000 - 65536 = -25536. Values beyond
    // 64-bit integers, infinities and NaN give 0. For 0.49999997f, adding 0.5 in single and
    // cutting off would give 1.
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {2.5f, 2},          {3.5f, 4},       {-2.5f, -2},      {-3.5f, -4},
        {-0.5f, 0},         {0.5f, 0},       {1.5f, 2},        {30.5f, 30},
        {91.5f, 92},        {124.806f, 125}, {0.49999997f, 0}, {-1.4f, -1},
        {40000.0f, -25536}, {65536.0f, 0},   {1e19f, 0},       {-1e19f, 0},
        {kNaN, 0},          {kInf, 0},       {-kInf, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.REAL_TO_INT(c.in), c.out) << c.in;
}

// Exact fractions, and saturation where the seconds do not fit.
TEST_F(standard_functions, real_to_time_is_exact_and_saturates)
{
    // The fraction is cut toward zero: 0.3f is 0.30000001192..., so 300000011 ns and not
    // 300000012. Both parts carry the sign of a negative input. 2147483520 is the largest single
    // value below 2^31; 2^31 itself already saturates.
    const struct {
        float in;
        IEC_TIME out;
    } cases[] = {
        {0.1f, {0, 100000001}},
        {0.3f, {0, 300000011}},
        {0.5f, {0, 500000000}},
        {1.1000001f, {1, 100000143}},
        {2.5f, {2, 500000000}},
        {-0.1f, {0, -100000001}},
        {1e-45f, {0, 0}},
        {2147483520.0f, {2147483520, 0}},
        {-2147483648.0f, {INT32_MIN, 0}},
        {2147483648.0f, {INT32_MAX, 999999999}},
        {3e9f, {INT32_MAX, 999999999}},
        {kInf, {INT32_MAX, 999999999}},
        {-3e9f, {INT32_MIN, -999999999}},
        {-kInf, {INT32_MIN, -999999999}},
        {kNaN, {0, 0}},
        {-kNaN, {0, 0}},
    };
    for (const auto &c : cases) {
        const IEC_TIME out = f.REAL_TO_TIME(c.in);
        EXPECT_EQ(out.tv_sec, c.out.tv_sec) << c.in;
        EXPECT_EQ(out.tv_nsec, c.out.tv_nsec) << c.in;
    }
}

} // namespace
