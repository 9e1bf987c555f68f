// BRELLOC and the two FENNICK1 forms: the moisture value chain, DRY/WET,
// the watering cycle with its start, stop and retry, the indicator, and
// forced operator cells. Every cycle is stamped 20 ms after the last.
#include "plc_test.h"

#include <cstdint>
#include <cstring>

namespace {

using qxtest::plc;
using qxtest::plc_test;

// Holds a direct cell of any type at a value, as the debugger does.
uint32_t bits(float value)
{
    uint32_t b;
    // Copies the bit pattern, so two floats can be compared exactly; a plain == would take 0.0 and
    // -0.0 for equal.
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// The product rounded once to single, whatever the target's float unit.
float single_product(float a, float b)
{
    // Storing through a volatile forces the value into a real single and drops any extra precision
    // the float unit carried.
    volatile float product = a * b;
    return product;
}

constexpr float kFactor = 0.122f;

// A raw reading whose top ten bits are `shifted`.
constexpr uint16_t reading(uint16_t shifted, uint16_t low_bits = 0)
{
    // The shift is done in int and cut back to 16 bits; the largest input 1023 gives 65472.
    // low_bits must stay below 64, or it would spill into the shifted part.
    return static_cast<uint16_t>(shifted << 6 | low_bits);
}

constexpr uint16_t kDry = reading(0);      // MOISTURE 0
constexpr uint16_t kMiddle = reading(410); // MOISTURE 50, neither
constexpr uint16_t kWet = reading(1023);   // MOISTURE 125

class moisture_brelloc : public plc_test {
protected:
    // Loads a fresh program that advances only by cycle(). The reading is set before the first
    // cycle, because that cycle already decides whether watering starts.
    void start(uint16_t raw)
    {
        p = load("brelloc1");
        p->start_manual();
        set_reading(raw);
    }
    void set_reading(uint16_t raw) { p->put<uint16_t>("MOISTURE_RAW", raw); }
    bool on(const char *name) const { return p->get_bool(name); }
    int16_t count() const { return p->get<int16_t>("DOSE_CTU.CV"); }

    // One rising edge of COUNT_IN: a cycle with it TRUE, then one FALSE.
    void pulse()
    {
        p->put_bool("COUNT_IN", true);
        p->cycle();
        p->put_bool("COUNT_IN", false);
        p->cycle();
    }

    // Dry from the start: pumps from cycle 1 until the tenth counted edge,
    // then soaks; the reading becomes `soak_reading` partway through the
    // soak. Returns after the cycle in which SOAK_DONE turns TRUE.
    void water_and_soak(uint16_t soak_reading)
    {
        // A dry reading starts the cycle at once: pump and output are on within the same program
        // cycle.
        p->cycle();
        EXPECT_TRUE(on("CYCLE_ON"));
        EXPECT_TRUE(on("PUMP_ON"));
        EXPECT_TRUE(on("PUMP_OUT"));
        // Cycle 2 resets the counter with the first cycle's RETRY.
        p->cycle();
        for (int edge = 1; edge <= 9; ++edge) {
            // Held for one to three cycles: still one edge.
            p->put_bool("COUNT_IN", true);
            p->cycles(1 + edge % 3);
            EXPECT_EQ(count(), edge);
            p->put_bool("COUNT_IN", false);
            p->cycle();
            EXPECT_TRUE(on("PUMP_ON")) << "after edge " << edge;
            EXPECT_FALSE(on("SOAK_ON")) << "after edge " << edge;
        }
        // The tenth edge ends the dose, and pump and soak change over in that very cycle, with no
        // cycle in which both or neither are on.
        p->put_bool("COUNT_IN", true);
        p->cycle();
        EXPECT_EQ(count(), 10);
        EXPECT_TRUE(on("DOSE_DONE"));
        EXPECT_FALSE(on("PUMP_ON"));
        EXPECT_FALSE(on("PUMP_OUT"));
        EXPECT_TRUE(on("SOAK_ON"));
        EXPECT_FALSE(on("SOAK_DONE"));
        p->put_bool("COUNT_IN", false);

        int soaked = 0;
        // The limit of 4000 lets a soak that never ends fail the count below instead of looping
        // forever.
        while (!on("SOAK_DONE") && soaked < 4000) {
            // The change comes at a third of the soak, so a program that cut the soak short on a
            // wet reading would miss the 3000 cycles.
            if (soaked == 1000)
                set_reading(soak_reading);
            p->cycle();
            ++soaked;
        }
        // 3000 cycles of 20 ms are 60 s.
        EXPECT_EQ(soaked, 3000);
        EXPECT_TRUE(on("CYCLE_ON"));
        EXPECT_FALSE(on("PUMP_ON"));
    }

    std::unique_ptr<plc> p;
};

TEST_F(moisture_brelloc, dry_and_wet_thresholds_ignore_the_low_six_bits)
{
    struct row {
        uint16_t shifted;
        int16_t moisture;
        bool dry, wet;
    };
    // Pairs of neighbours around both limits: 159 scales to 19.398 and gives 19, still dry, while
    // 160 scales to 19.52 and gives 20, no longer dry. In the same way 659 gives 80, not yet wet,
    // and 660 scales to 80.52 and gives 81, which is wet.
    const row rows[] = {
        {0, 0, true, false},      {159, 19, true, false},
        {160, 20, false, false},  {410, 50, false, false},
        {659, 80, false, false},  {660, 81, false, true},
        {1023, 125, false, true},
    };
    start(kDry);
    for (const row &r : rows) {
        for (uint16_t low : {0, 0x15, 0x3f}) {
            set_reading(reading(r.shifted, low));
            p->cycle();
            SCOPED_TRACE(::testing::Message()
                         << "shifted " << r.shifted << " low bits " << low);
            EXPECT_EQ(p->get<uint16_t>("SHR_OUT"), r.shifted);
            EXPECT_EQ(p->get<int16_t>("MOISTURE"), r.moisture);
            EXPECT_EQ(on("DRY"), r.dry);
            EXPECT_EQ(on("WET"), r.wet);
        }
    }
}

TEST_F(moisture_brelloc, rounds_to_nearest_with_ties_to_even_and_keeps_16_bits)
{
    struct row {
        uint16_t raw;
        bool forced; // MUL_OUT held at `product` instead of computed
        // The product expected in MUL_OUT, and for forced rows also the value put there.
        float product;
        int16_t moisture;
    };
    // 250 and 750 scale to 30.5 and 91.5, true ties that go to the even neighbours 30 and 92.
    // 40000 is too large for 16 bits and keeps its low bits, which read as -25536. The forced rows
    // reach ties and signs that no reading produces.
    const row rows[] = {
        {reading(250), false, 30.5f, 30},
        {reading(250, 0x3f), false, 30.5f, 30},
        {reading(750), false, 91.5f, 92},
        {65535, false, single_product(1023.0f, kFactor), 125},
        {65535, true, 2.5f, 2},
        {65535, true, 3.5f, 4},
        {65535, true, -2.5f, -2},
        {65535, true, 40000.0f, 40000 - 65536},
    };
    start(kDry);
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "raw " << r.raw << (r.forced ? " forced " : " ")
                     << r.product);
        set_reading(r.raw);
        // Replaces the product in the middle of the chain: the steps after it use the forced
        // value, while TO_REAL_OUT before it still shows the reading.
        if (r.forced)
            p->force("MUL_OUT", r.product);
        // The second cycle computes the product again, and the forced value must survive that.
        p->cycles(2);
        EXPECT_EQ(bits(p->get<float>("MUL_OUT")), bits(r.product));
        EXPECT_EQ(p->get<float>("TO_REAL_OUT"), float(r.raw >> 6));
        EXPECT_EQ(p->get<int16_t>("TO_INT_OUT"), r.moisture);
        EXPECT_EQ(p->get<int16_t>("MOISTURE"), r.moisture);
        EXPECT_EQ(on("DRY"), r.moisture < 20);
        p->release("MUL_OUT");
    }
    // With the force gone, the next cycle works from the last reading: 1023 scales to 124.806 and
    // gives 125.
    p->cycle();
    EXPECT_EQ(p->get<int16_t>("MOISTURE"), 125);
}

