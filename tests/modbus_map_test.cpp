// Which variable a Modbus address reaches: the default map of a
// description, a map file and each of its errors, the printed forms, and
// lookups of random maps against a plain scan.
#include "service/modbus/modbus_map.h"
#include "service/modbus/modbus_map_file.h"
#include "service/modbus/modbus_map_text.h"

#include <quabrix.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace {

using qxhost::modbus_space;

// Holds one variable for each outcome of placement: BOOLs go to the bit space, numbers and times
// take 1, 2 or 4 registers, and LABEL and GAP have types without a place in Modbus. The tests
// below spell out addresses that follow from this order and these types, so a variable added or
// moved here changes their expected values.
qxhost::project_description sample_description()
{
    qxhost::project_description d;
    // This name ends the unknown-variable message, as in "no variable NOPE in sample".
    d.deliverable = "sample";
    d.variables = {{0, "IN_A", "BOOL", QX_BOOL, false},
                   {1, "COUNT", "SINT", QX_SINT, false},
                   {2, "LABEL", "STRING", QX_STRING, false},
                   {3, "SPEED", "LREAL", QX_LREAL, false},
                   {4, "OUT", "BOOL", QX_BOOL + QX_ACCESS_OUTPUT, false},
                   {5, "DELAY", "TIME", QX_TIME, false},
                   {6, "TOTAL", "UDINT", QX_UDINT, false},
                   {7, "GAP", "NONE", QX_TYPE_NONE, false}};
    return d;
}

// A map entry flattened to plain values, with the variable's name in place of the pointer to it.
// The defaulted comparison lets whole lists be checked with one EXPECT_EQ, also between two maps
// that were parsed separately.
struct placed {
    std::string name;
    modbus_space space;
    uint16_t address;
    uint16_t count;
    bool writable;
    bool operator==(const placed &) const = default;
};

// Keeps the order of the map's entries, so a comparison of two results checks the order as well as
// the addresses.
std::vector<placed> placements(const qxhost::modbus_map &map)
{
    std::vector<placed> out;
    for (const auto &e : map.entries())
        out.push_back(
            {e.variable->name, e.space, e.address, e.count, e.writable});
    return out;
}

TEST(ModbusMap, DefaultMapPlacesEveryNumberAndBoolInOrder)
{
    const auto description = sample_description();
    const auto map = qxhost::default_modbus_map(description);
    // Bits and registers count from 0 independently. COUNT takes register 0, SPEED 1 to 4, DELAY 5
    // to 8 and TOTAL 9 to 10, while IN_A and OUT take bits 0 and 1. LABEL and GAP are left out
    // without using up an address.
    const std::vector<placed> expected = {
        {"IN_A", modbus_space::bits, 0, 1, false},
        {"COUNT", modbus_space::registers, 0, 1, false},
        {"SPEED", modbus_space::registers, 1, 4, false},
        {"OUT", modbus_space::bits, 1, 1, false},
        {"DELAY", modbus_space::registers, 5, 4, false},
        {"TOTAL", modbus_space::registers, 9, 2, false}};
    EXPECT_EQ(placements(map), expected);
    // Nothing is writable by default, not even OUT with its output flag; a map file has to ask for
    // it.
    EXPECT_FALSE(map.any_writable(modbus_space::bits));
    EXPECT_FALSE(map.any_writable(modbus_space::registers));
    // Looks up the last address of an entry, where an off-by-one in its extent would show: SPEED
    // starts at 1 and takes 4, so it ends at 4, and TOTAL ends at 9 + 2 - 1 = 10. One address
    // further gives null.
    EXPECT_EQ(map.at(modbus_space::registers, 4)->variable->name, "SPEED");
    EXPECT_EQ(map.at(modbus_space::registers, 10)->variable->name, "TOTAL");
    EXPECT_EQ(map.at(modbus_space::registers, 11), nullptr);
    EXPECT_EQ(map.at(modbus_space::bits, 2), nullptr);
}

