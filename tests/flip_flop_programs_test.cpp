// DORVIK4 to DORVIK6: the latch pairs cycle by cycle, the first-cycle
// detector held off through its EN, and a restart that brings the
// detector's memory back from the retain file.
#include "plc_test.h"

#include <filesystem>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
using qxtest::plc;
using qxtest::plc_test;

constexpr const char *kRetainFile = "retain_buffer_file";
constexpr const char *kRetainBackup = "retain_buffer_file.bak";

// One row per cycle, the first row is cycle 1: the inputs put before the
// cycle and the outputs expected after it.
struct cycle_row {
    std::vector<bool> inputs;
    std::vector<bool> outputs;
};

struct latch_sequence {
    std::string name;
    std::string deliverable;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<cycle_row> rows;
};

const std::vector<std::string> dorvik4_outputs = {
    "LATCH_A", "LATCH_B", "INIT_PULSE", "A_SET_PULSE", "B_SET_PULSE"};
const std::vector<std::string> dorvik6_inputs = {"SET_IN", "RESET_IN"};
const std::vector<std::string> dorvik6_outputs = {"LATCH_A", "LATCH_B",
                                                  "INIT_PULSE"};

const latch_sequence sequences[] = {
    // Outputs: LATCH_A, LATCH_B, INIT_PULSE, A_SET_PULSE, B_SET_PULSE.
    {"dorvik4_toggles_on_each_rising_edge",
     "dorvik4",
     {"T_IN"},
     dorvik4_outputs,
     {
         {{0}, {1, 0, 1, 1, 0}}, // 1: set by the first-cycle pulse
         {{0}, {1, 0, 0, 0, 0}},
         {{1}, {1, 1, 0, 0, 1}}, // 3: B set, A still TRUE
         {{1}, {0, 1, 0, 0, 0}}, // 4: A reset one cycle later
         {{0}, {0, 1, 0, 0, 0}},
         {{1}, {1, 0, 0, 1, 0}}, // 6: A set, B reset in the same cycle
         {{1}, {1, 0, 0, 0, 0}}, // held TRUE: nothing more happens
         {{1}, {1, 0, 0, 0, 0}},
         {{0}, {1, 0, 0, 0, 0}},
         {{1}, {1, 1, 0, 0, 1}},
         {{0}, {0, 1, 0, 0, 0}},
         {{1}, {1, 0, 0, 1, 0}},
     }},
    // An edge in the first cycle meets the pulse that sets A, which keeps
    // B from being set.
    {"dorvik4_edge_in_the_first_cycle_sets_only_a",
     "dorvik4",
     {"T_IN"},
     dorvik4_outputs,
     {
         {{1}, {1, 0, 1, 1, 0}},
         {{1}, {1, 0, 0, 0, 0}},
         {{0}, {1, 0, 0, 0, 0}},
         {{1}, {1, 1, 0, 0, 1}},
         {{1}, {0, 1, 0, 0, 0}},
     }},
    // Outputs: LATCH_A, LATCH_B, INIT_PULSE.
    {"dorvik6_sets_resets_and_reset_dominates",
     "dorvik6",
     dorvik6_inputs,
     dorvik6_outputs,
     {
         {{0, 0}, {1, 0, 1}},
         {{0, 1}, {0, 1, 0}},
         {{0, 0}, {0, 1, 0}},
         {{0, 0}, {0, 1, 0}},
         {{1, 0}, {1, 0, 0}},
         {{0, 0}, {1, 0, 0}},
         {{1, 0}, {1, 0, 0}},
         {{1, 1}, {0, 0, 0}},
         {{0, 0}, {0, 0, 0}},
         {{0, 0}, {0, 0, 0}},
         {{1, 0}, {1, 0, 0}},
     }},
    // Inputs in the first cycle override the first-cycle set.
    {"dorvik6_reset_in_the_first_cycle_beats_the_pulse",
     "dorvik6",
     dorvik6_inputs,
     dorvik6_outputs,
     {
         {{0, 1}, {0, 1, 1}},
         {{0, 0}, {0, 1, 0}},
         {{1, 0}, {1, 0, 0}},
     }},
    {"dorvik6_both_inputs_in_the_first_cycle",
     "dorvik6",
     dorvik6_inputs,
     dorvik6_outputs,
     {
         {{1, 1}, {0, 0, 1}},
         {{0, 0}, {0, 0, 0}},
     }},
};

class latch_sequence_test
    : public plc_test,
      public ::testing::WithParamInterface<latch_sequence> {};

TEST_P(latch_sequence_test, follows_its_table_cycle_by_cycle)
{
    const latch_sequence &s = GetParam();
    auto p = load(s.deliverable);
    p->start_manual();
    p->put_bool("SPARE1", true);
    for (size_t row = 0; row < s.rows.size(); ++row) {
        const cycle_row &r = s.rows[row];
        for (size_t i = 0; i < r.inputs.size(); ++i)
            p->put_bool(s.inputs[i], r.inputs[i]);
        p->cycle();
        for (size_t i = 0; i < r.outputs.size(); ++i)
            EXPECT_EQ(p->get_bool(s.outputs[i]), r.outputs[i])
                << s.outputs[i] << " in cycle " << row + 1;
        for (size_t i = 0; i < r.inputs.size(); ++i)
            EXPECT_EQ(p->get_bool(s.inputs[i]), r.inputs[i])
                << "the body wrote " << s.inputs[i];
    }
    EXPECT_TRUE(p->get_bool("SPARE1")) << "a spare was written";
}

