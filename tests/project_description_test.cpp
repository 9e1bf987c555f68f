// Every deliverable's project description against its library's table, and
// the table's shape per deliverable.
#include "plc_test.h"

#include <map>

namespace {

// The expected figures for one deliverable. The retained indices must be in ascending order,
// because the test collects them in table order and compares the lists without sorting.
struct table_shape {
    uint32_t entries;
    std::map<uint32_t, uint32_t> count_by_code;
    // The sum of the value sizes in bytes, flags not included. For kestova1 this is 10 BOOL of 1
    // byte, 4 TIME of 8 and 1 SINT of 1, so 10 + 32 + 1 = 43.
    uint32_t sample_capacity;
    std::vector<uint32_t> retained;
};

constexpr uint32_t kWide = QX_LREAL;

// Keyed by the deliverable's name. A deliverable without an entry here fails its tests, so a new
// one needs its shape added.
const std::map<std::string, table_shape> shapes = {
    {"orvanta2",
     {111,
      {{QX_BOOL, 75}, {QX_REAL, 3}, {QX_UINT, 7}, {QX_TIME, 21}, {QX_SINT, 5}},
      274,
      {78, 88, 93, 98}}},
    {"brelloc1",
     {103,
      {{QX_BOOL, 85},
       {QX_REAL, 2},
       {QX_INT, 4},
       {QX_WORD, 2},
       {QX_TIME, 8},
       {QX_SINT, 2}},
      171,
      {31, 56, 67, 72, 77, 82, 87, 92, 97, 102}}},
    {"kestova4", {44, {{QX_BOOL, 29}, {QX_TIME, 12}, {QX_SINT, 3}}, 128, {}}},
    {"dorvik5",
     {34, {{QX_BOOL, 29}, {QX_TIME, 4}, {QX_SINT, 1}}, 62, {23, 28, 33}}},
    {"kestova3", {31, {{QX_BOOL, 21}, {QX_TIME, 8}, {QX_SINT, 2}}, 87, {}}},
    {"kestova2", {18, {{QX_BOOL, 13}, {QX_TIME, 4}, {QX_SINT, 1}}, 46, {}}},
    {"dorvik4", {43, {{QX_BOOL, 43}}, 43, {12, 17, 22, 27, 32, 37, 42}}},
    {"fennick2",
     {14, {{QX_BOOL, 6}, {QX_REAL, 3}, {QX_INT, 2}, {QX_WORD, 3}}, 28, {9}}},
    {"kestova1", {15, {{QX_BOOL, 10}, {QX_TIME, 4}, {QX_SINT, 1}}, 43, {}}},
    {"PIRROW1", {3, {{QX_WORD, 3}}, 6, {}}},
    {"dorvik6", {11, {{QX_BOOL, 11}}, 11, {10}}},
    {"fennock1", {4, {{QX_BOOL, 1}, {QX_WORD, 3}}, 7, {}}},
    {"dorvik2", {5, {{QX_BOOL, 5}}, 5, {}}},
    {"dorvik1", {5, {{QX_BOOL, 5}}, 5, {}}},
    {"tamsibel",
     {21, {{QX_BOOL, 8}, {QX_INT, 2}, {QX_WORD, 9}, {kWide, 2}}, 46, {}}},
    {"dorvik3", {7, {{QX_BOOL, 7}}, 7, {}}},
};

class description_test : public qxtest::plc_test,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(description_test, matches_the_library_table)
{
    auto p = load(GetParam());
    const auto &variables = p->lib().description().variables;
    // Checked before the lookup below, since at() throws on a missing key and would hide this
    // message.
    ASSERT_TRUE(shapes.count(GetParam())) << "no expected shape";
    const table_shape &shape = shapes.at(GetParam());
    ASSERT_EQ(variables.size(), shape.entries);
    std::map<uint32_t, uint32_t> counts;
    uint32_t capacity = 0;
    for (uint32_t i = 0; i < variables.size(); ++i) {
        EXPECT_EQ(variables[i].index, i);
        EXPECT_EQ(variables[i].type_code, p->entry(i).type_code)
            << variables[i].name;
        // A type gets a map entry only once it is met, so comparing the whole maps also catches a
        // type that the shape does not list.
        ++counts[variables[i].type_code];
        capacity += qx_type_size(variables[i].type_code);
    }
    EXPECT_EQ(counts, shape.count_by_code);
    EXPECT_EQ(capacity, shape.sample_capacity);
}

// The cells the program marks retained, as the running library reports
// them, and the retain size they add up to.
TEST_P(description_test, retains_exactly_the_edge_memories)
{
    auto p = load(GetParam());
    p->start_manual();
    const table_shape &shape = shapes.at(GetParam());
    std::vector<uint32_t> from_flags, from_description;
    for (const qxhost::variable_info &v : p->lib().description().variables) {
        // Only the retain bit is tested; other bits in the flags byte do not matter here.
        if (p->flags(v.index) & VAR_RETAINED)
            from_flags.push_back(v.index);
        if (v.retained)
            from_description.push_back(v.index);
    }
    EXPECT_EQ(from_flags, shape.retained);
    EXPECT_EQ(from_description, shape.retained);
    // The retain size can be compared with a number of cells because each retained cell is a BOOL
    // of one byte, which the loop below confirms. A retained cell of a wider type would break this
    // equality.
    EXPECT_EQ(p->symbol<qx_retain_info>("retain_info")->size,
              shape.retained.size());
    for (uint32_t index : shape.retained)
        EXPECT_EQ(p->entry(index).type_code, QX_BOOL) << index;
}

// The deliverable's name becomes the test's name suffix, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(all, description_test,
                         ::testing::ValuesIn(qxtest::deliverable_names()),
                         [](const auto &info) { return info.param; });

} // namespace
