// The declaration model on a test-only program: record layout and table
// order with nested blocks, initial values, retain flags, EN/ENO and the
// guarded write inside blocks.
#include "plc_test.h"

#include "iec_types.h"

namespace {

// Each test gets its own load of the fixture program, so forced cells, flags and block state
// cannot leak from one test into the next. Nothing runs between the steps of a test: inputs are
// written first, then cycle() executes the program, and only then are the outputs read.
class program_model : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("fixture_pou");
        p->start_manual();
    }
    std::unique_ptr<qxtest::plc> p;
};

TEST_F(program_model, table_lists_every_cell_in_instance_order)
{
    // A block instance expands where it is declared: EN and ENO first, then its own variables. The
    // nested EDGE_IN therefore puts its five cells between TOGGLE1.Q and TOGGLE1.COUNT. An index
    // is a position in this list, so inserting a variable shifts every later index.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"IN", "BOOL"},
        {"ENABLE", "BOOL"},
        {"LABEL", "STRING"},
        {"DELAY", "TIME"},
        {"LEVEL", "REAL"},
        {"TOGGLE1.EN", "BOOL"},
        {"TOGGLE1.ENO", "BOOL"},
        {"TOGGLE1.SET", "BOOL"},
        {"TOGGLE1.Q", "BOOL"},
        {"TOGGLE1.EDGE_IN.EN", "BOOL"},
        {"TOGGLE1.EDGE_IN.ENO", "BOOL"},
        {"TOGGLE1.EDGE_IN.CLK", "BOOL"},
        {"TOGGLE1.EDGE_IN.Q", "BOOL"},
        {"TOGGLE1.EDGE_IN.M", "BOOL"},
        {"TOGGLE1.COUNT", "INT"},
        {"OUT", "BOOL"},
    };
    const auto &variables = p->lib().description().variables;
    ASSERT_EQ(variables.size(), expected.size());
    const uint8_t *previous_end = nullptr;
    for (uint32_t i = 0; i < variables.size(); ++i) {
        EXPECT_EQ(variables[i].index, i);
        EXPECT_EQ(variables[i].name, expected[i].first);
        EXPECT_EQ(variables[i].type, expected[i].second);
        // The description and the library's own table are separate sources for the type code and
        // must agree.
        EXPECT_EQ(variables[i].type_code, p->entry(i).type_code);
        // Cells lie back to back in declaration order inside the record.
        EXPECT_GT(p->cell(i), previous_end);
        // The flags byte follows the value it belongs to, so its address serves as the end of this
        // cell. The next cell must start strictly after it.
        previous_end = &p->flags(i);
    }
    auto *instance = p->symbol<uint8_t>("RES0__INSTANCE0");
    EXPECT_EQ(p->cell(0), instance);
}

TEST_F(program_model, init_writes_declared_values)
{
    EXPECT_TRUE(p->get_bool("ENABLE"));
    EXPECT_TRUE(p->get_bool("TOGGLE1.EN"));
    EXPECT_TRUE(p->get_bool("TOGGLE1.ENO"));
    EXPECT_TRUE(p->get_bool("TOGGLE1.EDGE_IN.ENO"));
    // TIME holds whole seconds and nanoseconds apart: 3.25 s is 3 and 250000000.
    IEC_TIME delay = p->get<IEC_TIME>("DELAY");
    EXPECT_EQ(delay.tv_sec, 3);
    EXPECT_EQ(delay.tv_nsec, 250000000);
    EXPECT_EQ(p->get<float>("LEVEL"), 1.5f);
    // A STRING cell has 127 value bytes, a length byte and 126 characters. An empty initial value
    // clears them all, not just the length.
    const uint8_t *label = p->cell(p->index_of("LABEL"));
    EXPECT_EQ(std::vector<uint8_t>(label, label + 127),
              std::vector<uint8_t>(127, 0));
}

TEST_F(program_model, only_declared_retained_cells_carry_the_retain_flag)
{
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        // The whole flags byte is compared, so a stray watch or force bit fails here as well.
        EXPECT_EQ(p->flags(v.index), v.retained ? VAR_RETAINED : 0) << v.name;
        EXPECT_EQ(v.retained, v.name == "TOGGLE1.EDGE_IN.M") << v.name;
    }
}

