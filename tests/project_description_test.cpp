// Every deliverable's project description against its library's table, and
// the table's shape per deliverable.
#include "plc_test.h"

#include <map>

namespace {

struct table_shape {
    uint32_t entries;
    std::map<uint32_t, uint32_t> count_by_code;
    uint32_t sample_capacity;
};

const std::map<std::string, table_shape> shapes = {
    {"dorvik1", {5, {{QX_BOOL, 5}}, 5}},
    {"dorvik2", {5, {{QX_BOOL, 5}}, 5}},
    {"dorvik3", {7, {{QX_BOOL, 7}}, 7}},
};

class description_test : public qxtest::plc_test,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(description_test, matches_the_library_table)
{
    auto p = load(GetParam());
    const auto &variables = p->lib().description().variables;
    ASSERT_TRUE(shapes.count(GetParam())) << "no expected shape";
    const table_shape &shape = shapes.at(GetParam());
    ASSERT_EQ(variables.size(), shape.entries);
    std::map<uint32_t, uint32_t> counts;
    uint32_t capacity = 0;
    for (uint32_t i = 0; i < variables.size(); ++i) {
        EXPECT_EQ(variables[i].index, i);
        EXPECT_EQ(variables[i].type_code, p->entry(i).type_code)
            << variables[i].name;
        ++counts[variables[i].type_code];
        capacity += qx_type_size(variables[i].type_code);
    }
    EXPECT_EQ(counts, shape.count_by_code);
    EXPECT_EQ(capacity, shape.sample_capacity);
}

INSTANTIATE_TEST_SUITE_P(all, description_test,
                         ::testing::ValuesIn(qxtest::deliverable_names()),
                         [](const auto &info) { return info.param; });

} // namespace
