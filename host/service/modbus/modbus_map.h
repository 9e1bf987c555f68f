// Which variables a Modbus client sees, and where: the default map of a
// project description (every BOOL a coil, every number a run of holding
// registers, nothing writable), or the entries a map file lists.
//
// Each BOOL sits at the same address in the coils and in the discrete
// inputs (the read-only view); every other mapped variable at the same
// addresses in the holding registers and in the input registers.
#pragma once

#include "load/description.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qxhost {

// The bits hold the coils and discrete inputs, the registers the holding
// and input registers.
enum class modbus_space { bits, registers };

struct modbus_entry {
    const variable_info *variable = nullptr;
    modbus_space space = modbus_space::bits;
    uint16_t address = 0;
    // Addresses taken: 1 for a BOOL, the type's registers otherwise.
    uint16_t count = 1;
    bool writable = false;

    uint32_t last_address() const { return uint32_t{address} + count - 1; }
};

class modbus_map {
public:
    modbus_map() = default;
    // Throws std::runtime_error when an entry overlaps another or ends
    // beyond address 65535; the reason names both.
    explicit modbus_map(std::vector<modbus_entry> entries);

    // In the order they were given.
    const std::vector<modbus_entry> &entries() const { return entries_; }
    // The entry that covers the address, or null.
    const modbus_entry *at(modbus_space space, uint16_t address) const;
    // The entry of a variable, by name, or null.
    const modbus_entry *of(const std::string &name) const;
    bool any_writable(modbus_space space) const;
    // Lowest address and count of addresses up to the highest one mapped
    // (0 when nothing is mapped in that space).
    uint16_t first_address(modbus_space space) const;
    uint32_t extent(modbus_space space) const;

private:
    // Positions in entries_ by address (positions, so copies stay right).
    const std::vector<size_t> &sorted(modbus_space space) const;

    std::vector<modbus_entry> entries_;
    std::vector<size_t> sorted_bits_;
    std::vector<size_t> sorted_registers_;
    std::unordered_map<std::string, size_t> by_name_;
};

// Where a variable of this type goes, and how many addresses it takes
// there; 0 for a type that has no place (STRING, NONE).
modbus_space modbus_space_of(uint32_t type_code);
uint16_t modbus_address_count(uint32_t type_code);

// Every mappable variable in the description's order, each space counted
// from address 0, nothing writable. The description must outlive the map.
modbus_map default_modbus_map(const project_description &description);

const char *modbus_space_name(modbus_space space);

} // namespace qxhost
