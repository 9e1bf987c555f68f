// KESTOVA, versions 1 to 4 (kestova1 to kestova4): the on-delay and the
// blinkers on a timeline of cycles exactly 20 ms apart, the first cycle
// counted as 1, and forced cells under the guarded write.
#include "plc_test.h"

#include <algorithm>
#include <stdexcept>

namespace {

using qxtest::plc;
using qxtest::plc_test;

int64_t nanoseconds(IEC_TIME t)
{
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// first, first + step, ... up to last.
std::vector<int> every(int first, int step, int last)
{
    std::vector<int> cycles;
    for (int c = first; c <= last; c += step)
        cycles.push_back(c);
    return cycles;
}

// The BOOL values of some variables after every cycle since start; row 0 is
// the state left by the init, row c the state after cycle c.
class timeline {
public:
    timeline(plc &p, std::vector<std::string> names)
        : p_(p), names_(std::move(names))
    {
        record();
    }

    // Runs cycles until cycle `last` is done.
    void run_to(int last)
    {
        while (cycle() < last) {
            p_.cycle();
            record();
        }
    }
    int cycle() const { return static_cast<int>(rows_.size()) - 1; }

    bool at(const std::string &name, int cycle) const
    {
        return rows_.at(cycle).at(column(name));
    }
    // The cycles in which the variable took a value other than the one it
    // had after the cycle before.
    std::vector<int> changes(const std::string &name) const
    {
        std::vector<int> cycles;
        for (int c = 1; c <= cycle(); ++c) {
            if (at(name, c) != at(name, c - 1))
                cycles.push_back(c);
        }
        return cycles;
    }
    std::vector<int> true_cycles(const std::string &name) const
    {
        std::vector<int> cycles;
        for (int c = 1; c <= cycle(); ++c) {
            if (at(name, c))
                cycles.push_back(c);
        }
        return cycles;
    }

private:
    size_t column(const std::string &name) const
    {
        auto found = std::find(names_.begin(), names_.end(), name);
        if (found == names_.end())
            throw std::runtime_error("not recorded: " + name);
        return static_cast<size_t>(found - names_.begin());
    }
    void record()
    {
        std::vector<bool> row;
        for (const std::string &name : names_)
            row.push_back(p_.get_bool(name));
        rows_.push_back(std::move(row));
    }

    plc &p_;
    std::vector<std::string> names_;
    std::vector<std::vector<bool>> rows_;
};

// ---------------------------------------------------------------------------
// kestova1: OUT1 follows TIMER_IN with a 2 s on-delay (100 cycles).

TEST_F(plc_test, kestova1_out1_turns_true_two_seconds_after_timer_in)
{
    auto p = load("kestova1");
    p->start_manual();
    timeline t(*p, {"TIMER_IN", "OUT1"});
    t.run_to(5);
    p->force_bool("TIMER_IN", true);
    t.run_to(300);
    EXPECT_EQ(t.changes("TIMER_IN"), std::vector<int>{6});
    EXPECT_EQ(t.changes("OUT1"), std::vector<int>{106});
    EXPECT_FALSE(t.at("OUT1", 105));
    EXPECT_TRUE(t.at("OUT1", 106));
    EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("DELAY_TON.ET")), 2000000000);
}

TEST_F(plc_test, kestova1_out1_falls_in_the_cycle_timer_in_falls)
{
    auto p = load("kestova1");
    p->start_manual();
    timeline t(*p, {"TIMER_IN", "OUT1"});
    t.run_to(5);
    p->force_bool("TIMER_IN", true);
    t.run_to(149);
    ASSERT_TRUE(t.at("OUT1", 149));
    p->force_bool("TIMER_IN", false);
    t.run_to(150);
    EXPECT_FALSE(t.at("OUT1", 150));
    EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("DELAY_TON.ET")), 0);
    // A new rise times the whole delay again.
    p->force_bool("TIMER_IN", true);
    t.run_to(400);
    EXPECT_EQ(t.changes("OUT1"), (std::vector<int>{106, 150, 251}));
}

TEST_F(plc_test,
       kestova1_timer_in_true_for_100_cycles_or_fewer_leaves_out1_false)
{
    auto p = load("kestova1");
    p->start_manual();
    timeline t(*p, {"TIMER_IN", "OUT1"});
    int next = 1;
    for (int length : {1, 2, 37, 99, 100}) {
        p->force_bool("TIMER_IN", true);
        t.run_to(next + length - 1);
        p->force_bool("TIMER_IN", false);
        t.run_to(next + length);
        next = t.cycle() + 1;
    }
    EXPECT_EQ(t.true_cycles("OUT1"), std::vector<int>{});
    // The boundary: the 101st consecutive TRUE cycle turns OUT1 TRUE.
    const int rise = next;
    p->force_bool("TIMER_IN", true);
    t.run_to(rise + 100);
    p->force_bool("TIMER_IN", false);
    t.run_to(rise + 101);
    EXPECT_EQ(t.true_cycles("OUT1"), std::vector<int>{rise + 100});
}

// ---------------------------------------------------------------------------
// The blinkers of kestova2 to kestova4.

