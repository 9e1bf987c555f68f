// IEC values as Sparkplug B metric values and back (docs/mqtt.md has the
// table): each base type's datatype, a sampled value set into a metric,
// and the bytes a metric's value gives a variable of a type.
#pragma once

#include "sparkplug_b.pb.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxhost::sparkplug {

using Payload = org::eclipse::tahu::protobuf::Payload;
using Metric = Payload::Metric;
using org::eclipse::tahu::protobuf::DataType;

// The Sparkplug datatype of a type code's base type (Unknown for none).
DataType datatype_of(uint32_t type_code);

// Sets the metric's datatype and value from a value's bytes as a sample
// holds them (sampled_size of them).
void set_value(Metric *metric, uint32_t type_code,
               std::span<const uint8_t> bytes);

// The bytes (qx_type_size of them) a variable of type_code holds for the
// metric's value; empty with a one-line reason in *reason when the metric
// has no value this type takes or it lies outside the type's range.
std::optional<std::vector<uint8_t>>
value_bytes(const Metric &metric, uint32_t type_code, std::string *reason);

} // namespace qxhost::sparkplug
