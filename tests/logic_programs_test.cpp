// DORVIK1 to DORVIK3: truth tables, and forced cells under the guarded
// write.
#include "plc_test.h"

namespace {

using qxtest::plc_test;

// One cycle's inputs and the outputs expected after it, matched by position to the name lists of
// the logic_program that holds the row.
struct truth_row {
    std::vector<bool> inputs;
    std::vector<bool> outputs;
};

struct logic_program {
    std::string deliverable;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<truth_row> rows;
};

// The last row of each table sets all inputs TRUE and expects every output TRUE; both forcing
// tests below rely on that.
const logic_program programs[] = {
    {"dorvik1",
     {"IN_A", "IN_B"},
     {"AND_OUT1", "AND_OUT2"},
     {{{0, 0}, {0, 0}}, {{1, 0}, {0, 0}}, {{0, 1}, {0, 0}}, {{1, 1}, {1, 1}}}},
    {"dorvik2",
     {"IN_A", "IN_B"},
     {"OR_OUT1", "OR_OUT2"},
     {{{0, 0}, {0, 0}}, {{1, 0}, {1, 1}}, {{0, 1}, {1, 1}}, {{1, 1}, {1, 1}}}},
    {"dorvik3",
     {"IN_A", "IN_B", "IN_C", "IN_D"},
     {"MIX_OUT"},
     {{{0, 0, 0, 0}, {0}},
      {{1, 0, 1, 0}, {1}},
      {{0, 1, 1, 0}, {1}},
      {{0, 1, 0, 1}, {1}},
      {{1, 0, 0, 1}, {0}},
      {{1, 1, 0, 0}, {0}},
      {{0, 0, 1, 1}, {0}},
      {{1, 1, 1, 1}, {1}}}},
};

class logic_test : public plc_test,
                   public ::testing::WithParamInterface<logic_program> {};

TEST_P(logic_test, starts_all_false_and_follows_its_truth_table)
{
    const logic_program &program = GetParam();
    auto p = load(program.deliverable);
    p->start_manual();
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        EXPECT_FALSE(p->get_bool(v.name)) << v.name;
        EXPECT_EQ(p->flags(v.index), 0) << v.name;
    }
    // All rows run on one instance with no restart between them, so an output that stuck would
    // show: in dorvik3 MIX_OUT must fall from 1 to 0 between rows 3 and 4.
    for (const truth_row &row : program.rows) {
        for (size_t i = 0; i < row.inputs.size(); ++i)
            p->put_bool(program.inputs[i], row.inputs[i]);
        p->cycle();
        // The row number in the failure text is a pointer difference, which works because row is a
        // reference into program.rows, not a copy.
        for (size_t i = 0; i < row.outputs.size(); ++i)
            EXPECT_EQ(p->get_bool(program.outputs[i]), row.outputs[i])
                << program.outputs[i] << " in row " << &row - &program.rows[0];
    }
}

TEST_P(logic_test, a_forced_output_holds_while_the_rest_is_computed)
{
    const logic_program &program = GetParam();
    const std::string &held = program.outputs.front();
    auto p = load(program.deliverable);
    p->start_manual();
    // FALSE is the opposite of what all-TRUE inputs compute, so the check can pass only if the
    // force holds against the program's own result.
    p->force_bool(held, false);
    for (const std::string &input : program.inputs)
        p->put_bool(input, true);
    p->cycles(2);
    EXPECT_FALSE(p->get_bool(held));
    // Starts at 1 to skip the held output; dorvik3 has a single output, so nothing is checked here
    // for it.
    for (size_t i = 1; i < program.outputs.size(); ++i)
        EXPECT_TRUE(p->get_bool(program.outputs[i])) << program.outputs[i];
    p->release(held);
    // The inputs are still TRUE, so one cycle after the release is enough to compute the output
    // afresh.
    p->cycle();
    EXPECT_TRUE(p->get_bool(held));
}

TEST_P(logic_test, a_forced_input_changes_outputs_in_the_same_cycle)
{
    const logic_program &program = GetParam();
    auto p = load(program.deliverable);
    p->start_manual();
    for (const std::string &input : program.inputs)
        p->force_bool(input, true);
    p->cycle();
    for (const std::string &output : program.outputs)
        EXPECT_TRUE(p->get_bool(output)) << output;
    for (const std::string &input : program.inputs)
        EXPECT_TRUE(p->get_bool(input)) << input;
}

TEST_F(plc_test, spare_variables_are_never_written)
{
    auto p = load("dorvik3");
    p->start_manual();
    // SPARE1 is set and SPARE2 keeps its initial FALSE, so a stray write of either value would
    // show in one of them.
    p->put_bool("SPARE1", true);
    for (const char *input : {"IN_A", "IN_B", "IN_C", "IN_D"})
        p->put_bool(input, true);
    p->cycles(3);
    EXPECT_TRUE(p->get_bool("SPARE1"));
    EXPECT_FALSE(p->get_bool("SPARE2"));
}

INSTANTIATE_TEST_SUITE_P(programs, logic_test, ::testing::ValuesIn(programs),
                         [](const auto &info) {
                             // The name becomes part of the test name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return info.param.deliverable;
                         });

} // namespace
