/*
 * Builds a device's birth and data metrics from debug samples and decides which changes are worth
 * sending. last_ ties the two together: a birth resets it to exactly what it published, and
 * add_changes compares against it and updates it for each metric it adds. A birth therefore has to
 * come first, because data metrics carry only the alias that the birth paired with a name.
 */
#include "service/mqtt/sparkplug_device.h"

#include "quabrix.h"
#include "values/value_bytes.h"

#include <cmath>

namespace qxhost::sparkplug {

namespace {

bool is_real(uint32_t type_code)
{
    const uint32_t base = type_code % 20;
    // Codes from QX_TYPE_NONE up are shut out first, as their remainder could equal that of a real
    // type.
    return type_code < QX_TYPE_NONE && (base == QX_REAL || base == QX_LREAL);
}

double real_value(uint32_t type_code, const std::vector<uint8_t> &bytes)
{
    return type_code % 20 == QX_REAL ? text::value_of<float>(bytes)
                                     : text::value_of<double>(bytes);
}

} // namespace

device_metrics::device_metrics(const project_description &description,
                               double deadband)
    : description_(description), deadband_(deadband)
{
    for (const variable_info &variable : description_.variables)
        variables_[variable.index] = &variable;
}

void device_metrics::add_birth(const debug_sample *sample, uint64_t stamp_ms,
                               Payload *payload)
{
    std::map<uint32_t, const sampled_value *> sampled;
    if (sample) {
        for (const sampled_value &value : sample->raw)
            sampled[value.index] = &value;
    }
    // Forgets the values of earlier births, so a variable that is null in this one is sent as soon
    // as a sample holds it.
    last_.clear();
    for (const variable_info &variable : description_.variables) {
        Metric *metric = payload->add_metrics();
        metric->set_name(variable.name);
        metric->set_alias(variable.index);
        metric->set_timestamp(stamp_ms);
        const auto found = sampled.find(variable.index);
        if (found == sampled.end()) {
            metric->set_datatype(datatype_of(variable.type_code));
            metric->set_is_null(true);
            continue;
        }
        set_value(metric, variable.type_code, found->second->bytes);
        last_[variable.index] = {true, found->second->bytes};
    }
}

bool device_metrics::add_changes(const debug_sample &sample, uint64_t stamp_ms,
                                 Payload *payload)
{
    bool any = false;
    for (const sampled_value &value : sample.raw) {
        const auto variable = variables_.find(value.index);
        if (variable == variables_.end())
            continue;
        const variable_info &info = *variable->second;
        const auto last = last_.find(value.index);
        // A change held back leaves last_ alone, so slow drift adds up. With a deadband of 0.5 and
        // 10.0 published, 10.4 is skipped and 10.6 is sent, though it is only 0.2 from the sample
        // before.
        if (last != last_.end() && !moved(info, last->second, value.bytes))
            continue;
        Metric *metric = payload->add_metrics();
        metric->set_alias(value.index);
        metric->set_timestamp(stamp_ms);
        set_value(metric, info.type_code, value.bytes);
        last_[value.index] = {true, value.bytes};
        any = true;
    }
    return any;
}

bool device_metrics::moved(const variable_info &variable, const published &last,
                           const std::vector<uint8_t> &now) const
{
    if (!last.known)
        return true;
    if (last.bytes == now)
        return false;
    if (!is_real(variable.type_code) || deadband_ <= 0)
        return true;
    const double before = real_value(variable.type_code, last.bytes);
    const double after = real_value(variable.type_code, now);
    // A difference with NaN is NaN and would never pass the deadband, so entering or leaving NaN
    // counts as a move, and NaN to NaN does not.
    if (std::isnan(before) || std::isnan(after))
        return std::isnan(before) != std::isnan(after);
    return std::fabs(after - before) > deadband_;
}

} // namespace qxhost::sparkplug
