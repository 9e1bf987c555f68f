/*
 * Converts values between a variable's own bytes and 16-bit registers, and builds the image that
 * clients read. Wider values go out most significant word first, and packing and unpacking must
 * agree on that. Both directions single out time types before they choose by size. Packing relies
 * on its caller for matching sizes, while unpacking checks what it is given and returns nothing
 * when the value does not fit. make_register_image packs each sampled value that the map holds.
 */
#include "service/modbus/register_packing.h"

#include "values/value_bytes.h"

#include <quabrix.h>

namespace qxhost {

namespace {

// High word first: 0x12345678 becomes 0x1234, then 0x5678. get_32 must mirror this.
void put_32(uint32_t value, std::span<uint16_t> out)
{
    out[0] = static_cast<uint16_t>(value >> 16);
    out[1] = static_cast<uint16_t>(value);
}

uint32_t get_32(std::span<const uint16_t> in)
{
    return uint32_t{in[0]} << 16 | in[1];
}

bool is_time(uint32_t type_code)
{
    switch (qx_type_family_of(type_code)) {
    case QX_FAMILY_DURATION:
    case QX_FAMILY_DATE:
    case QX_FAMILY_TIME_OF_DAY:
    case QX_FAMILY_DATE_AND_TIME:
        return true;
    default:
        return false;
    }
}

bool is_signed(uint32_t type_code)
{
    return qx_type_family_of(type_code) == QX_FAMILY_SIGNED;
}

// A one-byte value still fills a whole register, so the upper half must agree with it. For a
// signed type 0xFFFB is -5 and fits, while 0x0080 is 128 and is refused; for an unsigned type
// anything above 255 is refused.
std::optional<std::vector<uint8_t>> unpack_byte(uint32_t type_code,
                                                uint16_t value)
{
    if (is_signed(type_code)) {
        const auto wide = static_cast<int16_t>(value);
        if (wide < INT8_MIN || wide > INT8_MAX)
            return std::nullopt;
        return text::bytes_of(static_cast<int8_t>(wide));
    }
    if (value > UINT8_MAX)
        return std::nullopt;
    return text::bytes_of(static_cast<uint8_t>(value));
}

std::optional<std::vector<uint8_t>>
unpack_time(std::span<const uint16_t> registers)
{
    IEC_TIME value;
    // Seconds are in the first two registers and nanoseconds in the last two, both signed.
    value.tv_sec = static_cast<int32_t>(get_32(registers.first(2)));
    value.tv_nsec = static_cast<int32_t>(get_32(registers.subspan(2, 2)));
    // The nanoseconds must stay short of a full second in either direction.
    const bool nanoseconds_fit =
        value.tv_nsec > -1000000000 && value.tv_nsec < 1000000000;
    // Both parts must point the same way: -1 s with -500000000 ns is -1.5 s and passes, 1 s with
    // -500000000 ns does not. A zero in either part goes with any sign.
    const bool same_sign = !(value.tv_sec > 0 && value.tv_nsec < 0) &&
                           !(value.tv_sec < 0 && value.tv_nsec > 0);
    if (!nanoseconds_fit || !same_sign)
        return std::nullopt;
    return text::bytes_of(value);
}

} // namespace

// The caller provides as many registers as the type takes. A size with no branch below leaves out
// unchanged.
void pack_registers(uint32_t type_code, std::span<const uint8_t> bytes,
                    std::span<uint16_t> out)
{
    const uint32_t size = qx_type_size(type_code);
    // Tested before the size, so that a time goes out as seconds and then nanoseconds rather than
    // as one integer.
    if (is_time(type_code)) {
        const auto value = text::value_of<IEC_TIME>(bytes);
        put_32(static_cast<uint32_t>(value.tv_sec), out.first(2));
        put_32(static_cast<uint32_t>(value.tv_nsec), out.subspan(2, 2));
    } else if (size == 1) {
        // The signed cast extends the sign over the register: -5 is sent as 0xFFFB, the form
        // unpack_byte accepts.
        out[0] = is_signed(type_code)
                     ? static_cast<uint16_t>(text::value_of<int8_t>(bytes))
                     : text::value_of<uint8_t>(bytes);
    } else if (size == 2) {
        out[0] = text::value_of<uint16_t>(bytes);
    } else if (size == 4) {
        put_32(text::value_of<uint32_t>(bytes), out);
    } else if (size == 8) {
        const auto value = text::value_of<uint64_t>(bytes);
        put_32(static_cast<uint32_t>(value >> 32), out.first(2));
        put_32(static_cast<uint32_t>(value), out.subspan(2, 2));
    }
}

std::optional<std::vector<uint8_t>>
unpack_registers(uint32_t type_code, std::span<const uint16_t> registers)
{
    const uint32_t size = qx_type_size(type_code);
    // The count test keeps the fixed register indexes below in range. Types mapped as bits are
    // refused because they do not travel in registers.
    if (registers.size() != modbus_address_count(type_code) ||
        modbus_space_of(type_code) != modbus_space::registers)
        return std::nullopt;
    if (is_time(type_code))
        return unpack_time(registers);
    switch (size) {
    case 1:
        return unpack_byte(type_code, registers[0]);
    case 2:
        return text::bytes_of(registers[0]);
    case 4:
        return text::bytes_of(get_32(registers));
    case 8:
        return text::bytes_of(uint64_t{get_32(registers.first(2))} << 32 |
                              get_32(registers.subspan(2, 2)));
    default:
        return std::nullopt;
    }
}

register_image make_register_image(const modbus_map &map,
                                   const debug_sample &sample)
{
    register_image image;
    image.tick = sample.tick;
    // The image starts at the lowest mapped address, so an index is the address minus the base:
    // with base 100, address 104 is element 4.
    image.bit_base = map.first_address(modbus_space::bits);
    // Everything starts at zero, so gaps between variables and variables absent from the sample
    // read as 0.
    image.bits.assign(map.extent(modbus_space::bits), 0);
    image.register_base = map.first_address(modbus_space::registers);
    image.registers.assign(map.extent(modbus_space::registers), 0);
    // values and raw are matched by index, the name coming from one and the bytes from the other,
    // so the loop ends with the shorter.
    for (size_t i = 0; i < sample.values.size() && i < sample.raw.size(); ++i) {
        const modbus_entry *entry = map.of(sample.values[i].name);
        const sampled_value &raw = sample.raw[i];
        // A value that is unmapped or differs from its entry is skipped and stays 0. The size test
        // ensures that pack_registers gets as many bytes as the type needs.
        if (!entry || raw.type_code % 20 != entry->variable->type_code % 20 ||
            raw.bytes.size() != qx_type_size(raw.type_code))
            continue;
        if (entry->space == modbus_space::bits) {
            image.bits[entry->address - image.bit_base] = raw.bytes[0] != 0;
        } else {
            std::span<uint16_t> out(image.registers.data() +
                                        (entry->address - image.register_base),
                                    entry->count);
            pack_registers(raw.type_code, raw.bytes, out);
        }
    }
    return image;
}

} // namespace qxhost