struct blinker {
    std::string out, pulse, reset;
    int first_true;  // cycle of the first pulse
    int half_period; // cycles from one pulse to the next
};

const blinker blinkers[] = {
    {"OUT1", "PULSE1", "RESET1", 101, 102}, // T#2s
    {"OUT2", "PULSE2", "RESET2", 66, 67},   // 1 s 299 999 999 ns
    {"OUT3", "PULSE3", "RESET3", 36, 37},   // T#700ms
};

struct version {
    std::string deliverable;
    int blinker_count; // blinkers 1 to blinker_count exist
};

// kestova1 first: it has no blinker, the others follow it.
const version versions[] = {
    {"kestova1", 0}, {"kestova2", 1}, {"kestova3", 2}, {"kestova4", 3}};

void PrintTo(const version &v, std::ostream *out) { *out << v.deliverable; }

constexpr int kRecorded = 700;

class blink_test : public plc_test,
                   public ::testing::WithParamInterface<version> {
protected:
    std::vector<std::string> recorded_names() const
    {
        std::vector<std::string> names;
        for (int b = 0; b < 3; ++b) {
            names.push_back(blinkers[b].out);
            if (b < GetParam().blinker_count) {
                names.push_back(blinkers[b].pulse);
                names.push_back(blinkers[b].reset);
            }
        }
        return names;
    }
};

TEST_P(blink_test,
       each_blinker_changes_on_its_period_and_absent_ones_stay_false)
{
    const version &v = GetParam();
    auto p = load(v.deliverable);
    p->start_manual();
    timeline t(*p, recorded_names());
    for (const blinker &b : blinkers)
        EXPECT_FALSE(t.at(b.out, 0)) << b.out << " after init";
    t.run_to(kRecorded);
    for (int b = 0; b < 3; ++b) {
        const blinker &k = blinkers[b];
        const std::vector<int> expected =
            b < v.blinker_count ? every(k.first_true, k.half_period, kRecorded)
                                : std::vector<int>{};
        EXPECT_EQ(t.changes(k.out), expected) << k.out;
    }
    if (v.blinker_count >= 1) {
        // Blinker 1 spelled out: FALSE 1-100, TRUE 101-202, FALSE 203-304,
        // TRUE from 305.
        EXPECT_FALSE(t.at("OUT1", 100));
        EXPECT_TRUE(t.at("OUT1", 101));
        EXPECT_TRUE(t.at("OUT1", 202));
        EXPECT_FALSE(t.at("OUT1", 203));
        EXPECT_FALSE(t.at("OUT1", 304));
        EXPECT_TRUE(t.at("OUT1", 305));
    }
}

// The versions that have blinker 1 at least.
class blinker_test : public blink_test {};

TEST_P(blinker_test,
       pulses_and_resets_last_one_cycle_and_resets_come_with_falls)
{
    const version &v = GetParam();
    auto p = load(v.deliverable);
    p->start_manual();
    timeline t(*p, recorded_names());
    t.run_to(kRecorded);
    for (int b = 0; b < v.blinker_count; ++b) {
        const blinker &k = blinkers[b];
        // The output flips in exactly the pulse cycles.
        EXPECT_EQ(t.true_cycles(k.pulse), t.changes(k.out)) << k.pulse;
        std::vector<int> falls;
        for (int c : t.changes(k.out)) {
            if (!t.at(k.out, c))
                falls.push_back(c);
        }
        ASSERT_FALSE(falls.empty()) << k.out;
        // A reset term is TRUE only in the pulse cycles in which its output
        // goes FALSE, and in every such cycle.
        EXPECT_EQ(t.true_cycles(k.reset), falls) << k.reset;
        for (int c = 1; c < kRecorded; ++c) {
            EXPECT_FALSE(t.at(k.pulse, c) && t.at(k.pulse, c + 1))
                << k.pulse << " in cycles " << c << " and " << c + 1;
            EXPECT_FALSE(t.at(k.reset, c) && t.at(k.reset, c + 1))
                << k.reset << " in cycles " << c << " and " << c + 1;
        }
    }
}

TEST_P(blinker_test, a_forced_preset_of_one_second_is_kept)
{
    const version &v = GetParam();
    auto p = load(v.deliverable);
    p->start_manual();
    p->force("BLINK_TON1.PT", IEC_TIME{1, 0});
    timeline t(*p, recorded_names());
    t.run_to(kRecorded);
    EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("BLINK_TON1.PT")), 1000000000);
    EXPECT_EQ(t.changes("OUT1"), every(51, 52, kRecorded));
    // The other blinkers keep their own periods.
    for (int b = 1; b < v.blinker_count; ++b) {
        const blinker &k = blinkers[b];
        EXPECT_EQ(t.changes(k.out),
                  every(k.first_true, k.half_period, kRecorded))
            << k.out;
    }
}

std::string deliverable_name(const ::testing::TestParamInfo<version> &info)
{
    return info.param.deliverable;
}

INSTANTIATE_TEST_SUITE_P(versions, blink_test, ::testing::ValuesIn(versions),
                         deliverable_name);
INSTANTIATE_TEST_SUITE_P(versions, blinker_test,
                         ::testing::ValuesIn(versions + 1, std::end(versions)),
                         deliverable_name);

