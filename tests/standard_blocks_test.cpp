// The standard blocks in real cycles (the standard_library fixture runs
// each once per cycle on inputs the test writes): TON's state table and
// time arithmetic, the edge detectors, CTU, guarded writes on every cell
// and the always-retained edge memories.
#include "plc_test.h"

namespace {

constexpr IEC_TIME ms(int32_t milliseconds)
{
    return {milliseconds / 1000, (milliseconds % 1000) * 1000000};
}

class standard_blocks : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("standard_library");
        p->start_manual();
    }
    template <class T> void force(const std::string &name, T value)
    {
        p->force(name, value);
    }
    void release(const std::string &name) { p->release(name); }
    IEC_TIME time(const std::string &name) { return p->get<IEC_TIME>(name); }
    int mode() { return p->get<int8_t>("TIMER.MODE"); }
    IEC_TIME elapsed() { return time("TIMER.ET"); }
    bool q() { return p->get_bool("TIMER.Q"); }

    std::unique_ptr<qxtest::plc> p;
};

// One execution per row: IN as given, then MODE, Q and ET as expected.
struct timer_row {
    bool in;
    int mode;
    bool q;
    int32_t et_ms;
};

TEST_F(standard_blocks, ton_walks_its_state_table)
{
    p->put("TIMER.PT", ms(60));
    const timer_row rows[] = {
        {false, 0, false, 0}, // idle
        {true, 1, false, 0},  // rising edge: timing, ET not yet written
        {true, 1, false, 20}, {true, 1, false, 40},
        {true, 2, true, 60}, // due time reached: elapsed, ET = PT
        {true, 2, true, 60},  {false, 0, false, 0}, // IN falls
        {true, 1, false, 0},  {true, 1, false, 20},
        {false, 0, false, 0}, // IN falls while timing
    };
    for (const timer_row &row : rows) {
        p->put_bool("TIMER.IN", row.in);
        p->cycle();
        const size_t at = &row - rows;
        EXPECT_EQ(mode(), row.mode) << "row " << at;
        EXPECT_EQ(q(), row.q) << "row " << at;
        EXPECT_EQ(elapsed(), ms(row.et_ms)) << "row " << at;
        EXPECT_EQ(p->get_bool("TIMER.IN_PREV"), row.in) << "row " << at;
        EXPECT_EQ(time("TIMER.NOW"), p->now) << "row " << at;
    }
}

TEST_F(standard_blocks, ton_first_execution_and_zero_preset)
{
    // IN TRUE in the very first execution is a rising edge; with PT T#0s Q
    // comes one execution later, never in the same one.
    p->put_bool("TIMER.IN", true);
    p->cycle();
    EXPECT_EQ(mode(), 1);
    EXPECT_FALSE(q());
    EXPECT_EQ(time("TIMER.T_START"), p->now);
    p->cycle();
    EXPECT_TRUE(q());
    EXPECT_EQ(elapsed(), ms(0));
}

TEST_F(standard_blocks, ton_preset_changes_apply_while_timing_only)
{
    p->put("TIMER.PT", ms(40));
    p->put_bool("TIMER.IN", true);
    p->cycles(2);
    p->put("TIMER.PT", ms(100)); // extends the due time at once
    p->cycles(2);
    EXPECT_FALSE(q());
    EXPECT_EQ(elapsed(), ms(60));
    p->cycles(2);
    EXPECT_TRUE(q());
    EXPECT_EQ(elapsed(), ms(100));
    p->put("TIMER.PT", ms(20)); // while elapsed, ET keeps its PT
    p->cycle();
    EXPECT_EQ(elapsed(), ms(100));
}

TEST_F(standard_blocks, ton_with_en_false_keeps_everything_but_eno)
{
    p->put("TIMER.PT", ms(1000));
    p->put_bool("TIMER.IN", true);
    p->cycles(2);
    const IEC_TIME start = time("TIMER.T_START");
    force<uint8_t>("TIMER.EN", 0);
    p->put_bool("TIMER.IN", false);
    p->cycles(10);
    EXPECT_FALSE(p->get_bool("TIMER.ENO"));
    EXPECT_EQ(mode(), 1);
    EXPECT_EQ(elapsed(), ms(20));
    EXPECT_TRUE(p->get_bool("TIMER.IN_PREV"));
    // Timing resumes against the old start: ET jumps by the time disabled.
    release("TIMER.EN");
    p->put_bool("TIMER.EN", true);
    p->put_bool("TIMER.IN", true);
    p->cycle();
    EXPECT_TRUE(p->get_bool("TIMER.ENO"));
    EXPECT_EQ(time("TIMER.T_START"), start);
    EXPECT_EQ(elapsed(), ms(240));
}

