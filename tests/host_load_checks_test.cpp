// The host trusts no file it loads: a description's numbers must be whole
// and in range, its variables must be the library's, and a library cut
// short is refused before the loader maps it.
#include "load/deliverable.h"
#include "load/library_image.h"
#include "platform.h"
#include "plc_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Both arguments are pasted into the JSON as they stand, without quotes, so a caller can supply
// 1.0, true or a quoted "1" and have the parser see exactly that. The first variable is always
// valid, which leaves the second as the only cause of a refusal.
std::string description_text(const std::string &index,
                             const std::string &type_code)
{
    return R"({"deliverable": "d", "program": "P", "variables": [
        {"index": 0, "name": "A", "type": "BOOL", "type_code": 15,
         "retained": false},
        {"index": )" +
           index + R"(, "name": "B", "type": "BOOL", "type_code": )" +
           type_code + R"(, "retained": false}]})";
}

// What parse_description says of a description whose second variable has
// the given index and type code; empty when it accepts it.
std::string refusal(const std::string &index, const std::string &type_code)
{
    try {
        qxhost::parse_description(description_text(index, type_code), "d.json");
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return {};
}

TEST(description_numbers, only_whole_numbers_in_range_are_accepted)
{
    // A null refused_field means the row must be accepted. The index may go up to 2147483647, and
    // one more is refused. Being whole in value is not enough: 1.0 and 1e2 are refused because
    // they are written as floating-point numbers, and 1e2 is reported as 100.0.
    // 18446744073709551616 is 2 to the power 64, too large for a 64-bit integer, so it turns up in
    // floating-point form.
    const struct {
        const char *index, *type_code, *refused_field;
    } cases[] = {
        {"1", "15", nullptr},
        {"2147483647", "60", nullptr},
        {"1", "0", nullptr},
        {"-1", "15", "\"index\" is -1"},
        {"2147483648", "15", "\"index\" is 2147483648"},
        {"1.0", "15", "\"index\" is 1.0"},
        {"1", "15.9", "\"type_code\" is 15.9"},
        {"1", "61", "\"type_code\" is 61"},
        {"1", "-45", "\"type_code\" is -45"},
        {"1", "1e2", "\"type_code\" is 100.0"},
        {"1", "18446744073709551616",
         "\"type_code\" is 1.8446744073709552e+19"},
        {"\"1\"", "15", "\"index\" is \"1\""},
        {"1", "true", "\"type_code\" is true"},
    };
    for (const auto &c : cases) {
        const std::string why = refusal(c.index, c.type_code);
        if (!c.refused_field) {
            EXPECT_EQ(why, "") << c.index << " " << c.type_code;
            // An accepted row has no message, so the checks below don't apply to it.
            continue;
        }
        EXPECT_NE(why.find("malformed project description d.json: "),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find(c.refused_field), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

// A copy of a built deliverable in the test's own folder, and its
// description, to be altered before loading.
class load_checks : public ::testing::Test {
protected:
    // Only the library is copied. The description is read from the build folder and altered in
    // memory, so neither built file is touched.
    void SetUp() override
    {
        const std::string source = qxtest::library_dir();
        library_ =
            (work_.path() / ("tamsibel" + std::string(plat_library_suffix())))
                .string();
        fs::copy_file(qxhost::library_file(source, "tamsibel"), library_);
        description_ = qxhost::read_description(
            qxhost::description_file(source, "tamsibel"));
    }

    // Loads the given file against description_ as the test has left it, and returns the error
    // text, or an empty string when it loads.
    std::string refusal(const std::string &library)
    {
        try {
            qxhost::deliverable::load_file(library, description_);
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return {};
    }
    // Finds the nth variable of a type, counting from 0, and returns a reference so that changes
    // land in description_.
    qxhost::variable_info &variable(const std::string &type, int nth = 0)
    {
        // The countdown stands after the && and so runs only for variables of the right type: with
        // nth 1, the first match lowers it to 0 and the second is returned.
        for (qxhost::variable_info &v : description_.variables) {
            if (v.type == type && nth-- == 0)
                return v;
        }
        // Throwing stops a test from passing without having altered anything.
        throw std::runtime_error("tamsibel has no such " + type);
    }

    qxtest::scoped_work_dir work_;
    std::string library_;
    qxhost::project_description description_;
};

// The baseline for the tests below: the unaltered pair loads, so their refusals come from what
// they change.
TEST_F(load_checks, the_built_description_fits_its_library)
{
    EXPECT_EQ(refusal(library_), "");
}

TEST_F(load_checks, a_described_type_other_than_the_library_s_is_refused)
{
    qxhost::variable_info &wide = variable("LREAL");
    // Saved before the next line overwrites it, as the message must quote both codes.
    const uint32_t library_code = wide.type_code;
    wide.type_code = QX_BOOL;
    const std::string name = wide.name, index = std::to_string(wide.index);
    EXPECT_EQ(refusal(library_),
              "the description of tamsibel does not match its library: " +
                  name + " (index " + index +
                  ") is type code 15 (BOOL) in the description, " +
                  std::to_string(library_code) + " (LREAL) in the library");
}

TEST_F(load_checks, the_first_of_several_differences_is_named)
{
    // The later WORD is altered first, so the message has to follow the order of the variables and
    // not the order of the edits.
    variable("WORD", 1).type_code = QX_WORD + QX_ACCESS_POINTER;
    variable("WORD", 0).type_code = QX_TYPE_NONE;
    const std::string why = refusal(library_);
    // The lookup still works after the edit because it goes by the type's text, while only
    // type_code was changed.
    EXPECT_NE(why.find(variable("WORD", 0).name + " (index"), std::string::npos)
        << why;
    EXPECT_NE(why.find("60 (NONE) in the description"), std::string::npos)
        << why;
}

TEST_F(load_checks, an_index_beyond_the_library_s_variables_is_refused)
{
    // The message gives the library's own count; the test takes it from the description, which
    // lists the same number.
    const size_t count = description_.variables.size();
    description_.variables.back().index = 4000;
    const std::string name = description_.variables.back().name;
    EXPECT_EQ(refusal(library_),
              "the description of tamsibel does not match its library: " +
                  name + " (index 4000) is beyond the library's " +
                  std::to_string(count) + " variables");
}

TEST_F(load_checks, two_variables_at_one_index_are_refused)
{
    description_.variables[1].index = description_.variables[0].index;
    const std::string why = refusal(library_);
    // The later of the two variables is named as the one at fault, with the earlier one as the
    // holder of the index.
    EXPECT_NE(why.find(description_.variables[1].name +
                       " (index 0) shares "
                       "its index with " +
                       description_.variables[0].name),
              std::string::npos)
        << why;
}

TEST_F(load_checks, a_library_cut_short_is_not_a_complete_library)
{
    std::ifstream in(library_, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    in.close();
    // Shows that the full image passes, so each refusal below is due to the cut.
    ASSERT_EQ(qxhost::library_image_shortfall(whole), "");
    // The lengths run from an empty file to one that lacks only its last byte, so a check of the
    // beginning alone would not be enough.
    for (const size_t length : {size_t(0), size_t(3), size_t(40), size_t(300),
                                whole.size() / 2, whole.size() - 1}) {
        const std::string cut =
            (work_.path() /
             ("cut-" + std::to_string(length) + plat_library_suffix()))
                .string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the load reads them.
        std::ofstream(cut, std::ios::binary) << whole.substr(0, length);
        const std::string why = refusal(cut);
        EXPECT_EQ(why.rfind(cut + " is not a complete library: ", 0), 0u)
            << length << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

} // namespace