TEST_F(program_model, init_with_retain_marks_every_cell_and_clears_nothing)
{
    auto init = p->symbol<void(void *, uint8_t)>("FIXTURE_POU_init__");
    // Both the flags and the value are set beforehand, to show that a second initialisation adds
    // the retain flag to the bits already there and still resets the value to FALSE.
    p->flags(p->index_of("OUT")) |= VAR_WATCHED | VAR_FORCED;
    p->put_bool("OUT", true);
    init(p->symbol<void>("RES0__INSTANCE0"), 1);
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        uint8_t expected = VAR_RETAINED;
        if (v.name == "OUT")
            expected |= VAR_WATCHED | VAR_FORCED;
        EXPECT_EQ(p->flags(v.index), expected) << v.name;
    }
    // Initialisation writes whatever VAR_FORCED says.
    EXPECT_FALSE(p->get_bool("OUT"));
}

TEST_F(program_model, nested_blocks_run_through_their_instances)
{
    // IN rises in executions 0, 3 and 6, which gives the counts 1, 2 and 3. The repeated TRUE in
    // execution 1 is no edge. OUT is TRUE while the count is odd.
    const std::vector<bool> in = {1, 1, 0, 1, 0, 0, 1};
    const std::vector<int16_t> count = {1, 1, 1, 2, 2, 2, 3};
    for (size_t i = 0; i < in.size(); ++i) {
        p->put_bool("IN", in[i]);
        p->cycle();
        EXPECT_EQ(p->get<int16_t>("TOGGLE1.COUNT"), count[i]) << i;
        EXPECT_EQ(p->get_bool("OUT"), count[i] % 2 == 1) << i;
    }
}

TEST_F(program_model, disabled_block_clears_eno_and_keeps_its_state)
{
    p->put_bool("IN", true);
    p->cycle();
    ASSERT_TRUE(p->get_bool("TOGGLE1.Q"));
    p->put_bool("ENABLE", false);
    p->put_bool("IN", false);
    p->cycles(2);
    EXPECT_FALSE(p->get_bool("TOGGLE1.ENO"));
    EXPECT_TRUE(p->get_bool("TOGGLE1.Q"));
    EXPECT_TRUE(p->get_bool("TOGGLE1.EDGE_IN.M"));
    EXPECT_EQ(p->get<int16_t>("TOGGLE1.COUNT"), 1);
    // IN fell and rose while the block was disabled: it never saw the fall,
    // so there is no edge when it runs again.
    p->put_bool("IN", true);
    p->cycle();
    EXPECT_EQ(p->get<int16_t>("TOGGLE1.COUNT"), 1);
    p->put_bool("ENABLE", true);
    p->cycle();
    EXPECT_TRUE(p->get_bool("TOGGLE1.ENO"));
    // M stayed TRUE from the last enabled execution, so IN being TRUE again looks unchanged. Had
    // the block seen the fall, the count would now be 2.
    EXPECT_EQ(p->get<int16_t>("TOGGLE1.COUNT"), 1) << "edge memory held TRUE";
}

TEST_F(program_model, forced_cells_inside_blocks_keep_their_values)
{
    p->force_bool("TOGGLE1.ENO", true);
    p->force_bool("TOGGLE1.Q", false);
    p->put_bool("ENABLE", false);
    p->cycle();
    EXPECT_TRUE(p->get_bool("TOGGLE1.ENO")) << "a forced ENO stays";
    p->put_bool("ENABLE", true);
    p->put_bool("IN", true);
    p->cycle();
    EXPECT_FALSE(p->get_bool("TOGGLE1.Q"));
    EXPECT_TRUE(p->get_bool("TOGGLE1.EDGE_IN.M")) << "unforced state follows";
    // The edge is counted although Q is held FALSE: a force protects one cell and does not stop
    // the block's body.
    EXPECT_EQ(p->get<int16_t>("TOGGLE1.COUNT"), 1);
}

} // namespace
