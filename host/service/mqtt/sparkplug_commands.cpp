/*
 * Turns a decoded command payload into writes or a yes or no on rebirth. For a DCMD each metric is
 * resolved to a variable, checked against the writable set and converted to the variable's bytes.
 * A metric that fails any step adds a line to refused, and the others still go through.
 */
#include "service/mqtt/sparkplug_commands.h"

namespace qxhost::sparkplug {

namespace {

const variable_info *variable_of(const Metric &metric,
                                 const project_description &description)
{
    // A name decides alone: when it is unknown, the alias is not tried and the metric is refused.
    if (metric.has_name())
        return description.find(metric.name());
    if (!metric.has_alias())
        return nullptr;
    for (const variable_info &variable : description.variables) {
        if (variable.index == metric.alias())
            return &variable;
    }
    return nullptr;
}

std::string label_of(const Metric &metric)
{
    if (metric.has_name())
        return metric.name();
    if (metric.has_alias())
        return "alias " + std::to_string(metric.alias());
    return "a metric without name or alias";
}

} // namespace

bool decode(std::span<const uint8_t> bytes, Payload *payload)
{
    return payload->ParseFromArray(bytes.data(),
                                   static_cast<int>(bytes.size()));
}

command_writes writes_of(const Payload &dcmd,
                         const project_description &description,
                         const std::set<uint32_t> &writable)
{
    command_writes writes;
    for (const Metric &metric : dcmd.metrics()) {
        const variable_info *variable = variable_of(metric, description);
        if (!variable) {
            writes.refused.push_back(label_of(metric) + " is no variable");
            continue;
        }
        // Checked before the value is converted, so a read-only variable is refused for that
        // reason whatever value was sent.
        if (!writable.count(variable->index)) {
            writes.refused.push_back(variable->name + " is not writable");
            continue;
        }
        std::string reason;
        auto bytes = value_bytes(metric, variable->type_code, &reason);
        if (!bytes) {
            writes.refused.push_back(variable->name + ": the value " + reason);
            continue;
        }
        writes.accepted.push_back({variable, std::move(*bytes)});
    }
    return writes;
}

bool asks_rebirth(const Payload &ncmd)
{
    for (const Metric &metric : ncmd.metrics()) {
        // The metric must carry a boolean that is true; false, or a number 1, asks for nothing.
        // One sent by alias alone has an empty name and does not match.
        if (metric.name() == kRebirthMetric && metric.has_boolean_value() &&
            metric.boolean_value())
            return true;
    }
    return false;
}

} // namespace qxhost::sparkplug
