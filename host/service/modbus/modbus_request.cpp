/*
 * Decides how a request is to be answered, without touching live data. check_modbus_request reads
 * the function, address and quantity into a verdict, then passes that verdict to check_read or
 * check_write, which leave it at modbus_ok or mark it through refuse. Checking stops at the first
 * refusal, so the order of the tests decides which exception a client sees. For writes, write_data
 * locates the payload and decode_write turns each variable's share of it into the variable's own
 * bytes.
 */
#include "service/modbus/modbus_request.h"

#include "service/modbus/register_packing.h"

#include <quabrix.h>

namespace qxhost {

namespace {

// The most values one request may read or write.
constexpr uint16_t max_read_bits = 2000;
constexpr uint16_t max_read_registers = 125;
// Both write limits come to the same 246 data bytes: 1968 / 8 and 123 * 2. The byte count
// therefore fits the single byte that carries it.
constexpr uint16_t max_write_bits = 1968;
constexpr uint16_t max_write_registers = 123;

// Big-endian, as Modbus sends words: the bytes 0x01 0x2C give 300. The caller must have checked
// that offset + 1 is inside the data.
uint16_t word_at(std::span<const uint8_t> pdu, size_t offset)
{
    return static_cast<uint16_t>(pdu[offset] << 8 | pdu[offset + 1]);
}

// Values are cleared because check_write may have decoded earlier variables of the same request
// before a later one fails. A refused verdict thus never carries part of a write.
void refuse(modbus_verdict &verdict, modbus_exception exception,
            std::string reason)
{
    verdict.exception = exception;
    verdict.reason = std::move(reason);
    verdict.values.clear();
}

// Reads: every address mapped.
void check_read(const modbus_map &map, modbus_space space, uint16_t limit,
                modbus_verdict &verdict)
{
    if (verdict.count < 1 || verdict.count > limit)
        return refuse(verdict, modbus_illegal_data_value,
                      "quantity " + std::to_string(verdict.count) +
                          " is not 1 to " + std::to_string(limit));
    // The counter is 32 bits wide because address plus count can pass 65535. Address 65530 with
    // count 10 runs to 65539, and 65536 is refused where a 16-bit counter would wrap to 0.
    for (uint32_t a = verdict.address;
         a < uint32_t{verdict.address} + verdict.count; ++a) {
        if (a > 65535 || !map.at(space, static_cast<uint16_t>(a)))
            return refuse(verdict, modbus_illegal_data_address,
                          "address " + std::to_string(a) + " is not mapped");
    }
}

// The quantity and, for the multiple writes, the byte count that follows.
std::span<const uint8_t> write_data(std::span<const uint8_t> pdu,
                                    modbus_verdict &verdict)
{
    // A single write has its value in bytes 3 and 4, where a multiple write has its quantity. The
    // caller has already made sure of those five bytes.
    if (verdict.function == modbus_write_coil ||
        verdict.function == modbus_write_register)
        return pdu.subspan(3, 2);
    const bool bits = verdict.function == modbus_write_coils;
    const uint16_t limit = bits ? max_write_bits : max_write_registers;
    // Coils are packed eight to a byte, rounded up: 10 coils need (10 + 7) / 8 = 2 bytes.
    // Registers take two bytes each.
    const size_t bytes =
        bits ? (verdict.count + 7u) / 8u : size_t{verdict.count} * 2u;
    if (verdict.count < 1 || verdict.count > limit) {
        refuse(verdict, modbus_illegal_data_value,
               "quantity " + std::to_string(verdict.count) + " is not 1 to " +
                   std::to_string(limit));
        return {};
    }
    // The first size test must come before pdu[5] is read. Bytes beyond the announced data are not
    // refused; the span returned below leaves them out.
    if (pdu.size() < 6 || pdu[5] != bytes || pdu.size() < 6 + bytes) {
        refuse(verdict, modbus_illegal_data_value,
               "byte count does not match the quantity");
        return {};
    }
    return pdu.subspan(6, bytes);
}

// The written value of one address of a coil write.
bool coil_value(const modbus_verdict &verdict, std::span<const uint8_t> data,
                uint32_t offset)
{
    // The first byte is enough here, since check_write has already refused anything but 0xFF00 and
    // 0x0000.
    if (verdict.function == modbus_write_coil)
        return data[0] == 0xFF;
    // The first coil is the lowest bit of the first byte, so offset 10 is bit 2 of data[1].
    return (data[offset / 8] >> (offset % 8)) & 1;
}

// The entry must lie wholly inside the request, which check_write tests first; otherwise offset
// would wrap below zero or word_at would read past the data. check_write passes one object as both
// verdict and out, so a refusal here is what its loop sees next.
void decode_write(const modbus_entry &entry, const modbus_verdict &verdict,
                  std::span<const uint8_t> data, modbus_verdict &out)
{
    const uint32_t offset = entry.address - verdict.address;
    if (entry.space == modbus_space::bits) {
        out.values.push_back(
            {entry.variable,
             {static_cast<uint8_t>(coil_value(verdict, data, offset))}});
        return;
    }
    // In a request starting at address 10, an entry at address 12 has offset 2, so its first
    // register is read from data byte 4.
    std::vector<uint16_t> registers(entry.count);
    for (uint32_t i = 0; i < entry.count; ++i)
        registers[i] = word_at(data, 2 * (offset + i));
    // Empty when the registers hold something the type cannot, such as 300 for an unsigned
    // one-byte variable. That refuses the whole request, not just this variable.
    auto bytes = unpack_registers(entry.variable->type_code, registers);
    if (!bytes)
        return refuse(out, modbus_illegal_data_value,
                      "the value does not fit " + entry.variable->name + " (" +
                          entry.variable->type + ")");
    out.values.push_back({entry.variable, std::move(*bytes)});
}

// Writes: whole writable variables only, and values that fit them.
void check_write(const modbus_map &map, modbus_space space,
                 std::span<const uint8_t> pdu, modbus_verdict &verdict)
{
    // With nothing writable in this space the function itself is refused, before quantity, payload
    // or address are looked at.
    if (!map.any_writable(space))
        return refuse(verdict, modbus_illegal_function,
                      std::string("no ") + modbus_space_name(space) +
                          " variable is writable");
    std::span<const uint8_t> data = write_data(pdu, verdict);
    if (verdict.exception != modbus_ok)
        return;
    if (verdict.function == modbus_write_coil &&
        (data[1] != 0 || (data[0] != 0xFF && data[0] != 0)))
        return refuse(verdict, modbus_illegal_data_value,
                      "a coil is written 0xFF00 or 0x0000");
    const uint32_t end = uint32_t{verdict.address} + verdict.count;
    // Steps from variable to variable rather than address by address, so the increment is at the
    // end of the body.
    for (uint32_t a = verdict.address; a < end;) {
        // The range test comes before the cast, which would turn 65536 into address 0 and find the
        // wrong entry.
        const modbus_entry *entry =
            a > 65535 ? nullptr : map.at(space, static_cast<uint16_t>(a));
        if (!entry)
            return refuse(verdict, modbus_illegal_data_address,
                          "address " + std::to_string(a) + " is not mapped");
        if (!entry->writable)
            return refuse(verdict, modbus_illegal_data_address,
                          entry->variable->name + " is read-only");
        // Both ends are tested. For a variable at addresses 10 to 11, a write of 11 alone starts
        // too late, and a write of 10 alone has end 11, which its last address reaches.
        if (entry->address < verdict.address || entry->last_address() >= end)
            return refuse(verdict, modbus_illegal_data_address,
                          entry->variable->name + " takes addresses " +
                              std::to_string(entry->address) + " to " +
                              std::to_string(entry->last_address()) +
                              ": whole variables only");
        decode_write(*entry, verdict, data, verdict);
        if (verdict.exception != modbus_ok)
            return;
        a = entry->last_address() + 1;
    }
}

} // namespace

modbus_verdict check_modbus_request(const modbus_map &map,
                                    std::span<const uint8_t> pdu)
{
    modbus_verdict verdict;
    if (pdu.empty()) {
        refuse(verdict, modbus_illegal_function, "empty request");
        return verdict;
    }
    verdict.function = pdu[0];
    const bool known = (verdict.function >= modbus_read_coils &&
                        verdict.function <= modbus_write_register) ||
                       verdict.function == modbus_write_coils ||
                       verdict.function == modbus_write_registers;
    if (!known) {
        refuse(verdict, modbus_illegal_function,
               "function " + std::to_string(verdict.function) +
                   " is not served");
        return verdict;
    }
    // Five bytes hold the function, the address and one more word, which all eight served
    // functions have. This keeps word_at(pdu, 3) and the single write's subspan(3, 2) in range.
    if (pdu.size() < 5) {
        refuse(verdict, modbus_illegal_data_value, "request too short");
        return verdict;
    }
    verdict.address = word_at(pdu, 1);
    const bool single = verdict.function == modbus_write_coil ||
                        verdict.function == modbus_write_register;
    // In a single write the second word is the value, not a quantity, so the count is fixed at 1.
    verdict.count = single ? 1 : word_at(pdu, 3);
    verdict.write = verdict.function >= modbus_write_coil;
    switch (verdict.function) {
    case modbus_read_coils:
    case modbus_read_discrete_inputs:
        check_read(map, modbus_space::bits, max_read_bits, verdict);
        break;
    case modbus_read_holding_registers:
    case modbus_read_input_registers:
        check_read(map, modbus_space::registers, max_read_registers, verdict);
        break;
    case modbus_write_coil:
    case modbus_write_coils:
        check_write(map, modbus_space::bits, pdu, verdict);
        break;
    // Only the two register writes get here, because unknown functions were turned away above.
    default:
        check_write(map, modbus_space::registers, pdu, verdict);
        break;
    }
    return verdict;
}

const char *modbus_exception_name(modbus_exception exception)
{
    // Without a default label a compiler can warn about an enumerator that has no name here. The
    // final return covers values outside the enum.
    switch (exception) {
    case modbus_ok:
        return "none";
    case modbus_illegal_function:
        return "ILLEGAL FUNCTION";
    case modbus_illegal_data_address:
        return "ILLEGAL DATA ADDRESS";
    case modbus_illegal_data_value:
        return "ILLEGAL DATA VALUE";
    case modbus_server_device_failure:
        return "SERVER DEVICE FAILURE";
    case modbus_server_device_busy:
        return "SERVER DEVICE BUSY";
    case modbus_gateway_path_unavailable:
        return "GATEWAY PATH UNAVAILABLE";
    }
    return "unknown";
}

} // namespace qxhost