TEST_F(moisture_brelloc, a_forced_comparison_cell_decides_dry_and_wet)
{
    struct row {
        const char *cell;
        bool value;
        uint16_t raw;
        bool dry, wet;
    };
    // Each row forces a comparison against its reading. The other comparison stays free, so LT_OUT
    // held TRUE on a wet reading gives DRY and WET together.
    const row rows[] = {
        {"LT_OUT", true, kWet, true, true},
        {"LT_OUT", false, kDry, false, false},
        {"GT_OUT", true, kDry, true, true},
        {"GT_OUT", false, kWet, false, false},
    };
    start(kDry);
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message()
                     << r.cell << " forced " << r.value << ", raw " << r.raw);
        set_reading(r.raw);
        p->force_bool(r.cell, r.value);
        p->cycles(2);
        EXPECT_EQ(p->get_bool(r.cell), r.value);
        // The force acts behind the moisture value, which must still follow the reading.
        EXPECT_EQ(p->get<int16_t>("MOISTURE"), r.raw == kWet ? 125 : 0);
        EXPECT_EQ(on("DRY"), r.dry);
        EXPECT_EQ(on("WET"), r.wet);
        p->release(r.cell);
        p->cycle();
        EXPECT_EQ(on("DRY"), r.raw == kDry);
        EXPECT_EQ(on("WET"), r.raw == kWet);
    }
}