TEST(ModbusMap, MapFileTakesAddressesAndWritableFlags)
{
    const auto description = sample_description();
    // An entry without an address follows the earlier ones of its own space: COUNT lands on 102
    // because TOTAL holds 100 and 101, and OUT between them takes bit 0 without moving the
    // registers. DELAY at 65532 needs four registers and so ends exactly on 65535, the last
    // address there is.
    const auto map = qxhost::parse_modbus_map(
        "[[variable]]\nname = \"TOTAL\"\naddress = 100\nwritable = true\n"
        "[[variable]]\nname = \"OUT\"\n"
        "[[variable]]\nname = \"COUNT\"\n"
        "[[variable]]\nname = \"IN_A\"\naddress = 7\nwritable = false\n"
        "[[variable]]\nname = \"DELAY\"\naddress = 65532\n",
        "m.toml", description);
    const std::vector<placed> expected = {
        {"TOTAL", modbus_space::registers, 100, 2, true},
        {"OUT", modbus_space::bits, 0, 1, false},
        {"COUNT", modbus_space::registers, 102, 1, false},
        {"IN_A", modbus_space::bits, 7, 1, false},
        {"DELAY", modbus_space::registers, 65532, 4, false}};
    EXPECT_EQ(placements(map), expected);
    // Each space answers for itself: TOTAL makes the registers writable, while both bit entries
    // are read-only.
    EXPECT_TRUE(map.any_writable(modbus_space::registers));
    EXPECT_FALSE(map.any_writable(modbus_space::bits));
}

TEST(ModbusMap, MapFileErrorsNameFileEntryAndReason)
{
    const auto description = sample_description();
    // Entries are numbered from 1, and the name follows in brackets once it is known, so the entry
    // without a name has just its number. For the overlap, SPEED at 3 covers 3 to 6 and TOTAL at 6
    // covers 6 to 7, which share address 6. SPEED at 65533 would need 65536 as its fourth address.
    const struct {
        const char *text;
        // The start of the expected message, not all of it: for the broken TOML in the last row
        // just the file and the line are fixed.
        const char *error;
    } cases[] = {
        {"[[variable]]\nname = \"NOPE\"\n",
         "m.toml: variable 1 (NOPE): no variable NOPE in sample"},
        {"[[variable]]\nname = \"LABEL\"\n",
         "m.toml: variable 1 (LABEL): LABEL is a STRING, which has no place "
         "in Modbus"},
        {"[[variable]]\nname = \"GAP\"\n",
         "m.toml: variable 1 (GAP): GAP is a NONE, which has no place in "
         "Modbus"},
        {"[[variable]]\nname = \"SPEED\"\naddress = 3\n[[variable]]\nname = "
         "\"TOTAL\"\naddress = 6\n",
         "m.toml: variable 2 (TOTAL): addresses 6 to 7 overlap SPEED at 3"},
        {"[[variable]]\nname = \"SPEED\"\naddress = 65533\n",
         "m.toml: variable 1 (SPEED): SPEED at 65533 takes 4 addresses and "
         "ends beyond 65535"},
        {"[[variable]]\nname = \"IN_A\"\naddress = 65536\n",
         "m.toml: variable 1 (IN_A): address 65536 is not 0 to 65535"},
        {"[[variable]]\nname = \"IN_A\"\naddress = -1\n",
         "m.toml: variable 1 (IN_A): address -1 is not 0 to 65535"},
        {"[[variable]]\nname = \"IN_A\"\naddres = 3\n",
         "m.toml: variable 1 (IN_A): unknown key 'addres' (name, address, "
         "writable)"},
        {"[[variable]]\nname = \"IN_A\"\n[[variable]]\nname = \"IN_A\"\n",
         "m.toml: variable 2 (IN_A): IN_A is listed twice"},
        {"[[variable]]\nname = \"IN_A\"\nwritable = \"yes\"\n",
         "m.toml: variable 1 (IN_A): writable is not true or false"},
        {"[[variable]]\naddress = 1\n", "m.toml: variable 1: no name"},
        {"[[variables]]\nname = \"IN_A\"\n",
         "m.toml: unknown key 'variables' (only [[variable]] entries)"},
        {"variable = 3\n", "m.toml: variable must be [[variable]] entries"},
        {"[[variable]\n", "m.toml:1:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            qxhost::parse_modbus_map(c.text, "m.toml", description);
            // Reached when the parser returns normally; without it a wrongly accepted file would
            // pass the test in silence.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error &e) {
            const std::string what = e.what();
            // Cuts the message to the length of the expected text. A message that is too short
            // stays whole and fails the comparison instead of throwing.
            EXPECT_EQ(what.substr(0, std::string(c.error).size()), c.error);
            EXPECT_EQ(what.find('\n'), std::string::npos);
        }
    }
}

