// Values as Modbus registers and back, for every type the map takes: the
// registers of known values (word order, sign extension, IEEE bits, time
// fields), the values a write may not carry, the round trip of random
// values, and a sample's register image.
#include "service/modbus/register_packing.h"

#include "values/value_bytes.h"

#include <quabrix.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using qxhost::text::bytes_of;
using registers = std::vector<uint16_t>;

// One value in both forms: its bytes as bytes_of gives them, and the registers it must become. The
// same row serves for packing and for unpacking.
struct packed_case {
    uint32_t code;
    std::vector<uint8_t> bytes;
    registers expected;
};

// Values of 8 bits are widened by their type: SINT -2 becomes 0xFFFE by sign extension, while
// USINT 200 and BYTE 0x80 get a zero upper byte. Times put the seconds in the first two registers
// and the nanoseconds in the last two: 500000000 is 0x1DCD6500, and a DATE of 86400 s is
// 0x00015180. The last two rows add access flags to the type code, which must not change the
// result.
const packed_case kPacked[] = {
    {QX_SINT, bytes_of(int8_t{-2}), {0xFFFE}},
    {QX_SINT, bytes_of(int8_t{127}), {0x007F}},
    {QX_USINT, bytes_of(uint8_t{200}), {0x00C8}},
    {QX_BYTE, bytes_of(uint8_t{0x80}), {0x0080}},
    {QX_INT, bytes_of(int16_t{-42}), {0xFFD6}},
    {QX_UINT, bytes_of(uint16_t{0xBEEF}), {0xBEEF}},
    {QX_WORD, bytes_of(uint16_t{0x1234}), {0x1234}},
    {QX_DINT, bytes_of(int32_t{-2}), {0xFFFF, 0xFFFE}},
    {QX_UDINT, bytes_of(uint32_t{0x12345678}), {0x1234, 0x5678}},
    {QX_DWORD, bytes_of(uint32_t{0xCAFE0001}), {0xCAFE, 0x0001}},
    {QX_LINT, bytes_of(int64_t{-1}), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    {QX_ULINT,
     bytes_of(uint64_t{0x0102030405060708}),
     {0x0102, 0x0304, 0x0506, 0x0708}},
    {QX_LWORD, bytes_of(uint64_t{0xA}), {0, 0, 0, 0xA}},
    {QX_REAL, bytes_of(1.5f), {0x3FC0, 0x0000}},
    {QX_REAL, bytes_of(-2.0f), {0xC000, 0x0000}},
    {QX_LREAL, bytes_of(1.0), {0x3FF0, 0, 0, 0}},
    {QX_TIME, bytes_of(IEC_TIME{2, 500000000}), {0, 2, 0x1DCD, 0x6500}},
    {QX_TIME, bytes_of(IEC_TIME{-1, -1}), {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    {QX_DATE, bytes_of(IEC_TIME{86400, 0}), {0x0001, 0x5180, 0, 0}},
    {QX_TOD, bytes_of(IEC_TIME{3600, 1}), {0, 0x0E10, 0, 1}},
    {QX_DT + QX_ACCESS_OUTPUT, bytes_of(IEC_TIME{1, 2}), {0, 1, 0, 2}},
    {QX_INT + QX_ACCESS_POINTER, bytes_of(int16_t{7}), {7}},
};

TEST(ModbusRegisters, KnownValuesPackMostSignificantFirstAndComeBack)
{
    for (const packed_case &c : kPacked) {
        SCOPED_TRACE(qx_type_name(c.code));
        // Ends the test on a wrong count, because the buffer below is sized from the expected
        // registers.
        ASSERT_EQ(qxhost::modbus_address_count(c.code), c.expected.size());
        // The filler appears in no expected row, so a register that packing leaves untouched is
        // noticed.
        registers out(c.expected.size(), 0x5555);
        qxhost::pack_registers(c.code, c.bytes, out);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(qxhost::unpack_registers(c.code, c.expected), c.bytes);
    }
}

TEST(ModbusRegisters, WritesThatDoNotFitTheirTypeAreRefused)
{
    // A write has to be the exact register form of some value of the type. Keeping just the low
    // byte would turn 128 into SINT -128, and -129 into 127. Nanoseconds must stay below 1e9 in
    // size and may not have the opposite sign of the seconds. The number of registers must match
    // the type as well.
    const struct {
        uint32_t code;
        registers written;
    } refused[] = {
        {QX_SINT, {0x0080}},               // 128
        {QX_SINT, {0xFF7F}},               // -129
        {QX_USINT, {0x0100}},              // 256
        {QX_BYTE, {0xFFFF}},               // 65535
        {QX_TIME, {0, 1, 0x3B9A, 0xCA00}}, // 1 s + 1e9 ns
        {QX_TIME, {0, 1, 0xFFFF, 0xFFFF}}, // 1 s - 1 ns
        {QX_TIME, {0xFFFF, 0xFFFF, 0, 1}}, // -1 s + 1 ns
        {QX_DT, {0, 0, 0xC465, 0x3600}},   // -1e9 ns
        {QX_INT, {1, 2}},                  // too many registers
        {QX_DINT, {1}},                    // too few
        {QX_BOOL, {1}},                    // a coil, not a register
        {QX_STRING, {0}},                  // no place in Modbus
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(qx_type_name(c.code)) + " " +
                     std::to_string(c.written[0]));
        // A refusal is an empty result, not an exception.
        EXPECT_FALSE(qxhost::unpack_registers(c.code, c.written));
    }
    // The accepted side of the same limits: -128 is the lowest SINT and 255 the highest USINT, so
    // the range check may not be stricter than the type.
    EXPECT_EQ(qxhost::unpack_registers(QX_SINT, registers{0xFF80}),
              bytes_of(int8_t{-128}));
    EXPECT_EQ(qxhost::unpack_registers(QX_USINT, registers{255}),
              bytes_of(uint8_t{255}));
}

// Tells the types whose bytes form an IEC_TIME. They need repair after a random fill, since most
// random nanoseconds would be refused when unpacked.
bool is_time(uint32_t code)
{
    const qx_type_family family = qx_type_family_of(code);
    return family == QX_FAMILY_DURATION || family == QX_FAMILY_DATE ||
           family == QX_FAMILY_TIME_OF_DAY || family == QX_FAMILY_DATE_AND_TIME;
}

// Every value of every type: packed, then unpacked, it is the same bytes.
TEST(ModbusRegisters, RandomValuesOfEveryTypeRoundTrip)
{
    std::mt19937 random(20261221);
    // Walks the type codes themselves, so a type added below QX_TYPE_NONE is tested without a
    // change here. Types of the bit space or without any registers are passed over.
    for (uint32_t code = 0; code < QX_TYPE_NONE; ++code) {
        if (qxhost::modbus_space_of(code) != qxhost::modbus_space::registers ||
            qxhost::modbus_address_count(code) == 0)
            continue;
        SCOPED_TRACE(code);
        for (int i = 0; i < 2000; ++i) {
            // The fill is per byte, so REAL and LREAL also meet NaN patterns. That is why the
            // check at the end compares bytes: a NaN is not equal to itself as a number.
            std::vector<uint8_t> bytes(qx_type_size(code));
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(random());
            if (is_time(code)) {
                // Only a proper time value: nanoseconds of the seconds' sign.
                IEC_TIME t = qxhost::text::value_of<IEC_TIME>(bytes);
                // The remainder is taken before the absolute value, so abs sees at most 999999999
                // and never the most negative integer, which has no positive counterpart. The sign
                // is then set from the seconds: -5 s with 300 ns becomes -5 s and -300 ns.
                t.tv_nsec = std::abs(t.tv_nsec % 1000000000);
                if (t.tv_sec < 0)
                    t.tv_nsec = -t.tv_nsec;
                bytes = bytes_of(t);
            }
            registers packed(qxhost::modbus_address_count(code));
            qxhost::pack_registers(code, bytes, packed);
            ASSERT_EQ(qxhost::unpack_registers(code, packed), bytes);
        }
    }
}

TEST(ModbusRegisters, AnImageHoldsOneSampleAtTheMappedAddresses)
{
    qxhost::project_description description;
    description.variables = {{0, "LAMP", "BOOL", QX_BOOL, false},
                             {1, "NAME", "STRING", QX_STRING, false},
                             {2, "SPEED", "DINT", QX_DINT, false},
                             {3, "DOOR", "BOOL", QX_BOOL, false},
                             {4, "LEVEL", "INT", QX_INT, false},
                             {5, "UNSAMPLED", "WORD", QX_WORD, false}};
    // Gives LAMP bit 0, DOOR bit 1, SPEED registers 0 and 1, LEVEL register 2 and UNSAMPLED
    // register 3. NAME gets no place.
    const qxhost::modbus_map map = qxhost::default_modbus_map(description);
    qxhost::debug_sample sample;
    sample.tick = 9;
    // values and raw run in parallel: the name at an index belongs to the bytes at the same index,
    // so both grow together.
    auto add = [&](const char *name, uint32_t code, std::vector<uint8_t> b) {
        sample.values.push_back({name, ""});
        sample.raw.push_back({code, std::move(b)});
    };
    // The sample is in another order than the map, leaves out LAMP and UNSAMPLED and brings a name
    // the map lacks, so values have to be matched by name and not by position.
    add("DOOR", QX_BOOL, {1});
    add("NAME", QX_STRING, std::vector<uint8_t>(127, 'x'));
    add("SPEED", QX_DINT, bytes_of(int32_t{-70000}));
    add("LEVEL", QX_INT + QX_ACCESS_OUTPUT, bytes_of(int16_t{-3}));
    add("NOT_MAPPED", QX_INT, bytes_of(int16_t{5}));
    const qxhost::register_image image =
        qxhost::make_register_image(map, sample);
    EXPECT_EQ(image.tick, 9u);
    EXPECT_EQ(image.bit_base, 0);
    // LAMP has no value in the sample and reads as 0; DOOR is 1.
    EXPECT_EQ(image.bits, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(image.register_base, 0);
    // SPEED -70000 is 0xFFFEEE90 and fills two registers, high word first. LEVEL -3 is 0xFFFD, and
    // the missing UNSAMPLED leaves its register at 0.
    EXPECT_EQ(image.registers, (registers{0xFFFE, 0xEE90, 0xFFFD, 0}));
}

} // namespace