TEST_F(standard_blocks, ton_elapsed_time_follows_a_stamp_that_goes_back)
{
    p->put("TIMER.PT", ms(5000));
    p->now = {999, 990000000};
    p->put_bool("TIMER.IN", true);
    p->cycle(); // starts at 1000 s 10 ms
    p->cycles(2);
    EXPECT_EQ(elapsed(), ms(40)) << "borrow across the second";
    p->now = {999, 970000000};
    p->cycle(); // 999 s 990 ms, 20 ms before the start
    EXPECT_EQ(elapsed(), ms(-20));
    EXPECT_EQ(mode(), 1);
}

TEST_F(standard_blocks, ton_mode_forced_idle_waits_for_in_to_fall)
{
    p->put("TIMER.PT", ms(40));
    p->put_bool("TIMER.IN", true);
    p->cycle();
    force<int8_t>("TIMER.MODE", 0);
    p->cycles(5);
    EXPECT_FALSE(q());
    release("TIMER.MODE");
    p->cycles(3);
    EXPECT_EQ(mode(), 0) << "IN_PREV is TRUE: no rising edge";
    p->put_bool("TIMER.IN", false);
    p->cycle();
    p->put_bool("TIMER.IN", true);
    p->cycle();
    EXPECT_EQ(mode(), 1);
}

TEST_F(standard_blocks, forced_outputs_hold_while_state_follows_the_inputs)
{
    p->put("TIMER.PT", ms(40));
    force<uint8_t>("TIMER.Q", 1);
    force<uint8_t>("RISE.Q", 0);
    force<uint8_t>("FALL.Q", 1);
    p->put_bool("TIMER.IN", true);
    p->put_bool("RISE.CLK", true);
    p->put_bool("FALL.CLK", true);
    p->cycles(4);
    EXPECT_TRUE(q());
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(elapsed(), ms(40));
    EXPECT_FALSE(p->get_bool("RISE.Q"));
    EXPECT_TRUE(p->get_bool("RISE.M"));
    EXPECT_TRUE(p->get_bool("FALL.Q"));
    EXPECT_FALSE(p->get_bool("FALL.M"));
    p->put_bool("TIMER.IN", false);
    p->cycle();
    EXPECT_TRUE(q());
    EXPECT_EQ(mode(), 0);
    EXPECT_EQ(elapsed(), ms(0));
}

// One execution per row: CLK as given, then Q of R_TRIG and of F_TRIG.
TEST_F(standard_blocks, edge_detectors_pulse_once_per_edge)
{
    const struct {
        bool clk, rise, fall;
    } rows[] = {
        {false, false, true}, // F_TRIG's memory starts FALSE
        {false, false, false}, {true, true, false},   {true, false, false},
        {false, false, true},  {false, false, false}, {true, true, false},
    };
    for (const auto &row : rows) {
        p->put_bool("RISE.CLK", row.clk);
        p->put_bool("FALL.CLK", row.clk);
        p->cycle();
        EXPECT_EQ(p->get_bool("RISE.Q"), row.rise) << "row " << &row - rows;
        EXPECT_EQ(p->get_bool("FALL.Q"), row.fall) << "row " << &row - rows;
        EXPECT_EQ(p->get_bool("RISE.M"), row.clk);
        EXPECT_EQ(p->get_bool("FALL.M"), !row.clk);
    }
}

TEST_F(standard_blocks, edge_detectors_with_en_false_hold_q_and_memory)
{
    p->put_bool("RISE.CLK", true);
    p->cycle();
    p->put_bool("RISE.EN", false);
    p->put_bool("RISE.CLK", false);
    p->cycles(2);
    EXPECT_FALSE(p->get_bool("RISE.ENO"));
    EXPECT_TRUE(p->get_bool("RISE.Q"));
    EXPECT_TRUE(p->get_bool("RISE.M"));
}

