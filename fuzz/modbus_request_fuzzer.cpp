// The Modbus server's pure steps: a map of any types with any writable
// flags, a sample of any bytes packed into a register image, and any
// request checked against the map.
//
// Invariants: a packed value that unpacks gives back the same registers;
// a value of an integer, bit string or REAL type always unpacks to its own
// bytes. An accepted read covers mapped addresses only. An accepted write
// covers whole writable variables only, each value as long as its type,
// and each register value decoded is the one the request carried. A
// refused request carries no values and one of the exceptions a server
// gives for a request.
#include "fuzz_check.h"
#include "fuzz_input.h"

#include "service/modbus/modbus_request.h"
#include "service/modbus/register_packing.h"

#include <quabrix.h>

#include <vector>

namespace {

qxhost::project_description make_description(fuzz::input &in)
{
    qxhost::project_description d;
    const uint32_t count = 1 + in.byte() % 24;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = in.byte() % (QX_TYPE_NONE + 1);
        d.variables.push_back(
            {i, "V" + std::to_string(i), qx_type_name(code), code, false});
    }
    return d;
}

qxhost::modbus_map make_map(const qxhost::project_description &d,
                            fuzz::input &in)
{
    auto entries = qxhost::default_modbus_map(d).entries();
    const uint32_t writable = in.u32();
    const uint16_t shift = in.byte();
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].writable = (writable >> (i % 32)) & 1;
        entries[i].address = static_cast<uint16_t>(entries[i].address + shift);
    }
    return qxhost::modbus_map(entries);
}

bool whole_number(uint32_t code)
{
    switch (qx_type_family_of(code)) {
    case QX_FAMILY_SIGNED:
    case QX_FAMILY_UNSIGNED:
    case QX_FAMILY_BITS:
    case QX_FAMILY_REAL:
        return true;
    default:
        return false;
    }
}

void check_packing(const qxhost::modbus_map &map, fuzz::input &in)
{
    qxhost::debug_sample sample;
    for (const auto &e : map.entries()) {
        sample.values.push_back({e.variable->name, ""});
        std::vector<uint8_t> bytes(qx_type_size(e.variable->type_code));
        in.fill(bytes.data(), bytes.size());
        sample.raw.push_back({e.variable->type_code, bytes});
    }
    const auto image = qxhost::make_register_image(map, sample);
    for (size_t i = 0; i < map.entries().size(); ++i) {
        const auto &e = map.entries()[i];
        if (e.space == qxhost::modbus_space::bits) {
            FUZZ_CHECK(image.bits[e.address - image.bit_base] ==
                       (sample.raw[i].bytes[0] != 0));
            continue;
        }
        std::span<const uint16_t> packed(image.registers.data() +
                                             (e.address - image.register_base),
                                         e.count);
        const auto back =
            qxhost::unpack_registers(e.variable->type_code, packed);
        if (whole_number(e.variable->type_code) &&
            qx_type_size(e.variable->type_code) > 1)
            FUZZ_CHECK(back && *back == sample.raw[i].bytes);
        if (back) {
            std::vector<uint16_t> again(e.count);
            qxhost::pack_registers(e.variable->type_code, *back, again);
            FUZZ_CHECK(std::equal(again.begin(), again.end(), packed.begin()));
        }
    }
}

void check_written(const qxhost::modbus_map &map,
                   const qxhost::modbus_verdict &v,
                   const std::vector<uint8_t> &pdu)
{
    const bool single = v.function == qxhost::modbus_write_coil ||
                        v.function == qxhost::modbus_write_register;
    const size_t data = single ? 3 : 6;
    uint32_t next = v.address;
    for (const auto &value : v.values) {
        const qxhost::modbus_entry *e = map.of(value.variable->name);
        FUZZ_CHECK(e && e->writable && e->address == next);
        FUZZ_CHECK(e->last_address() < uint32_t{v.address} + v.count);
        FUZZ_CHECK(value.bytes.size() == qx_type_size(e->variable->type_code));
        next = e->last_address() + 1;
        if (e->space == qxhost::modbus_space::registers) {
            std::vector<uint16_t> packed(e->count);
            qxhost::pack_registers(e->variable->type_code, value.bytes, packed);
            for (uint32_t r = 0; r < e->count; ++r) {
                const size_t at = data + 2 * (e->address - v.address + r);
                FUZZ_CHECK(packed[r] == (pdu[at] << 8 | pdu[at + 1]));
            }
        } else {
            FUZZ_CHECK(value.bytes[0] <= 1);
        }
    }
    FUZZ_CHECK(next == uint32_t{v.address} + v.count);
}

void check_request(const qxhost::modbus_map &map, fuzz::input &in)
{
    const std::vector<uint8_t> pdu = in.bytes(260);
    const auto v = qxhost::check_modbus_request(map, pdu);
    if (v.exception != qxhost::modbus_ok) {
        FUZZ_CHECK(v.values.empty() && !v.reason.empty());
        FUZZ_CHECK(v.exception == qxhost::modbus_illegal_function ||
                   v.exception == qxhost::modbus_illegal_data_address ||
                   v.exception == qxhost::modbus_illegal_data_value);
        return;
    }
    FUZZ_CHECK(v.count >= 1);
    if (v.write)
        return check_written(map, v, pdu);
    const auto space = v.function <= qxhost::modbus_read_discrete_inputs
                           ? qxhost::modbus_space::bits
                           : qxhost::modbus_space::registers;
    for (uint32_t a = v.address; a < uint32_t{v.address} + v.count; ++a)
        FUZZ_CHECK(a <= 65535 && map.at(space, static_cast<uint16_t>(a)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::input in(data, size);
    const qxhost::project_description description = make_description(in);
    const qxhost::modbus_map map = make_map(description, in);
    check_packing(map, in);
    check_request(map, in);
    return 0;
}