// Each row is a fresh start in a directory of its own: no retain file
// brings back the edge memories of an earlier instance.
struct first_cycle_row {
    uint16_t raw;
    bool retry, cycle_end, cycle_on;
    int16_t count1, count2; // DOSE_CTU.CV after cycles 1 and 2
};

class moisture_first_cycle
    : public moisture_brelloc,
      public ::testing::WithParamInterface<first_cycle_row> {};

// COUNT_IN is TRUE from the start, so cycle 1 sees one edge; a cycle start
// (cycle 1) or the first cycle's RETRY (cycle 2) resets the count.
TEST_P(moisture_first_cycle, retries_unless_wet_and_ends_if_wet)
{
    const first_cycle_row &r = GetParam();
    start(r.raw);
    p->put_bool("COUNT_IN", true);
    p->cycle();
    EXPECT_TRUE(on("INIT_PULSE"));
    EXPECT_EQ(on("RETRY"), r.retry);
    EXPECT_EQ(on("CYCLE_END"), r.cycle_end);
    EXPECT_EQ(on("CYCLE_ON"), r.cycle_on);
    EXPECT_EQ(on("PUMP_ON"), r.cycle_on);
    // A dry start clears the edge at once, so the count is 0. With the middle reading no cycle
    // starts and the edge counts as 1, until the RETRY clears it in cycle 2. A wet reading brings
    // neither a start nor a RETRY, so the 1 stays.
    EXPECT_EQ(count(), r.count1);
    p->cycle();
    EXPECT_FALSE(on("INIT_PULSE"));
    // RETRY and CYCLE_END last a single cycle, like the INIT_PULSE before them. COUNT_IN is still
    // TRUE here and gives no second edge.
    EXPECT_FALSE(on("RETRY"));
    EXPECT_FALSE(on("CYCLE_END"));
    EXPECT_EQ(on("CYCLE_ON"), r.cycle_on);
    EXPECT_EQ(on("PUMP_ON"), r.cycle_on);
    EXPECT_EQ(count(), r.count2);
}

INSTANTIATE_TEST_SUITE_P(
    readings, moisture_first_cycle,
    ::testing::Values(first_cycle_row{kDry, true, false, true, 0, 0},
                      first_cycle_row{kMiddle, true, false, false, 1, 0},
                      first_cycle_row{kWet, false, true, false, 1, 1}),
    [](const auto &info) {
        return info.param.raw == kDry      ? "dry"
               : info.param.raw == kMiddle ? "middle"
                                           : "wet";
    });

