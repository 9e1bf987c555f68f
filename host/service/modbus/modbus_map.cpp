/*
 * Builds and queries the table that ties variables to Modbus addresses. The constructor checks the
 * entries and indexes them by name and, for each space, by address; the lookups rely on those
 * sorted, overlap-free lists. default_modbus_map() lays out a whole description and goes through
 * the same constructor, so its result is checked like any other.
 */
#include "service/modbus/modbus_map.h"

#include <quabrix.h>

#include <algorithm>
#include <stdexcept>

namespace qxhost {

modbus_space modbus_space_of(uint32_t type_code)
{
    return qx_type_family_of(type_code) == QX_FAMILY_BOOL
               ? modbus_space::bits
               : modbus_space::registers;
}

uint16_t modbus_address_count(uint32_t type_code)
{
    switch (qx_type_family_of(type_code)) {
    case QX_FAMILY_BOOL:
        return 1;
    case QX_FAMILY_STRING:
    case QX_FAMILY_NONE:
        return 0;
    // An eight-byte type gives 8 / 2 = 4 registers; a one-byte type gives 1 / 2 = 0, which max
    // raises to 1.
    default:
        // One register per two bytes; bytes and shorts take one each. An
        // IEC time value's two 32-bit fields make four.
        return static_cast<uint16_t>(std::max(1u, qx_type_size(type_code) / 2));
    }
}

const char *modbus_space_name(modbus_space space)
{
    return space == modbus_space::bits ? "coil" : "holding";
}

namespace {

std::string describe(const modbus_entry &entry)
{
    return entry.variable->name + " (" + modbus_space_name(entry.space) + " " +
           std::to_string(entry.address) + ")";
}

} // namespace

modbus_map::modbus_map(std::vector<modbus_entry> entries)
    : entries_(std::move(entries))
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        const modbus_entry &entry = entries_[i];
        // A count of 0 is refused first, because last_address() would then lie before the entry's
        // own address.
        if (entry.count == 0 || entry.last_address() > 65535)
            throw std::runtime_error(describe(entry) +
                                     " ends beyond address 65535");
        if (!by_name_.emplace(entry.variable->name, i).second)
            throw std::runtime_error(entry.variable->name + " is mapped twice");
        (entry.space == modbus_space::bits ? sorted_bits_ : sorted_registers_)
            .push_back(i);
    }
    for (auto *sorted : {&sorted_bits_, &sorted_registers_}) {
        // Once sorted by start, comparing neighbours is enough: if none of them overlap, no
        // entries further apart can. An entry at 10 with count 2 ends at 11, so a next one at 11
        // is refused and one at 12 passes.
        std::stable_sort(sorted->begin(), sorted->end(),
                         [this](size_t a, size_t b) {
                             return entries_[a].address < entries_[b].address;
                         });
        for (size_t i = 1; i < sorted->size(); ++i) {
            const modbus_entry &before = entries_[(*sorted)[i - 1]];
            const modbus_entry &after = entries_[(*sorted)[i]];
            if (after.address <= before.last_address())
                throw std::runtime_error(describe(after) + " overlaps " +
                                         describe(before));
        }
    }
}

const std::vector<size_t> &modbus_map::sorted(modbus_space space) const
{
    return space == modbus_space::bits ? sorted_bits_ : sorted_registers_;
}

const modbus_entry *modbus_map::at(modbus_space space, uint16_t address) const
{
    const auto &list = sorted(space);
    // The last entry that starts at or before the address.
    auto after = std::upper_bound(list.begin(), list.end(), address,
                                  [this](uint16_t a, size_t entry) {
                                      return a < entries_[entry].address;
                                  });
    // With entries covering 0 to 1 and 5, both address 1 and address 3 lead to the entry at 0; the
    // check on its last address accepts 1 and turns 3 down as a gap.
    if (after == list.begin())
        return nullptr;
    const modbus_entry *entry = &entries_[*(after - 1)];
    return address <= entry->last_address() ? entry : nullptr;
}

const modbus_entry *modbus_map::of(const std::string &name) const
{
    auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : &entries_[found->second];
}

bool modbus_map::any_writable(modbus_space space) const
{
    const auto &list = sorted(space);
    return std::any_of(list.begin(), list.end(),
                       [this](size_t e) { return entries_[e].writable; });
}

uint16_t modbus_map::first_address(modbus_space space) const
{
    const auto &list = sorted(space);
    return list.empty() ? 0 : entries_[list.front()].address;
}

// Gaps are counted too: entries at 10 with count 2 and at 20 with count 4 give 23 + 1 - 10 = 14.
// The result is 32 bits wide because a full space has 65536 addresses.
uint32_t modbus_map::extent(modbus_space space) const
{
    const auto &list = sorted(space);
    return list.empty() ? 0
                        : entries_[list.back()].last_address() + 1 -
                              entries_[list.front()].address;
}

modbus_map default_modbus_map(const project_description &description)
{
    std::vector<modbus_entry> entries;
    // The next free address of each space, indexed by modbus_space; 32 bits, since it reaches
    // 65536 when a space is full.
    uint32_t next[2] = {0, 0};
    for (const variable_info &variable : description.variables) {
        const uint16_t count = modbus_address_count(variable.type_code);
        if (count == 0)
            continue;
        const modbus_space space = modbus_space_of(variable.type_code);
        uint32_t &address = next[static_cast<int>(space)];
        // A variable that no longer fits is left out, and the address stays put, so a later,
        // smaller one may still fit. At 65535 a count of 2 is skipped while a count of 1 is taken.
        if (address + count > 65536)
            continue;
        entries.push_back(
            {&variable, space, static_cast<uint16_t>(address), count, false});
        address += count;
    }
    return modbus_map(std::move(entries));
}

} // namespace qxhost
