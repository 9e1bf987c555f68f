// The host's side of a debug session, driven from the test thread between
// hand-run cycles, so every step is deterministic.
#pragma once

#include "plc_test.h"

#include "iec_types.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qxtest {

struct sample {
    uint32_t tick = 0;
    std::vector<uint8_t> bytes;
};

// Bytes of values appended back to back, as a sample holds them.
class packed_bytes {
public:
    template <class T> packed_bytes &add(const T &value)
    {
        const auto *b = reinterpret_cast<const uint8_t *>(&value);
        bytes.insert(bytes.end(), b, b + sizeof value);
        return *this;
    }
    // A STRING as sampled: its length byte, then that many characters.
    packed_bytes &add_text(const std::string &text);
    std::vector<uint8_t> bytes;
};

IEC_STRING iec_string(const std::string &text);

class debug_host {
public:
    explicit debug_host(plc &p) : p_(p) {}

    // Edits the watch list inside the debug section, as a host does.
    void watch(const std::vector<uint32_t> &indices);
    void force(uint32_t index, const void *value);
    void reset();

    // Whether the PLC has signalled a sample that was not fetched yet;
    // never blocks and leaves the signal in place.
    bool sample_ready() const;
    // Fetches the signalled sample (call only when one is ready); the host
    // holds it until free().
    sample take();
    void free() { p_.api().FreeDebugData(); }
    sample take_and_free();

private:
    plc &p_;
};

} // namespace qxtest