TEST_F(moisture_brelloc, still_dry_after_the_soak_retries_with_a_fresh_count)
{
    start(kDry);
    water_and_soak(kDry);
    // The soak's end is acted on one cycle after SOAK_DONE: the soak outputs drop and RETRY comes
    // up, while the pump is still off.
    p->cycle();
    EXPECT_FALSE(on("SOAK_ON"));
    EXPECT_FALSE(on("SOAK_DONE"));
    EXPECT_TRUE(on("RETRY"));
    EXPECT_FALSE(on("CYCLE_END"));
    EXPECT_TRUE(on("CYCLE_ON"));
    EXPECT_FALSE(on("PUMP_ON"));
    // The RETRY of the cycle before now clears the count, which takes back DOSE_DONE and lets the
    // pump run again without a new cycle start.
    p->cycle();
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(on("DOSE_DONE"));
    EXPECT_FALSE(on("RETRY"));
    EXPECT_TRUE(on("CYCLE_ON"));
    EXPECT_TRUE(on("PUMP_ON"));
    EXPECT_TRUE(on("PUMP_OUT"));
    EXPECT_FALSE(on("SOAK_ON"));
    pulse();
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(on("PUMP_ON"));
}

TEST_F(moisture_brelloc, wet_after_the_soak_ends_the_cycle_for_good)
{
    start(kDry);
    // The reading turns wet during the soak, but is judged when the soak is over.
    water_and_soak(kWet);
    p->cycle();
    EXPECT_TRUE(on("CYCLE_END"));
    EXPECT_FALSE(on("RETRY"));
    EXPECT_FALSE(on("SOAK_ON"));
    EXPECT_FALSE(on("SOAK_DONE"));
    int running = 0;
    for (int i = 0; i < 200; ++i) {
        p->cycle();
        // CYCLE_END is part of the sum, so it too has to fall after its single cycle.
        running += on("CYCLE_ON") || on("PUMP_ON") || on("SOAK_ON") ||
                   on("CYCLE_END") || on("RETRY");
    }
    EXPECT_EQ(running, 0);
}

TEST_F(moisture_brelloc, a_stop_request_ends_the_cycle_and_blocks_every_start)
{
    start(kDry);
    // Passes the counter reset of cycle 2 first, so the pulse that follows is counted and the stop
    // meets a dose in progress.
    p->cycles(2);
    pulse();
    ASSERT_TRUE(on("PUMP_ON"));
    p->put_bool("STOP_REQ", true);
    p->cycle();
    EXPECT_FALSE(on("CYCLE_ON"));
    EXPECT_FALSE(on("PUMP_ON"));
    EXPECT_FALSE(on("PUMP_OUT"));
    EXPECT_FALSE(on("SOAK_ON"));

    // Edges of START_REQ and of DRY keep coming; nothing starts, no soak.
    int start_edges = 0, dry_edges = 0, running = 0;
    // START_REQ rises at i = 0, 4, ... 196, which makes 50 edges. The reading turns dry at i = 5,
    // 15, ... 195, which makes 20.
    for (int i = 0; i < 200; ++i) {
        p->put_bool("START_REQ", i % 4 < 2);
        set_reading(i % 10 < 5 ? kMiddle : kDry);
        p->cycle();
        start_edges += on("START_EDGE.Q");
        dry_edges += on("DRY_EDGE.Q");
        running += on("CYCLE_ON") || on("PUMP_ON") || on("SOAK_ON") ||
                   on("SOAK_TIMER.IN");
    }
    // Proves that the edges did arrive, as otherwise the zero below would say nothing about the
    // stop.
    EXPECT_EQ(start_edges, 50);
    EXPECT_EQ(dry_edges, 20);
    EXPECT_EQ(running, 0);

    // Released, a dry reading without a new edge starts nothing; a start
    // request does.
    p->put_bool("STOP_REQ", false);
    // The loop ended on a dry reading, so DRY stays TRUE without an edge. The cycle with START_REQ
    // FALSE gives the next request a fresh rising edge.
    p->put_bool("START_REQ", false);
    p->cycle();
    EXPECT_FALSE(on("CYCLE_ON"));
    p->put_bool("START_REQ", true);
    p->cycle();
    EXPECT_TRUE(on("CYCLE_ON"));
    EXPECT_TRUE(on("PUMP_ON"));
}

