// Unpacking cells of every access kind, iteration over the table, and the
// type sizes.
#include "plc_test.h"

#include "cells.h"

#include <algorithm>

namespace {

// Reads a loaded fixture's descriptor table through the exported calls: UnpackVar turns an entry
// into a value pointer, a real pointer and flags, and the iterator hands typed entries to a
// callback. The library is loaded and started before each fixture test, and entry() takes its
// positions from the enum below. Flags are written straight into the cells, so the tests run no
// cycle of their own. The type size test needs no library.
class access_kinds : public qxtest::plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("access_kinds");
        p->start_manual();
    }
    const dbgvardsc_t *entry(uint32_t index) const
    {
        return &p->api().dbgvardsc[index];
    }
    std::unique_ptr<qxtest::plc> p;
};

// The values index dbgvardsc directly, so their order must match the fixture's table; ENTRIES
// comes last and serves as the loop bound.
enum fixture_index : uint32_t {
    FLAG,
    COUNT,
    UNTYPED,
    WORD_REF,
    LAMP_OUT,
    TEXT_REF,
    TEXT_OUT,
    PERIOD,
    NAME,
    RATIO,
    RATIO_REF,
    ENTRIES
};

TEST_F(access_kinds, direct_cells_report_their_own_flags_and_value)
{
    for (uint32_t index : {FLAG, COUNT, PERIOD, NAME, RATIO}) {
        uint8_t *cell = static_cast<uint8_t *>(entry(index)->cell);
        // A direct cell keeps its flag byte right behind the value, so the type size is its
        // offset.
        cell[qx_type_size(entry(index)->type_code)] = VAR_WATCHED | VAR_FORCED;
        void *real = nullptr;
        // Starting from 0xFF makes a missed write to flags show up.
        uint8_t flags = 0xFF;
        void *value = p->api().UnpackVar(entry(index), &real, &flags);
        EXPECT_EQ(value, cell) << index;
        EXPECT_EQ(real, cell) << index;
        EXPECT_EQ(flags, VAR_WATCHED | VAR_FORCED) << "no VAR_OUTPUT " << index;
    }
}

template <class Tag>
void check_pointer_cell(const qxhost::exports &api, const dbgvardsc_t *e,
                        bool output)
{
    auto *cell = static_cast<qx::pointer_cell<Tag> *>(e->cell);
    // The output bit follows from the entry's access kind, so it is expected in the reported flags
    // but not in the cell.
    const uint8_t output_bit = output ? VAR_OUTPUT : 0;
    void *real = nullptr;
    uint8_t flags = 0;

    cell->flags = VAR_WATCHED;
    EXPECT_EQ(api.UnpackVar(e, &real, &flags), cell->value_ptr);
    EXPECT_EQ(real, cell->value_ptr);
    EXPECT_EQ(flags, VAR_WATCHED | output_bit);

    cell->flags = VAR_WATCHED | VAR_FORCED;
    real = nullptr;
    EXPECT_EQ(api.UnpackVar(e, &real, &flags), &cell->forced_value);
    // Forcing redirects the value only; real still points at the variable behind the cell.
    EXPECT_EQ(real, cell->value_ptr);
    EXPECT_EQ(flags, VAR_WATCHED | VAR_FORCED | output_bit);
    EXPECT_EQ(cell->flags, VAR_WATCHED | VAR_FORCED)
        << "VAR_OUTPUT is never stored";
}

TEST_F(access_kinds, pointer_cells_report_forced_value_only_while_forced)
{
    check_pointer_cell<iec::WORD>(p->api(), entry(WORD_REF), false);
    check_pointer_cell<iec::BOOL>(p->api(), entry(LAMP_OUT), true);
    check_pointer_cell<iec::STRING>(p->api(), entry(TEXT_REF), false);
    check_pointer_cell<iec::STRING>(p->api(), entry(TEXT_OUT), true);
    // An 8-byte scalar's forced value sits at its own alignment.
    check_pointer_cell<iec::LREAL>(p->api(), entry(RATIO_REF), false);
}

TEST_F(access_kinds, the_no_type_code_yields_nothing)
{
    void *real = nullptr;
    uint8_t flags = 0xFF;
    EXPECT_EQ(p->api().UnpackVar(entry(UNTYPED), &real, &flags), nullptr);
    EXPECT_EQ(real, nullptr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(qx_type_size(QX_TYPE_NONE), 0u);
    EXPECT_EQ(qx_type_size(200), 0u);
}

// Global because the callback receives nothing but the entry; it must be cleared before each
// iteration.
std::vector<const dbgvardsc_t *> visited;

int record_visit(const dbgvardsc_t *e)
{
    visited.push_back(e);
    return 0;
}

TEST_F(access_kinds, iteration_visits_every_typed_entry_in_order)
{
    visited.clear();
    p->api().__for_each_variable_do(record_visit);
    std::vector<const dbgvardsc_t *> expected;
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        if (i != UNTYPED)
            expected.push_back(entry(i));
    }
    EXPECT_EQ(visited, expected);
}

TEST(type_sizes, repeat_for_every_access_kind)
{
    const uint32_t base[20] = {4, 8, 1, 2, 4, 8, 1,   2, 4, 8,
                               8, 1, 2, 4, 8, 1, 127, 8, 8, 8};
    // Sizes repeat in groups of 20 codes: 36 and 56 both leave 16, whose size is 127.
    for (uint32_t code = 0; code < 60; ++code)
        EXPECT_EQ(qx_type_size(code), base[code % 20]) << code;
    EXPECT_EQ(qx_type_size(36), 127u);
    EXPECT_EQ(qx_type_size(56), 127u);
}

} // namespace
