// The public header compiled as C gives the same sizes and codes.
#include "plc_test.h"

extern "C" uint32_t c_host_sample_size(const dbgvardsc_t *entries,
                                       size_t count);
extern "C" int c_host_flags_are_distinct(void);

namespace {

TEST(c_header, serves_a_host_written_in_c)
{
    EXPECT_TRUE(c_host_flags_are_distinct());
    const dbgvardsc_t entries[] = {{nullptr, QX_STRING},
                                   {nullptr, QX_TIME + QX_ACCESS_POINTER},
                                   {nullptr, QX_BOOL + QX_ACCESS_OUTPUT},
                                   {nullptr, QX_TYPE_NONE}};
    EXPECT_EQ(c_host_sample_size(entries, 4), 127u + 8u + 1u);
}

} // namespace
