// Through the loader: every deliverable resolves the expected names, plain
// and undecorated, and none that are internal. check_exports.py compares the
// whole export tables.
#include "plc_test.h"

#include <fstream>

namespace {

std::vector<std::string> expected_exports()
{
    std::ifstream list(QX_TEST_EXPECTED_EXPORTS);
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    }
    return names;
}

// Internal state, our own plumbing and the platform layer stay hidden.
const char *const hidden_names[] = {
    "init_level",        "quabrix_dll_init",   "quabrix_dll_destroy",
    "qx_variable_count", "qx_sample_capacity", "plc_timer_object",
    "debug_sem_object",  "plat_sem_create",    "plat_timer_wait",
    "plat_wall_clock",   "_startPLC",          "startPLC@8"};

class exports_test : public qxtest::plc_test,
                     public ::testing::WithParamInterface<std::string> {};

TEST_P(exports_test, names_are_exported_plainly_and_internals_hidden)
{
    auto p = load(GetParam());
    const std::vector<std::string> names = expected_exports();
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names)
        EXPECT_NE(p->lib().symbol(name.c_str()), nullptr) << name;
    const std::string program = p->lib().description().program;
    for (const std::string suffix : {"_init__", "_body__"})
        EXPECT_NE(p->lib().symbol((program + suffix).c_str()), nullptr)
            << program << suffix;
    for (const char *name : hidden_names)
        EXPECT_EQ(p->lib().symbol(name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(all, exports_test,
                         ::testing::ValuesIn(qxtest::deliverable_names()),
                         [](const auto &info) { return info.param; });

} // namespace