TEST_F(standard_blocks, ctu_counts_edges_up_to_the_preset)
{
    p->put<int16_t>("COUNTER.PV", 3);
    for (int pulse = 1; pulse <= 5; ++pulse) {
        p->put_bool("COUNTER.CU", true);
        p->cycles(2); // held TRUE for two executions: one count
        p->put_bool("COUNTER.CU", false);
        p->cycle();
        EXPECT_EQ(p->get<int16_t>("COUNTER.CV"), std::min(pulse, 3));
        EXPECT_EQ(p->get_bool("COUNTER.Q"), pulse >= 3);
    }
    p->put_bool("COUNTER.R", true);
    p->put_bool("COUNTER.CU", true);
    p->cycle();
    EXPECT_EQ(p->get<int16_t>("COUNTER.CV"), 0) << "reset wins over an edge";
    EXPECT_FALSE(p->get_bool("COUNTER.Q"));
    // A negative preset: CV 0 already reaches it, and nothing counts.
    p->put_bool("COUNTER.R", false);
    p->put<int16_t>("COUNTER.PV", -1);
    p->put_bool("COUNTER.CU", false);
    p->cycle();
    p->put_bool("COUNTER.CU", true);
    p->cycle();
    EXPECT_EQ(p->get<int16_t>("COUNTER.CV"), 0);
    EXPECT_TRUE(p->get_bool("COUNTER.Q"));
}

// Inputs a busy run drives: edges, timing, counting and a reset.
void drive_busy_inputs(qxtest::plc &p, int cycle)
{
    p.put("TIMER.PT", ms(40));
    p.put_bool("TIMER.IN", cycle % 7 < 5);
    p.put_bool("RISE.CLK", cycle % 2);
    p.put_bool("FALL.CLK", cycle % 3 == 0);
    p.put_bool("COUNTER.CU", cycle % 2);
    p.put<int16_t>("COUNTER.PV", 4);
    p.put_bool("COUNTER.R", cycle == 15);
}

bool is_driven_input(const std::string &name)
{
    for (const char *input :
         {".EN", ".IN", ".PT", ".CLK", ".CU", ".R", ".PV"}) {
        if (name.ends_with(input) && name != "COUNTER.CU_EDGE.CLK")
            return true;
    }
    return false;
}

// Every cell a body writes, forced to a value no body ever writes (BOOL 2,
// other types all 0x55 bytes), keeps it through a busy run; unforced, the
// same run changes it.
TEST_F(standard_blocks, every_written_cell_keeps_a_forced_value)
{
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        if (is_driven_input(v.name))
            continue;
        const uint32_t size = qx_type_size(v.type_code);
        const std::vector<uint8_t> held =
            v.type_code == QX_BOOL ? std::vector<uint8_t>{2}
                                   : std::vector<uint8_t>(size, 0x55);
        for (bool forced : {false, true}) {
            auto run = load_fixture("standard_library");
            run->start_manual();
            std::memcpy(run->cell(v.index), held.data(), size);
            if (forced)
                run->flags(v.index) |= VAR_FORCED;
            bool kept = true;
            for (int cycle = 0; cycle < 30; ++cycle) {
                drive_busy_inputs(*run, cycle);
                run->cycle();
                kept = kept &&
                       std::memcmp(run->cell(v.index), held.data(), size) == 0;
            }
            EXPECT_EQ(kept, forced) << v.name << (forced ? " forced" : "");
        }
    }
}

TEST_F(standard_blocks, init_values_and_retained_memories)
{
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        const bool is_memory = v.name.ends_with(".M");
        EXPECT_EQ((p->flags(v.index) & VAR_RETAINED) != 0, is_memory) << v.name;
        const bool starts_true =
            v.name.ends_with(".EN") || v.name.ends_with(".ENO");
        if (v.type_code == QX_BOOL) {
            EXPECT_EQ(p->get_bool(v.name), starts_true) << v.name;
        }
    }
    EXPECT_EQ(p->index_of("COUNTER.CU_EDGE.M"), 31u);
}

} // namespace