TEST(ModbusMap, PrintedMapFileReadsBackAsTheSameMap)
{
    const auto description = sample_description();
    const auto map = qxhost::parse_modbus_map(
        "[[variable]]\nname = \"DELAY\"\naddress = 40\nwritable = true\n"
        "[[variable]]\nname = \"IN_A\"\naddress = 3\n",
        "m.toml", description);
    // The explicit addresses 40 and 3 leave gaps, so a printer that dropped them would read back
    // as a different map.
    const std::string toml =
        qxhost::modbus_map_text(map, "sample", qxhost::modbus_map_format::toml);
    EXPECT_EQ(
        placements(qxhost::parse_modbus_map(toml, "printed", description)),
        placements(map));
    // The rows keep the order of the entries. DELAY is a TIME and so shows 4 registers, and the
    // BOOL is listed as a coil although it is not writable.
    EXPECT_EQ(
        qxhost::modbus_map_text(map, "sample", qxhost::modbus_map_format::csv),
        "table,address,registers,name,type,writable\n"
        "holding,40,4,DELAY,TIME,yes\n"
        "coil,3,1,IN_A,BOOL,no\n");
    EXPECT_THROW(qxhost::modbus_map_format_named("xml"), std::runtime_error);
}

// Random maps: the lookup of every address agrees with a scan of the
// entries, and no two entries of one space share an address.
TEST(ModbusMap, LookupsOfRandomMapsAgreeWithAScan)
{
    // A fixed seed makes each run build the same maps, so a failure can be repeated.
    std::mt19937 random(7);
    // Covers the bit type, types of 1, 2 and 4 registers, and STRING, which cannot be placed.
    const uint32_t codes[] = {QX_BOOL, QX_SINT, QX_INT,  QX_DINT,  QX_LREAL,
                              QX_TIME, QX_DT,   QX_WORD, QX_STRING};
    for (int round = 0; round < 40; ++round) {
        qxhost::project_description description;
        std::string text;
        for (uint32_t i = 0; i < 30; ++i) {
            const uint32_t code = codes[random() % std::size(codes)];
            description.variables.push_back(
                {i, "V" + std::to_string(i), qx_type_name(code), code, false});
        }
        for (uint32_t i = 0; i < 30; ++i) {
            // The parser refuses a STRING entry, which would throw away the whole round; the
            // variable itself stays in the description.
            if (description.variables[i].type_code == QX_STRING)
                continue;
            text += "[[variable]]\nname = \"V" + std::to_string(i) + "\"\n";
            // About half of the entries get an address from 0 to 79, which mixes gaps, chosen
            // places and automatic ones.
            if (random() % 2)
                text += "address = " + std::to_string(random() % 80) + "\n";
        }
        qxhost::modbus_map map;
        try {
            map = qxhost::parse_modbus_map(text, "random", description);
        } catch (const std::runtime_error &) {
            continue; // an overlap: refused as a whole
        }
        for (modbus_space space :
             {modbus_space::bits, modbus_space::registers}) {
            // Reaches past the end of every possible map: 30 entries of four registers running on
            // from address 79 would end at 79 + 120 - 1 = 198.
            for (uint32_t a = 0; a < 200; ++a) {
                const qxhost::modbus_entry *covering = nullptr;
                int covers = 0;
                for (const auto &e : map.entries()) {
                    if (e.space == space && e.address <= a &&
                        a <= e.last_address()) {
                        covering = &e;
                        ++covers;
                    }
                }
                ASSERT_LE(covers, 1);
                // Compares pointers, not contents: the lookup must return the very element found
                // in entries(), and null where the scan found none.
                ASSERT_EQ(map.at(space, static_cast<uint16_t>(a)), covering);
            }
        }
    }
}

} // namespace