INSTANTIATE_TEST_SUITE_P(programs, latch_sequence_test,
                         ::testing::ValuesIn(sequences),
                         [](const auto &info) { return info.param.name; });

// Four separate detectors on T_IN, each with its own memory, all report
// the same edge.
TEST_F(plc_test, dorvik4_runs_each_of_its_four_edge_detectors_on_t_in)
{
    struct edge_row {
        bool t_in, q, m;
    };
    const edge_row rows[] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 1}, {0, 0, 0}};
    auto p = load("dorvik4");
    p->start_manual();
    for (const edge_row &r : rows) {
        p->put_bool("T_IN", r.t_in);
        p->cycle();
        for (const char *edge : {"T_EDGE1", "T_EDGE2", "T_EDGE3", "T_EDGE4"}) {
            const std::string name = edge;
            SCOPED_TRACE(name + " in cycle " + std::to_string(&r - rows + 1));
            EXPECT_EQ(p->get_bool(name + ".CLK"), r.t_in);
            EXPECT_EQ(p->get_bool(name + ".Q"), r.q);
            EXPECT_EQ(p->get_bool(name + ".M"), r.m);
        }
    }
}

// The clock pulses once every 27 cycles, the first time in cycle 26; the
// latches see it one cycle later. T_IN, declared but unused, toggles
// throughout to show it is not read.
TEST_F(plc_test, dorvik5_swaps_its_latches_at_every_clock_pulse)
{
    struct latch_run {
        int last_cycle;
        bool latch_a, latch_b;
    };
    const latch_run runs[] = {{26, 1, 0}, {27, 1, 1},  {53, 0, 1}, {80, 1, 0},
                              {81, 1, 1}, {107, 0, 1}, {120, 1, 0}};
    const std::set<int> clock_pulses = {26, 53, 80, 107};
    const std::set<int> a_set_pulses = {1, 54, 108};
    const std::set<int> b_set_pulses = {27, 81};

    auto p = load("dorvik5");
    p->start_manual();
    int n = 0;
    for (const latch_run &run : runs) {
        while (n < run.last_cycle) {
            ++n;
            p->put_bool("T_IN", n % 3 == 0);
            p->cycle();
            EXPECT_EQ(p->get_bool("LATCH_A"), run.latch_a) << "cycle " << n;
            EXPECT_EQ(p->get_bool("LATCH_B"), run.latch_b) << "cycle " << n;
            EXPECT_EQ(p->get_bool("CLOCK_PULSE"), clock_pulses.count(n) == 1)
                << "cycle " << n;
            EXPECT_EQ(p->get_bool("A_SET_PULSE"), a_set_pulses.count(n) == 1)
                << "cycle " << n;
            EXPECT_EQ(p->get_bool("B_SET_PULSE"), b_set_pulses.count(n) == 1)
                << "cycle " << n;
            EXPECT_EQ(p->get_bool("INIT_PULSE"), n == 1) << "cycle " << n;
            EXPECT_EQ(p->get_bool("T_IN"), n % 3 == 0) << "cycle " << n;
        }
    }
}

// Each program with the inputs that would move its latches once one latch
// is set.
struct flip_flop {
    std::string deliverable;
    // Puts the inputs of cycle n; n = 0 puts them at rest.
    std::function<void(plc &, int)> drive;
    int cycles;
};

const flip_flop flip_flops[] = {
    {"dorvik4", [](plc &p, int n) { p.put_bool("T_IN", n % 2 == 1); }, 8},
    // Long enough for two clock pulses.
    {"dorvik5", [](plc &, int) {}, 60},
    {"dorvik6", [](plc &, int) {}, 4},
};

// Drives the program: no first-cycle pulse and neither latch set, in any
// cycle.
void expect_no_latch_set(plc &p, const flip_flop &f, const char *when)
{
    for (int n = 1; n <= f.cycles; ++n) {
        f.drive(p, n);
        p.cycle();
        ASSERT_FALSE(p.get_bool("INIT_PULSE")) << when << ", cycle " << n;
        ASSERT_FALSE(p.get_bool("LATCH_A")) << when << ", cycle " << n;
        ASSERT_FALSE(p.get_bool("LATCH_B")) << when << ", cycle " << n;
    }
    f.drive(p, 0);
}

