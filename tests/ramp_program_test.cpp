// ORVANTA2: the UINT ramp and its presets by press length, the two lamps,
// the sweeping blinker period and its conversion to a TIME, and forced
// cells in the operations with enable. Every cycle is stamped 20 ms after
// the last; the first cycle is cycle 1.
#include "plc_test.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

using seconds_and_nanos = std::pair<int32_t, int32_t>;

// Periods are compared by bit pattern, so a NaN matches itself, which == would deny, and a sum
// that is off by one unit in the last place still fails.
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// The tests think in cycle numbers: `done` holds the number of the cycle that ran last, and the
// cell helpers read what that cycle left. Cycles must therefore run through next_cycle(); a direct
// p->cycle() would shift the expected cycles against the 20 ms stamps. SetUp runs before each
// test, so counting starts anew with a freshly loaded program.
class ramp_program : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        p = load("orvanta2");
        p->start_manual();
    }

    void next_cycle()
    {
        p->cycle();
        ++done;
    }
    // Runs cycles until `last` of them have run in all.
    void run_to(int last)
    {
        // No cycle runs when `last` has already been reached, so callers give rising numbers.
        while (done < last)
            next_cycle();
    }
    // BUTTON TRUE in cycles first..last and FALSE in the one after; runs
    // through that release cycle.
    void press(int first, int last)
    {
        // `first` must be greater than `done`, or the press would begin late and be shorter than
        // asked. press(100, 150) forces TRUE just before cycle 100 and FALSE just before cycle
        // 151, and returns with `done` at 151.
        run_to(first - 1);
        p->force_bool("BUTTON", true);
        run_to(last);
        p->force_bool("BUTTON", false);
        next_cycle();
    }
    // T has to be spelled out where the literal's type differs from the cell's: 1234 alone would
    // be deduced as int, while ADD_OUT is read as a uint16_t.
    template <class T> void force(const std::string &name, T value)
    {
        p->force(name, value);
    }
    bool is(const char *name) const { return p->get_bool(name); }
    uint16_t level() const { return p->get<uint16_t>("LEVEL"); }
    uint32_t period_bits() const { return bits(p->get<float>("SWEEP_PERIOD")); }
    // A pair brings the == that EXPECT_EQ needs and compares both parts at once. In a negative
    // time both parts are negative: -1.25 s is {-1, -250000000}.
    seconds_and_nanos time_of(const char *name) const
    {
        const IEC_TIME t = p->get<IEC_TIME>(name);
        return {t.tv_sec, t.tv_nsec};
    }
    // TRUE for cycles 4, 9, 14 and so on, which are 100 ms apart.
    static bool fast_pulse_cycle(int cycle) { return cycle % 5 == 4; }

    std::unique_ptr<qxtest::plc> p;
    int done = 0;
};

TEST_F(ramp_program, level_grows_by_100_every_fifth_cycle_and_wraps)
{
    // The pulses in cycles 4, 9, ..., 819 make 164 steps, and 164 * 100 = 16400 is the first
    // multiple of 100 above 16384. One cycle earlier 163 steps have given 16300.
    for (int c = 1; c <= 819; ++c) {
        next_cycle();
        ASSERT_EQ(is("FAST_PULSE"), fast_pulse_cycle(c)) << "cycle " << c;
        ASSERT_EQ(is("ADD_ENO"), fast_pulse_cycle(c)) << "cycle " << c;
        if (c == 4) {
            EXPECT_EQ(level(), 100);
        }
        if (c == 9) {
            EXPECT_EQ(level(), 200);
        }
        if (c == 818) {
            EXPECT_EQ(level(), 16300);
            EXPECT_FALSE(is("ABOVE_LOW"));
        }
    }
    EXPECT_EQ(level(), 16400);
    EXPECT_EQ(p->get<uint16_t>("LEVEL_COPY"), 16400);
    EXPECT_TRUE(is("ABOVE_LOW"));

    run_to(820);
    // Written after cycle 820, the value meets no pulse until cycle 824. There 65500 + 100 = 65600
    // wraps at 65536 to 64, which also takes LEVEL out of the high range.
    p->put<uint16_t>("LEVEL", 65500);
    run_to(823);
    EXPECT_EQ(level(), 65500);
    EXPECT_TRUE(is("ABOVE_HIGH"));
    next_cycle();
    EXPECT_EQ(p->get<uint16_t>("ADD_OUT"), 64);
    EXPECT_EQ(level(), 64);
    EXPECT_EQ(p->get<uint16_t>("LEVEL_COPY"), 64);
    EXPECT_FALSE(is("ABOVE_HIGH"));
}

