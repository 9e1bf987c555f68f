// PIRROW1 and CHECK0 (tamsibel): a WORD copied, or shifted right by 6,
// through a temporary, with forced inputs, temporaries and outputs.
#include "plc_test.h"

#include <cstring>

namespace {

// Runs a loaded program one cycle at a time and compares its 16-bit variables. A test calls
// start() first, since the helpers and the test bodies go through p, which is null until then. It
// then forces inputs, steps with p->cycle() and reads the results with word(). A force stays in
// place across cycles until it is released or replaced.
class word_copy : public qxtest::plc_test {
protected:
    void start(const char *deliverable)
    {
        p = load(deliverable);
        p->start_manual();
    }
    void force_word(const std::string &name, uint16_t value)
    {
        p->force(name, value);
    }
    uint16_t word(const char *name) const { return p->get<uint16_t>(name); }

    std::unique_ptr<qxtest::plc> p;
};

TEST_F(word_copy, pirrow1_copies_word_in_within_the_cycle)
{
    start("PIRROW1");
    // Cells start at zero, so 0 comes last: after 0x1234 it passes only if the copy really ran.
    for (uint16_t value : {1, 0x8000, 0xFFFF, 0x1234, 0}) {
        force_word("WORD_IN", value);
        p->cycle();
        EXPECT_EQ(word("MOVE_OUT"), value);
        EXPECT_EQ(word("WORD_OUT"), value);
        EXPECT_EQ(word("WORD_IN"), value);
    }
}

TEST_F(word_copy, pirrow1_forced_temporary_holds_the_output)
{
    start("PIRROW1");
    force_word("MOVE_OUT", 0xBEEF);
    for (uint16_t value : {7, 0xFFFF}) {
        force_word("WORD_IN", value);
        p->cycle();
        EXPECT_EQ(word("MOVE_OUT"), 0xBEEF);
        EXPECT_EQ(word("WORD_OUT"), 0xBEEF);
    }
    // WORD_IN is still forced to 0xFFFF from the last pass, so one cycle after the release both
    // words must show 0xFFFF.
    p->release("MOVE_OUT");
    p->cycle();
    EXPECT_EQ(word("MOVE_OUT"), 0xFFFF);
    EXPECT_EQ(word("WORD_OUT"), 0xFFFF);
}

TEST_F(word_copy, pirrow1_forced_output_leaves_the_temporary_following)
{
    start("PIRROW1");
    // Forcing the end of the chain must not reach back: MOVE_OUT still takes each new input.
    force_word("WORD_OUT", 0xBEEF);
    for (uint16_t value : {7, 0xFFFF}) {
        force_word("WORD_IN", value);
        p->cycle();
        EXPECT_EQ(word("MOVE_OUT"), value);
        EXPECT_EQ(word("WORD_OUT"), 0xBEEF);
    }
}

TEST_F(word_copy, check0_shifts_word2_right_by_6)
{
    start("tamsibel");
    struct shift_case {
        uint16_t in;
        uint16_t out;
    };
    // The shift drops the low six bits and fills with zeros: 63 gives 0, 1000 gives 15, and 0x8000
    // gives 512 with no sign bit spread.
    const shift_case shifts[] = {{65535, 1023}, {63, 0},       {64, 1},
                                 {1000, 15},    {0x8000, 512}, {0, 0}};
    for (const shift_case &s : shifts) {
        force_word("WORD2", s.in);
        p->cycle();
        EXPECT_EQ(word("SHR_OUT"), s.out) << s.in;
        EXPECT_EQ(word("WORD5"), s.out) << s.in;
    }
}

TEST_F(word_copy, check0_forced_temporary_holds_word5_even_above_1023)
{
    start("tamsibel");
    // A 16-bit word shifted right by 6 is at most 1023, so 4000 in WORD5 can only come from the
    // force.
    force_word("SHR_OUT", 4000);
    for (uint16_t value : {65535, 64}) {
        force_word("WORD2", value);
        p->cycle();
        EXPECT_EQ(word("WORD5"), 4000);
    }
    p->release("SHR_OUT");
    p->cycle();
    // WORD2 is still forced to 64, and 64 shifted right by 6 is 1.
    EXPECT_EQ(word("WORD5"), 1);
}

// Every cell starts all-zero; the eighteen unused ones, given other
// contents, keep them however the shift runs.
TEST_F(word_copy, check0_never_writes_its_other_variables)
{
    start("tamsibel");
    const auto &variables = p->lib().description().variables;
    ASSERT_EQ(variables.size(), 21u);
    for (const qxhost::variable_info &v : variables) {
        const uint32_t size = qx_type_size(v.type_code);
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(p->cell(v.index)[i], 0) << v.name << " byte " << i;
    }
    EXPECT_EQ(qx_type_size(p->entry(p->index_of("WIDE0")).type_code), 8u);

    std::vector<std::vector<uint8_t>> contents;
    for (const qxhost::variable_info &v : variables) {
        // The final check looks up contents by v.index, so each index must equal its position in
        // the list.
        ASSERT_EQ(v.index, contents.size());
        std::vector<uint8_t> bytes(qx_type_size(v.type_code));
        // The start value moves with the index, so neighbouring cells differ: index 2 begins 0xA7,
        // 0xA8.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(0xA1 + 3 * v.index + i);
        if (v.type_code == p->entry(p->index_of("FLAG0")).type_code)
            bytes[0] = 1;
        // Written straight into the cell rather than forced, so that a write by the program would
        // show.
        std::memcpy(p->cell(v.index), bytes.data(), bytes.size());
        contents.push_back(bytes);
    }
    for (uint16_t value : {65535, 64, 0}) {
        force_word("WORD2", value);
        p->cycle();
    }
    for (const qxhost::variable_info &v : variables) {
        // These three are the shift's own input, temporary and output, which change with each
        // forced value.
        if (v.name == "WORD2" || v.name == "WORD5" || v.name == "SHR_OUT")
            continue;
        EXPECT_EQ(std::memcmp(p->cell(v.index), contents[v.index].data(),
                              contents[v.index].size()),
                  0)
            << v.name;
    }
}

} // namespace