// ---------------------------------------------------------------------------
// Forcing blinker 1's enable and pulse (kestova2).

TEST_F(plc_test, kestova2_disabled_timer_freezes_q_false_and_out1_holds)
{
    auto p = load("kestova2");
    p->start_manual();
    timeline t(*p, {"OUT1", "PULSE1"});
    // Timing since cycle 103 towards the pulse of cycle 203; OUT1 is TRUE.
    t.run_to(150);
    ASSERT_TRUE(t.at("OUT1", 150));
    ASSERT_EQ(p->get<int8_t>("BLINK_TON1.MODE"), 1);
    const IEC_TIME now = p->get<IEC_TIME>("BLINK_TON1.NOW");
    const IEC_TIME start = p->get<IEC_TIME>("BLINK_TON1.T_START");
    const IEC_TIME elapsed = p->get<IEC_TIME>("BLINK_TON1.ET");
    p->force_bool("BLINK_TON1.EN", false);
    for (int c = 151; c <= 260; ++c) {
        t.run_to(c);
        EXPECT_FALSE(p->get_bool("BLINK_TON1.ENO")) << "cycle " << c;
        EXPECT_FALSE(p->get_bool("BLINK_TON1.Q")) << "cycle " << c;
        EXPECT_FALSE(t.at("PULSE1", c)) << "cycle " << c;
        EXPECT_TRUE(t.at("OUT1", c)) << "cycle " << c;
    }
    // Nothing of the timer moved while it was disabled.
    EXPECT_EQ(p->get<int8_t>("BLINK_TON1.MODE"), 1);
    EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("BLINK_TON1.NOW")),
              nanoseconds(now));
    EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("BLINK_TON1.T_START")),
              nanoseconds(start));
    EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("BLINK_TON1.ET")),
              nanoseconds(elapsed));
    // Enabled again, it goes on against the old start: its due time (cycle
    // 203) has passed, so it pulses at once, and OUT1 falls.
    p->force_bool("BLINK_TON1.EN", true);
    p->release("BLINK_TON1.EN");
    t.run_to(kRecorded);
    EXPECT_EQ(t.changes("OUT1"),
              (std::vector<int>{101, 261, 363, 465, 567, 669}));
}

TEST_F(plc_test, kestova2_disabled_timer_freezes_q_true)
{
    auto p = load("kestova2");
    p->start_manual();
    timeline t(*p, {"OUT1", "PULSE1"});
    t.run_to(101);
    ASSERT_TRUE(p->get_bool("BLINK_TON1.Q"));
    p->force_bool("BLINK_TON1.EN", false);
    for (int c = 102; c <= 300; ++c) {
        t.run_to(c);
        EXPECT_FALSE(p->get_bool("BLINK_TON1.ENO")) << "cycle " << c;
        EXPECT_TRUE(p->get_bool("BLINK_TON1.Q")) << "cycle " << c;
        EXPECT_TRUE(t.at("PULSE1", c)) << "cycle " << c;
    }
    EXPECT_EQ(p->get<int8_t>("BLINK_TON1.MODE"), 2);
    // A pulse in every cycle flips the latch in every cycle.
    EXPECT_EQ(t.changes("OUT1"), every(101, 1, 300));
}

TEST_F(plc_test, kestova2_forced_pulse_holds_the_timer_in_reset)
{
    auto p = load("kestova2");
    p->start_manual();
    timeline t(*p, {"OUT1", "PULSE1"});
    // Timing since cycle 103; OUT1 is TRUE.
    t.run_to(150);
    ASSERT_EQ(p->get<int8_t>("BLINK_TON1.MODE"), 1);
    p->force_bool("PULSE1", true);
    for (int c = 151; c <= 450; ++c) {
        t.run_to(c);
        EXPECT_TRUE(t.at("PULSE1", c)) << "cycle " << c;
        EXPECT_FALSE(p->get_bool("BLINK_TON1.IN")) << "cycle " << c;
        EXPECT_FALSE(p->get_bool("BLINK_TON1.Q")) << "cycle " << c;
        EXPECT_EQ(p->get<int8_t>("BLINK_TON1.MODE"), 0) << "cycle " << c;
        EXPECT_EQ(nanoseconds(p->get<IEC_TIME>("BLINK_TON1.ET")), 0)
            << "cycle " << c;
    }
    std::vector<int> expected = every(101, 102, 150);
    const std::vector<int> each = every(151, 1, 450);
    expected.insert(expected.end(), each.begin(), each.end());
    EXPECT_EQ(t.changes("OUT1"), expected);
    // Released, the blinker starts over: the pulse is cleared in cycle 451,
    // the timer starts in 452 and pulses 100 cycles later.
    p->release("PULSE1");
    t.run_to(kRecorded);
    const bool held = t.at("OUT1", 450);
    EXPECT_FALSE(t.at("PULSE1", 451));
    EXPECT_EQ(t.at("OUT1", 451), held);
    expected.push_back(552);
    expected.push_back(654);
    EXPECT_EQ(t.changes("OUT1"), expected);
}

} // namespace