// A press: BUTTON TRUE from cycle 100 to last_down, FALSE from the cycle
// after it on.
struct press_case {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    int last_down;
    // Compared as text with the names of the three press cells; the one that matches must be TRUE
    // in the release cycle and in no other cycle of the loop.
    const char *press;
    uint16_t preset;
    int held_1s_from; // 0: never
    int held_3s_from;
};

// Hold times count from cycle 100: a last_down of 149 is 49 * 20 = 980 ms, 150 is exactly 1 s, 249
// is 2980 ms and 250 is exactly 3 s. A hold of exactly the limit thus belongs to the longer press.
const press_case presses[] = {
    {"just_under_1s", 149, "SHORT_PRESS", 0, 0, 0},
    {"1s", 150, "MEDIUM_PRESS", 16384, 150, 0},
    {"just_under_3s", 249, "MEDIUM_PRESS", 16384, 150, 0},
    {"3s", 250, "LONG_PRESS", 49152, 150, 250},
};

class ramp_press_length : public ramp_program,
                          public ::testing::WithParamInterface<press_case> {};

TEST_P(ramp_press_length, release_presets_the_level_by_how_long_it_was_held)
{
    const press_case &k = GetParam();
    const int release = k.last_down + 1;
    // The first cycle stays outside the loop because it reports a SHORT_PRESS without any button,
    // which the loop's check of the press cells would reject.
    next_cycle();
    for (int c = 2; c <= release + 1; ++c) {
        p->force_bool("BUTTON", c >= 100 && c <= k.last_down);
        const uint16_t level_before = level();
        next_cycle();
        for (const char *press : {"SHORT_PRESS", "MEDIUM_PRESS", "LONG_PRESS"})
            ASSERT_EQ(is(press), c == release && std::string(press) == k.press)
                << press << " in cycle " << c;
        // The zero has to be tested first: c >= 0 holds in every cycle, so without that test a
        // press too short for HELD_1S would be expected to show it.
        ASSERT_EQ(is("HELD_1S"),
                  k.held_1s_from && c >= k.held_1s_from && c <= k.last_down)
            << "cycle " << c;
        ASSERT_EQ(is("HELD_3S"),
                  k.held_3s_from && c >= k.held_3s_from && c <= k.last_down)
            << "cycle " << c;
        // No ramp step falls in the release cycle or the one after it, so
        // the copy shows the preset one cycle late.
        if (c == release) {
            // Makes sure the preset is a visible change. The ramp stands at 3000 before a release
            // in cycle 150 or 151 and at 5000 before one in cycle 250 or 251.
            EXPECT_NE(level_before, k.preset);
            EXPECT_EQ(level(), k.preset);
            EXPECT_EQ(p->get<uint16_t>("LEVEL_COPY"), level_before);
        }
        if (c == release + 1) {
            EXPECT_EQ(p->get<uint16_t>("LEVEL_COPY"), k.preset);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ramp_program, ramp_press_length,
                         ::testing::ValuesIn(presses),
                         [](const auto &info) { return info.param.name; });

TEST_F(ramp_program, ranges_are_above_16384_and_from_49152)
{
    struct range_case {
        uint16_t level;
        bool above_low;
        bool above_high;
    };
    const range_case ranges[] = {{16384, false, false}, {16385, true, false},
                                 {49151, true, false},  {49152, true, true},
                                 {65535, true, true},   {0, false, false}};
    run_to(14); // BLINK is TRUE from cycle 14 to 28
    for (const range_case &r : ranges) {
        // A pulse would add 100 to the value under test, turning 16384 into 16484, so a pulse
        // cycle is run before the value is written. This happens once, in cycle 19; the rows use
        // cycles 15 to 18, 20 and 21, while BLINK is still TRUE.
        if (fast_pulse_cycle(done + 1))
            next_cycle();
        p->put<uint16_t>("LEVEL", r.level);
        next_cycle();
        SCOPED_TRACE(r.level);
        ASSERT_TRUE(is("BLINK"));
        EXPECT_EQ(is("ABOVE_LOW"), r.above_low);
        EXPECT_EQ(is("ABOVE_HIGH"), r.above_high);
        // With BLINK TRUE a blinking lamp and a steady one are both lit, so one expectation covers
        // both ranges.
        EXPECT_EQ(is("LEVEL_LAMP"), r.above_low || r.above_high);
    }
}

TEST_F(ramp_program, level_lamp_blinks_above_16384_and_is_steady_from_49152)
{
    press(100, 150); // medium: LEVEL 16384 at the end of cycle 151
    ASSERT_EQ(level(), 16384);
    // The next ramp step falls in cycle 154, which leaves two cycles at exactly 16384, a level
    // that does not yet light the lamp.
    for (int c = 152; c <= 153; ++c) {
        next_cycle();
        EXPECT_FALSE(is("ABOVE_LOW"));
        EXPECT_FALSE(is("LEVEL_LAMP"));
    }
    bool seen[2] = {};
    for (int c = 154; c <= 250; ++c) {
        next_cycle();
        ASSERT_GT(level(), 16384);
        ASSERT_EQ(is("LEVEL_LAMP"), is("BLINK")) << "cycle " << c;
        // BLINK itself is the index, so both entries set means the loop met both of its states.
        // Otherwise a BLINK that stood still would satisfy the comparison.
        seen[is("BLINK")] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);

    press(260, 410); // long: LEVEL 49152 at the end of cycle 411
    ASSERT_EQ(level(), 49152);
    seen[0] = seen[1] = false;
    // The lamp has to stay lit in the cycles where BLINK is FALSE too, and `seen` proves that
    // there were some.
    for (int c = 412; c <= 480; ++c) {
        next_cycle();
        ASSERT_TRUE(is("LEVEL_LAMP")) << "cycle " << c;
        seen[is("BLINK")] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(ramp_program,
       hold_lamp_blinks_after_1s_is_steady_after_3s_and_ends_on_release)
{
    bool seen[2] = {};
    for (int c = 1; c <= 260; ++c) {
        p->force_bool("BUTTON", c >= 100 && c <= 250);
        next_cycle();
        bool expected = false;
        // Counted from cycle 100, cycle 150 is 1 s and cycle 250 is 3 s. The button is still down
        // in cycle 250, the one steady cycle here; cycle 251 releases it and the lamp must go dark
        // at once.
        if (c >= 150 && c < 250) {
            expected = is("BLINK");
            seen[expected] = true;
        } else if (c == 250) {
            expected = true;
        }
        ASSERT_EQ(is("HOLD_LAMP"), expected) << "cycle " << c;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

// The sweep period in the order it takes, and the cycles from one sweep
// pulse to the next while it holds: a timer started two cycles after a
// pulse elapses in the first cycle at least PT later, and PT is the period
// truncated to whole nanoseconds (0.1f is a little above 0.1 s).
struct sweep_step {
    float period;
    int pulse_spacing;
};

// For 0.1f, PT is 100000001 ns, just over five cycles, so the timer needs six, and with the two
// before its start the spacing is 8. 0.5f is exact: 25 + 2 = 27. A PT of zero elapses one cycle
// after the start, giving 3. The periods are running single-precision sums, hence 0.70000005f and
// not 0.7f.
const sweep_step sweep_steps[] = {
    {0.1f, 8},        {0.2f, 13},       {0.3f, 18},        {0.4f, 23},
    {0.5f, 27},       {0.6f, 33},       {0.70000005f, 38}, {0.80000007f, 43},
    {0.9000001f, 48}, {1.0000001f, 53}, {1.1000001f, 58},  {0.0f, 3},
};
constexpr int kSweepSteps = std::size(sweep_steps);

TEST_F(ramp_program,
       sweep_period_steps_by_a_single_0_1_every_second_pulse_and_resets)
{
    // The period starts at 0.0f, the value the table ends on, so the last row describes the state
    // before the first step and the table can be walked in a circle.
    sweep_step current = sweep_steps[kSweepSteps - 1];
    int steps = 0;
    int pulses = 0;
    int last_pulse = 0;
    // Two full sweeps end in cycle 1456. The limit of 3000 ends the loop if the sweep stalls, and
    // the step count after the loop then fails.
    while (steps < 2 * kSweepSteps && done < 3000) {
        const bool out_before = is("SWEEP_OUT");
        next_cycle();
        const int c = done;
        const bool pulse = is("SWEEP_PULSE");
        ASSERT_EQ(is("SWEEP_OUT") != out_before, pulse) << "cycle " << c;
        if (pulse) {
            ++pulses;
            if (last_pulse) {
                // `current` is still the period from before this pulse, the one the timer ran
                // with; it is replaced further down. The first pulse has no predecessor to measure
                // from.
                ASSERT_EQ(c - last_pulse, current.pulse_spacing)
                    << "period " << current.period << ", cycle " << c;
            }
            last_pulse = c;
        }
        const bool stepped = period_bits() != bits(current.period);
        // SWEEP_OUT starts FALSE and flips with each pulse, so the odd pulses switch it on, and
        // those step the period. Each period thus lasts two spacings: 0.1f holds for 2 * 8 = 16
        // cycles.
        ASSERT_EQ(stepped, pulse && pulses % 2 == 1) << "cycle " << c;
        if (!stepped)
            continue;
        const sweep_step &next = sweep_steps[steps % kSweepSteps];
        ASSERT_EQ(period_bits(), bits(next.period))
            << "step " << steps << ", cycle " << c;
        if (next.period == 0.0f) {
            // The step gave 1.2000002, above 1.2, and the reset followed.
            EXPECT_EQ(bits(p->get<float>("ADD_REAL_OUT")), bits(1.2000002f));
            EXPECT_TRUE(is("GT_REAL_OUT"));
            EXPECT_TRUE(is("MOVE4_ENO"));
        } else {
            EXPECT_FALSE(is("GT_REAL_OUT"));
        }
        current = next;
        ++steps;
    }
    EXPECT_EQ(steps, 2 * kSweepSteps);
}

TEST_F(ramp_program, sweep_pulse_comes_every_third_cycle_with_period_zero)
{
    // The force keeps the steps from writing 0.1f, so the shortest spacing lasts and the pulses
    // fall in cycles 2, 5, 8 and so on.
    force("SWEEP_PERIOD", 0.0f);
    for (int c = 1; c <= 30; ++c) {
        next_cycle();
        ASSERT_EQ(is("SWEEP_PULSE"), c % 3 == 2) << "cycle " << c;
    }
    EXPECT_EQ(period_bits(), bits(0.0f));
}

TEST_F(ramp_program,
       period_converts_to_a_time_truncated_toward_zero_and_saturates)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct conversion {
        float period;
        seconds_and_nanos time;
    };
    // 2147483648 is one more than an int32_t holds and saturates, while 2147483520, the next lower
    // float, still converts exactly, as does -2147483648. The first row returns at the end to show
    // that the extreme values leave nothing behind.
    const conversion conversions[] = {
        {0.1f, {0, 100000001}},
        {0.3f, {0, 300000011}},
        {0.5f, {0, 500000000}},
        {1.1000001f, {1, 100000143}},
        {-1.25f, {-1, -250000000}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0}},
        {inf, {INT32_MAX, 999999999}},
        {-inf, {INT32_MIN, -999999999}},
        {3e9f, {INT32_MAX, 999999999}},
        {-3e9f, {INT32_MIN, -999999999}},
        {2147483648.0f, {INT32_MAX, 999999999}},
        {2147483520.0f, {2147483520, 0}},
        {-2147483648.0f, {INT32_MIN, 0}},
        {0.1f, {0, 100000001}},
    };
    for (const conversion &row : conversions) {
        SCOPED_TRACE(row.period);
        force("SWEEP_PERIOD", row.period);
        next_cycle();
        EXPECT_EQ(time_of("TO_TIME_OUT"), row.time);
        EXPECT_EQ(time_of("SWEEP_TIMER.PT"), row.time);
        EXPECT_EQ(period_bits(), bits(row.period));
    }
    // The ramp went on all along.
    p->release("SWEEP_PERIOD");
    // The rows took 14 cycles; the pulses in cycles 4, 9, 14 and 19 add up to 400.
    run_to(20);
    EXPECT_EQ(level(), 400);
}

TEST_F(ramp_program, a_forced_period_holds_and_after_release_resets_at_once)
{
    force("SWEEP_PERIOD", 2.0f);
    for (int c = 1; c <= 210; ++c) {
        next_cycle();
        ASSERT_EQ(period_bits(), bits(2.0f)) << "cycle " << c;
        ASSERT_EQ(time_of("TO_TIME_OUT"), seconds_and_nanos(2, 0));
        // 2 s are exactly 100 cycles: the timer started in cycle 1 elapses in cycle 101, and the
        // one started two cycles later, in 103, elapses in 203.
        ASSERT_EQ(is("SWEEP_PULSE"), c == 101 || c == 203) << "cycle " << c;
        ASSERT_EQ(is("SWEEP_OUT"), c >= 101 && c < 203) << "cycle " << c;
        ASSERT_TRUE(is("GT_REAL_OUT"));
        if (c == 101) {
            // Both writes to the period were skipped.
            EXPECT_TRUE(is("ADD_REAL_ENO"));
            EXPECT_EQ(bits(p->get<float>("ADD_REAL_OUT")), bits(2.1f));
            EXPECT_TRUE(is("MOVE4_ENO"));
        }
    }
    p->release("SWEEP_PERIOD");
    next_cycle();
    EXPECT_EQ(period_bits(), bits(0.0f));
    // The conversion comes before the reset within a cycle, so the TIME still shows the old 2 s
    // and follows one cycle later.
    EXPECT_EQ(time_of("TO_TIME_OUT"), seconds_and_nanos(2, 0));
    next_cycle();
    EXPECT_EQ(time_of("TO_TIME_OUT"), seconds_and_nanos(0, 0));
}

TEST_F(ramp_program, add_out_forced_while_enabled_sets_the_level_every_cycle)
{
    // Cycle 4 is a pulse cycle, so the force meets ADD_ENO while it is TRUE, and it then stays
    // TRUE in cycles without a pulse as well. The 7 put into LEVEL shows that cycle 5 writes it
    // again.
    run_to(4);
    ASSERT_TRUE(is("ADD_ENO"));
    force<uint16_t>("ADD_OUT", 1234);
    p->put<uint16_t>("LEVEL", 7);
    for (int c = 5; c <= 40; ++c) {
        p->force_bool("BUTTON", c >= 20 && c <= 25);
        next_cycle();
        ASSERT_TRUE(is("ADD_ENO")) << "cycle " << c;
        // The short press presets after the increment, and the next
        // increment overwrites it.
        ASSERT_EQ(level(), c == 26 ? 0 : 1234) << "cycle " << c;
    }
}

TEST_F(ramp_program,
       add_out_forced_while_disabled_leaves_the_level_to_the_presets)
{
    // Cycle 5 has no pulse, so ADD_ENO is FALSE when the force begins and stays so even in the
    // pulse cycles 9, 14 and on. Neither 1234 nor a ramp step reaches LEVEL, which is why the
    // later preset of 16384 is still there in cycle 200.
    run_to(5);
    ASSERT_FALSE(is("ADD_ENO"));
    ASSERT_EQ(level(), 100);
    force<uint16_t>("ADD_OUT", 1234);
    for (int c = 6; c <= 99; ++c) {
        next_cycle();
        ASSERT_FALSE(is("ADD_ENO")) << "cycle " << c;
        ASSERT_EQ(level(), 100) << "cycle " << c;
    }
    press(100, 150);
    EXPECT_EQ(level(), 16384);
    run_to(200);
    EXPECT_EQ(level(), 16384);
}

TEST_F(ramp_program, first_cycle_pulses_init_and_sees_a_short_press)
{
    next_cycle();
    EXPECT_TRUE(is("INIT_PULSE"));
    // No button was touched, yet the first cycle counts as the end of a short press and runs its
    // preset of 0.
    EXPECT_TRUE(is("SHORT_PRESS"));
    EXPECT_TRUE(is("MOVE1_ENO"));
    EXPECT_FALSE(is("MEDIUM_PRESS"));
    EXPECT_FALSE(is("LONG_PRESS"));
    EXPECT_EQ(level(), 0);
    for (int c = 2; c <= 20; ++c) {
        next_cycle();
        ASSERT_FALSE(is("INIT_PULSE")) << "cycle " << c;
        ASSERT_FALSE(is("SHORT_PRESS")) << "cycle " << c;
    }
}

TEST_F(ramp_program, a_button_held_at_start_is_a_press_only_when_released)
{
    p->force_bool("BUTTON", true);
    next_cycle();
    EXPECT_TRUE(is("INIT_PULSE"));
    EXPECT_FALSE(is("SHORT_PRESS"));
    // The button was down for a single cycle, so the release in cycle 2 counts as a short press.
    p->force_bool("BUTTON", false);
    next_cycle();
    EXPECT_FALSE(is("INIT_PULSE"));
    EXPECT_TRUE(is("SHORT_PRESS"));
}

} // namespace
