// The public headers compiled as C give the same sizes, codes and names.
#include "plc_test.h"

#include "quabrix_internals.h"

#include <string>

// These prototypes are written by hand. C linkage keeps parameter types out of the symbol name, so
// a signature that differs from the C definition still links, and the calls then misbehave.
extern "C" uint32_t c_host_sample_size(const dbgvardsc_t *entries,
                                       size_t count);
extern "C" int c_host_flags_are_distinct(void);
extern "C" const char *c_host_type_name(uint32_t type_code);
extern "C" int c_host_type_family(uint32_t type_code);
extern "C" uint32_t c_internals_retain_info_size(void);

namespace {

TEST(c_header, serves_a_host_written_in_c)
{
    EXPECT_TRUE(c_host_flags_are_distinct());
    const dbgvardsc_t entries[] = {{nullptr, QX_STRING},
                                   {nullptr, QX_TIME + QX_ACCESS_POINTER},
                                   {nullptr, QX_BOOL + QX_ACCESS_OUTPUT},
                                   {nullptr, QX_TYPE_NONE}};
    // The access offsets leave the sizes alone: the STRING counts 127, the TIME behind a pointer 8
    // and the output BOOL 1, while the no-type entry adds nothing, 136 in total.
    EXPECT_EQ(c_host_sample_size(entries, 4), 127u + 8u + 1u);
    EXPECT_EQ(c_internals_retain_info_size(), sizeof(qx_retain_info));
}

// Every type code, in C and in C++, from the one table of base types.
TEST(c_header, names_and_families_agree_with_cpp)
{
    for (uint32_t code = 0; code <= QX_TYPE_NONE; ++code) {
        // One side is wrapped in std::string so that the characters are compared; two plain char
        // pointers would compare by address.
        EXPECT_EQ(std::string(c_host_type_name(code)), qx_type_name(code))
            << code;
        EXPECT_EQ(c_host_type_family(code), int(qx_type_family_of(code)))
            << code;
    }
    struct expected {
        uint32_t code;
        const char *name;
        uint32_t size;
        qx_type_family family;
    };
    // The loop above shows only that C and C++ agree, so an error common to both would pass it.
    // These rows pin the values themselves, and the last one checks that a code beyond
    // QX_TYPE_NONE also counts as no type, with size 0.
    const expected cases[] = {
        {QX_REAL, "REAL", 4, QX_FAMILY_REAL},
        {QX_LINT + QX_ACCESS_POINTER, "LINT", 8, QX_FAMILY_SIGNED},
        {QX_UINT + QX_ACCESS_OUTPUT, "UINT", 2, QX_FAMILY_UNSIGNED},
        {QX_TIME, "TIME", 8, QX_FAMILY_DURATION},
        {QX_LWORD, "LWORD", 8, QX_FAMILY_BITS},
        {QX_BOOL, "BOOL", 1, QX_FAMILY_BOOL},
        {QX_STRING, "STRING", 127, QX_FAMILY_STRING},
        {QX_DT, "DT", 8, QX_FAMILY_DATE_AND_TIME},
        {QX_TYPE_NONE, "NONE", 0, QX_FAMILY_NONE},
        {QX_TYPE_NONE + 7, "NONE", 0, QX_FAMILY_NONE},
    };
    for (const expected &c : cases) {
        EXPECT_STREQ(qx_type_name(c.code), c.name) << c.code;
        EXPECT_EQ(qx_type_size(c.code), c.size) << c.code;
        EXPECT_EQ(qx_type_family_of(c.code), c.family) << c.code;
    }
}

} // namespace
