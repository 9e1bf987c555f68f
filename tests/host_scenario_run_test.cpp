// Scenarios carried out on loaded deliverables: the simulated run's cycles
// and virtual time, expectations that hold, fail once or break a hold range
// in its middle, the checks a plan makes before anything runs, and a
// real-time run that reports an edit made too late.
#include "platform.h"
#include "plc_test.h"
#include "sim/scenario_run.h"

namespace {

using qxhost::cycle_view;
using qxhost::debug_session;
using qxhost::scenario_error;
using qxhost::scenario_runner;
using qxtest::plc_test;

// 20 ms in nanoseconds, so 50 cycles make one second of virtual time.
constexpr uint64_t kPeriod = 20000000;

// A test loads a program, writes a scenario as text and gets the failure lines back from
// simulate(), where an empty list means that all expectations held. The views kept on the way let
// it check the ticks and times of the cycles as well.
class host_scenario_run : public plc_test {
protected:
    // Comes first in a test, since plan() needs the description of the loaded library and
    // simulate() needs the session.
    void load_program(const std::string &name)
    {
        plc_ = load(name);
        session_ = std::make_unique<debug_session>(plc_->lib());
    }

    // Parses the text and fits it to the loaded program at 20 ms a cycle. Either stage may throw
    // scenario_error. The session takes no part, so a plan can be made and refused without a trace
    // in it.
    qxhost::scenario_plan plan(const std::string &text)
    {
        return qxhost::plan_scenario(qxhost::parse_scenario(text, "t.scenario"),
                                     plc_->lib().description(), kPeriod);
    }

    // Runs the plan simulated to its last cycle; the failure lines.
    std::vector<std::string> simulate(const qxhost::scenario_plan &p)
    {
        scenario_runner runner(p, *session_);
        std::vector<std::string> failures;
        // The runner makes its edits before a cycle and judges its expectations after it. The
        // third hook gives the cycle's time from the plan's stamps, and the origin comes last. The
        // order of the entries is what ties them to their fields.
        const qxhost::cycle_hooks hooks{
            [&](uint32_t c) { return runner.before_cycle(c); },
            [&](const cycle_view &c) {
                for (const std::string &f : runner.check(c))
                    failures.push_back(f);
                // The last field is stored as null, so the views kept for later hold no pointer to
                // a sample.
                views_.push_back({c.cycle, c.tick, c.time_ns, nullptr});
                return true;
            },
            [&](uint32_t c) { return qxhost::stamped_time(p, c, kPeriod); },
            p.origin_ns};
        const qxhost::cycle_run_result result = qxhost::run_simulated(
            plc_->lib(), *session_, p.last_cycle, kPeriod, hooks);
        // A run that stopped early would leave later expectations unjudged and look like a
        // success, so the number of cycles is checked here for each simulated scenario.
        EXPECT_EQ(result.cycles_run, p.last_cycle);
        EXPECT_EQ(runner.failed_count(), failures.size());
        return failures;
    }