// The cycle is started by a START_REQ edge (TRUE) or by a DRY edge.
class moisture_idle_count : public moisture_brelloc,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(moisture_idle_count, a_cycle_start_clears_a_full_count_before_pumping)
{
    start(kMiddle);
    // The first cycle's RETRY clears the count in cycle 2; pulses given before that would be lost.
    p->cycles(2);
    // Two edges more than a dose, to show that the count stops at 10. They are counted although no
    // watering cycle is running.
    for (int i = 0; i < 12; ++i)
        pulse();
    EXPECT_EQ(count(), 10);
    EXPECT_TRUE(on("DOSE_DONE"));
    EXPECT_FALSE(on("CYCLE_ON"));
    if (GetParam())
        p->put_bool("START_REQ", true);
    else
        set_reading(kDry);
    // Start, reset and pump all fall in one cycle. If the old count were still full here, the pump
    // would be held off by DOSE_DONE.
    p->cycle();
    EXPECT_TRUE(on("CYCLE_ON"));
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(on("DOSE_DONE"));
    EXPECT_TRUE(on("PUMP_ON"));
    EXPECT_TRUE(on("PUMP_OUT"));
}

INSTANTIATE_TEST_SUITE_P(starters, moisture_idle_count, ::testing::Bool(),
                         [](const auto &info) {
                             return info.param ? "start_request"
                                               : "dry_reading";
                         });

TEST_F(moisture_brelloc, signal_is_steady_blinking_flashing_or_off)
{
    // Counts the cycles of `n` in which SIGNAL_OUT differs from `expected`.
    auto mismatches = [this](int n, auto expected) {
        int wrong = 0;
        for (int i = 0; i < n; ++i) {
            p->cycle();
            // Calls expected once after each cycle, so the functions passed in may also count what
            // they see.
            wrong += on("SIGNAL_OUT") != expected();
        }
        return wrong;
    };
    start(kDry);
    // Pumping, across several clock pulses and blink changes.
    EXPECT_EQ(mismatches(60, [] { return true; }), 0);
    // Ten edges fill the dose and move the program from pumping to soaking.
    for (int i = 0; i < 10; ++i)
        pulse();
    ASSERT_TRUE(on("SOAK_ON"));

    int blink_changes = 0;
    bool blink = on("BLINK");
    EXPECT_EQ(mismatches(100,
                         [&] {
                             blink_changes += on("BLINK") != blink;
                             blink = on("BLINK");
                             return blink;
                         }),
              0);
    // 100 cycles are 2 s. Without a minimum of changes, a BLINK that never moved would match
    // SIGNAL_OUT just as well.
    EXPECT_GE(blink_changes, 3);

    // The reading is still dry, but the stop keeps the pump off; in this state the indicator
    // follows the short clock pulses.
    p->put_bool("STOP_REQ", true);
    int flashes = 0;
    EXPECT_EQ(mismatches(60,
                         [&] {
                             flashes += on("CLOCK_PULSE");
                             return on("CLOCK_PULSE");
                         }),
              0);
    EXPECT_GE(flashes, 2);

    // Neither dry nor running, so the indicator goes dark although the clock and the stop request
    // go on.
    set_reading(kMiddle);
    EXPECT_EQ(mismatches(60, [] { return false; }), 0);
}

class moisture_value : public plc_test {};