class flip_flop_fixture : public plc_test {
protected:
    std::unique_ptr<plc> load_with_id(const std::string &name)
    {
        auto p = load(name);
        *p->api().PLC_ID = plc_id_.data();
        return p;
    }
    // A first run in the fresh directory, which has no retain file: the
    // first cycle pulses and sets LATCH_A, and the final cycle at stop
    // writes the file. Returns the stopped library.
    std::unique_ptr<plc> first_run(const std::string &name)
    {
        EXPECT_FALSE(fs::exists(kRetainFile));
        auto p = load_with_id(name);
        p->start_manual();
        p->cycle();
        EXPECT_TRUE(p->get_bool("INIT_PULSE"));
        EXPECT_TRUE(p->get_bool("LATCH_A"));
        p->cycles(3);
        // The first cycle after load saved already; this shows the stop
        // saves as well.
        fs::remove(kRetainFile);
        p->stop();
        EXPECT_TRUE(fs::exists(kRetainFile));
        return p;
    }

    std::string plc_id_ = "F1F0";
};

class flip_flop_test : public flip_flop_fixture,
                       public ::testing::WithParamInterface<flip_flop> {};

// With EN FALSE the detector never runs. Releasing the force leaves EN
// FALSE, since no statement writes it; only writing EN TRUE lets the
// detector run, and its memory is still FALSE, so the pulse comes then.
TEST_P(flip_flop_test, a_detector_held_off_by_en_pulses_once_en_is_true)
{
    const flip_flop &f = GetParam();
    auto p = load(f.deliverable);
    p->start_manual();
    p->force_bool("INIT_TRIG.EN", false);
    expect_no_latch_set(*p, f, "forced");
    EXPECT_FALSE(p->get_bool("INIT_TRIG.ENO"));
    EXPECT_FALSE(p->get_bool("INIT_TRIG.M"));

    p->release("INIT_TRIG.EN");
    expect_no_latch_set(*p, f, "released");
    EXPECT_FALSE(p->get_bool("INIT_TRIG.EN"));
    EXPECT_FALSE(p->get_bool("INIT_TRIG.M"));

    p->put_bool("INIT_TRIG.EN", true);
    p->cycle();
    EXPECT_TRUE(p->get_bool("INIT_TRIG.ENO"));
    EXPECT_TRUE(p->get_bool("INIT_PULSE"));
    EXPECT_TRUE(p->get_bool("LATCH_A"));
    EXPECT_FALSE(p->get_bool("LATCH_B"));
    p->cycle();
    EXPECT_FALSE(p->get_bool("INIT_PULSE"));
    EXPECT_TRUE(p->get_bool("LATCH_A"));
}

// The detector's memory comes back TRUE from the retain file, both on a
// restart of the loaded library and in a freshly loaded copy: no pulse,
// LATCH_A starts FALSE, and without it neither latch is ever set. Without
// a retain file the next start pulses again.
TEST_P(flip_flop_test, a_restored_detector_memory_gives_no_first_cycle_pulse)
{
    const flip_flop &f = GetParam();
    auto p = first_run(f.deliverable);
    for (bool fresh_copy : {false, true}) {
        SCOPED_TRACE(fresh_copy ? "fresh copy" : "restart");
        if (fresh_copy)
            p = load_with_id(f.deliverable);
        p->start_manual();
        EXPECT_TRUE(p->get_bool("INIT_TRIG.M"));
        EXPECT_FALSE(p->get_bool("LATCH_A"));
        expect_no_latch_set(*p, f, "restored");
        p->stop();
        ASSERT_TRUE(fs::exists(kRetainFile));
    }

    fs::remove(kRetainFile);
    fs::remove(kRetainBackup);
    p->start_manual();
    EXPECT_FALSE(p->get_bool("INIT_TRIG.M")) << "init clears the memory";
    p->cycle();
    EXPECT_TRUE(p->get_bool("INIT_PULSE"));
    EXPECT_TRUE(p->get_bool("LATCH_A"));
}

INSTANTIATE_TEST_SUITE_P(programs, flip_flop_test,
                         ::testing::ValuesIn(flip_flops), [](const auto &info) {
                             return info.param.deliverable;
                         });

TEST_F(flip_flop_fixture, dorvik6_inputs_still_set_the_latches_after_a_restore)
{
    auto p = first_run("dorvik6");
    p = load_with_id("dorvik6");
    p->start_manual();
    ASSERT_TRUE(p->get_bool("INIT_TRIG.M"));
    p->cycle();
    EXPECT_FALSE(p->get_bool("INIT_PULSE"));
    EXPECT_FALSE(p->get_bool("LATCH_A"));
    EXPECT_FALSE(p->get_bool("LATCH_B"));

    p->put_bool("SET_IN", true);
    p->cycle();
    EXPECT_TRUE(p->get_bool("LATCH_A"));
    EXPECT_FALSE(p->get_bool("LATCH_B"));
    p->put_bool("SET_IN", false);
    p->cycle();
    EXPECT_TRUE(p->get_bool("LATCH_A"));
    p->put_bool("RESET_IN", true);
    p->cycle();
    EXPECT_FALSE(p->get_bool("LATCH_A"));
    EXPECT_TRUE(p->get_bool("LATCH_B"));
}

} // namespace