    // Declared before the session, so it is destroyed after it: the session is built on this
    // library.
    std::unique_ptr<qxtest::plc> plc_;
    std::unique_ptr<debug_session> session_;
    std::vector<cycle_view> views_;
};

using lines = std::vector<std::string>;

TEST_F(host_scenario_run, a_simulated_run_steps_one_cycle_at_a_time)
{
    load_program("dorvik1");
    // Remembered because the run must leave the library's own tick time as it found it, which the
    // last line of the test checks.
    const uint64_t tick = *plc_->api().common_ticktime__;
    // IN_A is TRUE from cycle 3 and in_b from cycle 5, so the AND turns TRUE in cycle 5. The
    // release in cycle 7 takes the force away but not the value, so IN_A stays TRUE. AND_OUT1 is
    // then FALSE through its own force alone. The last range ends the run at cycle 8.
    EXPECT_EQ(simulate(plan("@3 force IN_A TRUE\n"
                            "@5 force in_b 1\n"
                            "@1..4 expect AND_OUT1 FALSE\n"
                            "@3 expect IN_A TRUE\n"
                            "@5..8 expect AND_OUT2 TRUE\n"
                            "@7 release IN_A\n"
                            "@7 force AND_OUT1 FALSE\n"
                            "@7..8 expect AND_OUT1 FALSE\n"
                            "@7..8 expect IN_A TRUE\n")),
              lines{});
    // The loop below indexes the views, so a wrong count has to end the test here.
    ASSERT_EQ(views_.size(), 8u);
    for (uint32_t c = 1; c <= 8; ++c) {
        EXPECT_EQ(views_[c - 1].cycle, c);
        EXPECT_EQ(views_[c - 1].tick, c) << "a fresh library counts from 0";
        // The first cycle lies one period after the start, not at 0: cycle 1 is at 20 ms and cycle
        // 8 at 160 ms.
        EXPECT_EQ(views_[c - 1].time_ns, int64_t{c} * 20000000);
    }
    EXPECT_FALSE(plc_->lib().running());
    EXPECT_EQ(*plc_->api().common_ticktime__, tick);
}

// A written input keeps its value without being forced; a written output
// shows the value in its own cycle only.
TEST_F(host_scenario_run, a_write_persists_in_an_input_and_not_in_an_output)
{
    load_program("dorvik1");
    // The program does not overwrite IN_A, so the value written in cycle 3 still stands in cycle
    // 8. AND_OUT2 is computed again in cycle 6 and returns to TRUE.
    EXPECT_EQ(simulate(plan("@3 write IN_A TRUE\n"
                            "@3 force IN_B TRUE\n"
                            "@1..2 expect IN_A FALSE\n"
                            "@3..8 expect IN_A TRUE\n"
                            "@3..8 expect AND_OUT1 TRUE\n"
                            "@5 write AND_OUT2 FALSE\n"
                            "@5 expect AND_OUT2 FALSE\n"
                            "@6..8 expect AND_OUT2 TRUE\n")),
              lines{});
    // After the run IN_B alone carries a forced value. The writes to IN_A and AND_OUT2 must leave
    // none behind.
    for (const qxhost::watch_entry &entry : session_->watch_list())
        EXPECT_EQ(entry.forced_value, entry.name == "IN_B" ? "TRUE" : "")
            << entry.name;
}

// The on-delay measures virtual time: cycles exactly 20 ms apart.
TEST_F(host_scenario_run, timers_see_cycles_exactly_one_period_apart)
{
    load_program("kestova1");
    // The timer starts in cycle 6, at 120 ms. Cycle 56 is at 1120 ms, so 1 s has elapsed. The 2 s
    // are reached at 2120 ms, which is cycle 106, and 2.12s..2.2s covers cycles 106 to 110. In
    // cycle 110 the elapsed time still reads 2 s, as it stops at the preset.
    EXPECT_EQ(simulate(plan("@6 force TIMER_IN TRUE\n"
                            "@56 expect DELAY_TON.ET T#1s\n"
                            "@6..105 expect OUT1 FALSE\n"
                            "@2.12s..2.2s expect OUT1 TRUE\n"
                            "@110 expect DELAY_TON.ET T#2s\n")),
              lines{});
}

// A recording's stamps: cycle 50 stamped 2 s after the start (not 1 s), the
// cycles after it one period apart again, and the start's wall-clock time.
TEST_F(host_scenario_run, stamps_and_the_origin_set_the_cycles_times)
{
    load_program("kestova1");
    // Cycle 1 is 20 ms after the origin, 1000.52 s or 16m40s520ms. Cycle 49 is at 980 ms, 860 ms
    // after the timer's start at 120 ms. The stamp moves cycle 50 to 2000 ms, so 1880 ms have
    // elapsed. Cycle 55 reaches 1980 ms and cycle 56 the full 2 s, which turns OUT1 on.
    const qxhost::scenario_plan p =
        plan("origin 1000.5\n"
             "@6 force TIMER_IN TRUE\n"
             "@50 stamp T#2s\n"
             "@1 expect DELAY_TON.NOW T#16m40s520ms\n"
             "@49 expect DELAY_TON.ET T#860ms\n"
             "@50 expect DELAY_TON.ET T#1s880ms\n"
             "@6..55 expect OUT1 FALSE\n"
             "@56..60 expect OUT1 TRUE\n");
    EXPECT_EQ(simulate(p), lines{});
    ASSERT_EQ(views_.size(), 60u);
    // These times count from the start and leave the origin out. Cycle 60 is ten periods after the
    // stamped cycle 50, hence 2200 ms.
    EXPECT_EQ(views_[48].time_ns, 49 * 20000000);
    EXPECT_EQ(views_[49].time_ns, 2000000000);
    EXPECT_EQ(views_[59].time_ns, 2200000000);
}

TEST_F(host_scenario_run, a_failed_expectation_names_cycle_variable_and_values)
{
    load_program("dorvik1");
    EXPECT_EQ(simulate(plan("@2 force IN_A TRUE\n"
                            "@2 expect AND_OUT1 TRUE\n"
                            "@3 expect IN_A 0\n"
                            "@3 expect IN_A TRUE\n")),
              (lines{"t.scenario:2: cycle 2: AND_OUT1 expected TRUE, got FALSE",
                     "t.scenario:3: cycle 3: IN_A expected FALSE, got TRUE"}));
}

TEST_F(host_scenario_run, a_hold_range_broken_in_its_middle_fails_there_once)
{
    load_program("dorvik1");
    // AND_OUT1 is TRUE in cycles 6 and 7 and FALSE again from cycle 8. Only the first broken cycle
    // is reported, with the range beside it.
    EXPECT_EQ(simulate(plan("@1..10 expect AND_OUT1 FALSE\n"
                            "@6 force IN_A TRUE\n"
                            "@6 force IN_B TRUE\n"
                            "@8 force IN_B FALSE\n")),
              lines{"t.scenario:1: cycle 6 (of 1..10): AND_OUT1 expected "
                    "FALSE, got TRUE"});
}

TEST_F(host_scenario_run, a_missed_sample_fails_the_expectations_of_its_cycle)
{
    load_program("dorvik1");
    const qxhost::scenario_plan p = plan("@2 expect IN_A FALSE\n"
                                         "@1..3 expect IN_B FALSE\n");
    scenario_runner runner(p, *session_);
    // The runner is asked directly, with no run behind it, and a null sample stands for the cycle
    // that was missed. The single cycle and the range that covers cycle 2 both get a line.
    EXPECT_EQ(runner.check({2, 2, 40000000, nullptr}),
              (lines{"t.scenario:1: cycle 2: IN_A expected FALSE, no sample "
                     "of this cycle",
                     "t.scenario:2: cycle 2 (of 1..3): IN_B expected FALSE, "
                     "no sample of this cycle"}));
    // An expectation without a sample is counted as unseen, apart from those that were judged and
    // found wrong.
    EXPECT_EQ(runner.unseen_count(), 2u);
    EXPECT_EQ(runner.failed_count(), 0u);
}

struct plan_case {
    const char *text;
    const char *error;
};

const plan_case kPlanErrors[] = {
    {"@4 stamp later", "t.scenario:2: 'later' is not a time"},
    {"@4 stamp T#1s\n@4 stamp T#2s",
     "t.scenario:3: cycle 4 has a stamp already"},
    {"origin 17x",
     "t.scenario:2: '17x' is not seconds since 1970 (1766352300.120)"},
    {"origin 1.1234567891",
     "t.scenario:2: '1.1234567891' is not seconds since 1970 "
     "(1766352300.120)"},
    {"origin 5.", "t.scenario:2: '5.' is not seconds since 1970 "
                  "(1766352300.120)"},
    {"origin 1\norigin 2", "t.scenario:3: the origin is given already"},
    {"@4 reply 42", "t.scenario:2: a reply is a STRING: '42' is not a STRING "
                    "(write it in quotes: 'text')"},
    {"@1 force IN_C TRUE", "t.scenario:2: no variable named IN_C in dorvik1 "
                           "(did you mean IN_A?)"},
    {"@1 force and_out_2 TRUE", "t.scenario:2: no variable named and_out_2 "
                                "in dorvik1 (did you mean AND_OUT2?)"},
    {"watch NOPE", "t.scenario:2: no variable named NOPE in dorvik1"},
    {"@1 force IN_A maybe",
     "t.scenario:2: IN_A (BOOL): 'maybe' is not a BOOL (TRUE, FALSE, 1 or 0)"},
    {"@1 expect in_b 2",
     "t.scenario:2: IN_B (BOOL): '2' is not a BOOL (TRUE, FALSE, 1 or 0)"},
    {"@30ms expect IN_A TRUE",
     "t.scenario:2: T#30ms is not on a cycle: cycles are T#20ms apart"},
    {"@1..30ms expect IN_A TRUE",
     "t.scenario:2: T#30ms is not on a cycle: cycles are T#20ms apart"},
    {"@2 expect IN_A TRUE..", "t.scenario:2: IN_A (BOOL): 'TRUE..' is not a "
                              "BOOL (TRUE, FALSE, 1 or 0)"},
    {"@4..60ms expect IN_A TRUE", "t.scenario:2: the range ends before it "
                                  "starts"},
    {"@9 release IN_B", "t.scenario:2: release IN_B: it is not forced in "
                        "cycle 9"},
    {"@4 release all\n@5 release IN_A", "t.scenario:3: release IN_A: it is "
                                        "not forced in cycle 5"},
    {"@2 release IN_A", "t.scenario:2: release IN_A: it is not forced in "
                        "cycle 2"},
    {"@4 write IN_A FALSE", "t.scenario:2: write IN_A: it is forced in cycle "
                            "4; release it first"},
    {"@4 write IN_B maybe",
     "t.scenario:2: IN_B (BOOL): 'maybe' is not a BOOL (TRUE, FALSE, 1 or 0)"},
};

TEST_F(host_scenario_run, a_plan_names_the_first_line_that_does_not_fit)
{
    load_program("dorvik1");
    for (const plan_case &c : kPlanErrors) {
        SCOPED_TRACE(c.text);
        try {
            plan(std::string("@3 force IN_A TRUE\n") + c.text + "\n");
            ADD_FAILURE() << "accepted";
        } catch (const scenario_error &e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // Many of these plans hold a valid force before the bad line, and even that one must not have
    // reached the session.
    EXPECT_TRUE(session_->watch_list().empty()) << "a plan touches no session";
}

// In real time an edit counts only if its cycle had not begun: a hook that
// waits until the PLC thread has begun cycle 4 makes its edit too late.
TEST_F(host_scenario_run, a_real_time_edit_after_its_cycle_began_is_reported)
{
    load_program("dorvik1");
    const qxhost::scenario_plan p = plan("@4 force IN_A TRUE\n"
                                         "@6 expect IN_A TRUE\n");
    scenario_runner runner(p, *session_);
    // The library's own cycle counter, which advances on the PLC thread while the hooks watch it.
    const uint32_t *tick = plc_->api().__tick;
    const qxhost::cycle_hooks hooks{[&](uint32_t c) {
                                        // Holds back only the edit for cycle 4, until the counter
                                        // shows that the cycle has begun. The short sleep leaves
                                        // the processor to the PLC thread.
                                        while (c == 4 &&
                                               qxtest::shared(tick) < 4)
                                            plat_sleep_ms(1);
                                        return runner.before_cycle(c);
                                    },
                                    [&](const cycle_view &c) {
                                        // The one expectation is for cycle 6, which this run does
                                        // not reach, so no check may report anything.
                                        EXPECT_TRUE(runner.check(c).empty());
                                        return true;
                                    }};
    const qxhost::cycle_run_result result =
        qxhost::run_cycles(plc_->lib(), *session_, {false, 6, 1000000}, hooks);
    // The late edit ends the run: cycle 4 is named as the late one, and the three cycles before it
    // are the ones that count as run.
    EXPECT_EQ(result.late_cycle, 4u);
    EXPECT_EQ(result.cycles_run, 3u);
    EXPECT_FALSE(plc_->lib().running());
}

} // namespace