TEST_F(moisture_value, fennick2_pulses_once_at_start)
{
    auto p = load("fennick2");
    p->start_manual();
    // Loading and starting run no cycle of the program, so the pulse is not up yet.
    EXPECT_FALSE(p->get_bool("INIT_PULSE"));
    p->cycle();
    EXPECT_TRUE(p->get_bool("INIT_PULSE"));
    for (int i = 2; i <= 5; ++i) {
        p->cycle();
        EXPECT_FALSE(p->get_bool("INIT_PULSE")) << "cycle " << i;
    }
}

TEST_F(moisture_value, fennick2_chains_shift_scale_and_rounding)
{
    struct row {
        uint16_t raw;
        int16_t moisture;
    };
    // The low bits are set where they could do harm: 159 with all six scales to 19.398 after the
    // shift and gives 19, but an unshifted division by 64 would give 19.52 and round to 20.
    const row rows[] = {
        {65535, 125},           {0, 0},
        {reading(250, 5), 30},  {reading(750), 92},
        {reading(159, 63), 19}, {reading(660), 81},
    };
    auto p = load("fennick2");
    p->start_manual();
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << "raw " << r.raw);
        const uint16_t shifted = r.raw >> 6;
        const float product = single_product(float(shifted), kFactor);
        p->put<uint16_t>("MOISTURE_RAW", r.raw);
        p->cycle();
        EXPECT_EQ(p->get<uint16_t>("SHR_OUT"), shifted);
        EXPECT_EQ(p->get<uint16_t>("RAW_10BIT"), shifted);
        EXPECT_EQ(p->get<float>("TO_REAL_OUT"), float(shifted));
        // Compares bit patterns, so the program has to round the product to single exactly once,
        // as the helper does.
        EXPECT_EQ(bits(p->get<float>("MUL_OUT")), bits(product));
        EXPECT_EQ(bits(p->get<float>("MOISTURE_REAL")), bits(product));
        EXPECT_EQ(p->get<int16_t>("TO_INT_OUT"), r.moisture);
        EXPECT_EQ(p->get<int16_t>("MOISTURE"), r.moisture);
        if (r.raw == 65535) {
            // Checks the full-scale product against a written constant, independent of the helper
            // that computed the expected value.
            EXPECT_EQ(bits(p->get<float>("MOISTURE_REAL")), bits(124.806f));
        }
    }
}

TEST_F(moisture_value, fennock1_sets_its_flag_every_cycle_and_shifts)
{
    auto p = load("fennock1");
    p->start_manual();
    EXPECT_FALSE(p->get_bool("RUN_FLAG"));
    // 63 and 64 lie on either side of the shift's first step and give 0 and 1.
    const uint16_t raws[] = {65535, 0, 63, 64, reading(250, 5)};
    for (uint16_t raw : raws) {
        SCOPED_TRACE(::testing::Message() << "raw " << raw);
        // Cleared before each cycle, so a TRUE afterwards must have been set by that cycle and not
        // left over.
        p->put_bool("RUN_FLAG", false);
        p->put<uint16_t>("MOISTURE_RAW", raw);
        p->cycle();
        EXPECT_TRUE(p->get_bool("RUN_FLAG"));
        EXPECT_EQ(p->get<uint16_t>("SHR_OUT"), raw >> 6);
        EXPECT_EQ(p->get<uint16_t>("RAW_10BIT"), raw >> 6);
    }
}

TEST_F(moisture_value, fennock1_forced_shift_cell_holds_the_result)
{
    auto p = load("fennock1");
    p->start_manual();
    p->put<uint16_t>("MOISTURE_RAW", 65535);
    // The value has the cell's own 16-bit type. RAW_10BIT takes the 7 from the forced cell,
    // although the reading would give 1023.
    p->force("SHR_OUT", uint16_t{7});
    p->cycles(2);
    EXPECT_EQ(p->get<uint16_t>("SHR_OUT"), 7);
    EXPECT_EQ(p->get<uint16_t>("RAW_10BIT"), 7);
    // After the release one cycle is enough to bring the computed value back.
    p->release("SHR_OUT");
    p->cycle();
    EXPECT_EQ(p->get<uint16_t>("RAW_10BIT"), 1023);
}

} // namespace
