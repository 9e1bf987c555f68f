// What a command asks of the edge node: a DCMD's writes, each metric
// (named, or by alias) taken only when its variable is in the deliverable's
// writable list and its value fits; an NCMD's rebirth.
#pragma once

#include "debug/debug_session.h"
#include "service/mqtt/sparkplug_values.h"

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace qxhost::sparkplug {

constexpr const char *kRebirthMetric = "Node Control/Rebirth";
constexpr const char *kBdSeqMetric = "bdSeq";

// False when the bytes are no Payload.
bool decode(std::span<const uint8_t> bytes, Payload *payload);

struct command_writes {
    std::vector<raw_value> accepted;
    // One line for each refused metric: "IN_C is not writable", ...
    std::vector<std::string> refused;
};

// writable holds variable indexes.
command_writes writes_of(const Payload &dcmd,
                         const project_description &description,
                         const std::set<uint32_t> &writable);

// Whether an NCMD asks for the births again.
bool asks_rebirth(const Payload &ncmd);

} // namespace qxhost::sparkplug
