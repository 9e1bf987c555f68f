/*
 * Builds the JSON that the web monitor sends: a deliverable's variables, one sample as a frame,
 * and one log record. The frame is returned as text, the other two as JSON values for the caller
 * to place or write out.
 */
#include "service/web/web_frames.h"

#include "trace/trace_values.h"
#include "values/value_text.h"

#include "quabrix.h"

#include <map>

namespace qxhost {

nlohmann::json variables_json(const project_description &description)
{
    // Made as an array from the start, since a default JSON value is null: no variables gives [].
    nlohmann::json variables = nlohmann::json::array();
    for (const variable_info &variable : description.variables)
        variables.push_back({{"name", variable.name},
                             {"type", variable.type},
                             {"retained", variable.retained}});
    return {{"deliverable", description.deliverable},
            {"program", description.program},
            {"variables", std::move(variables)}};
}

namespace {

// The number to draw for a value, or null for strings and types without a family. The four time
// families are scaled by 1000, so 1.5 becomes 1500.
nlohmann::json plotted(const sampled_value &raw)
{
    const qx_type_family family = qx_type_family_of(raw.type_code);
    if (family == QX_FAMILY_STRING || family == QX_FAMILY_NONE)
        return nullptr;
    const double number = value_number(raw.type_code, raw.bytes);
    const bool time_kind =
        family == QX_FAMILY_DURATION || family == QX_FAMILY_DATE ||
        family == QX_FAMILY_TIME_OF_DAY || family == QX_FAMILY_DATE_AND_TIME;
    return time_kind ? number * 1000.0 : number;
}

} // namespace

std::string sample_json(const debug_sample &sample, uint64_t number,
                        const std::vector<watch_entry> &watches)
{
    // Points into watches, which outlives the map. If a name came twice, emplace would keep its
    // first entry.
    std::map<std::string, const watch_entry *> wanted;
    for (const watch_entry &entry : watches)
        wanted.emplace(entry.name, &entry);
    nlohmann::json values = nlohmann::json::array();
    for (size_t i = 0; i < sample.values.size(); ++i) {
        const auto found = wanted.find(sample.values[i].name);
        if (found == wanted.end())
            continue;
        const std::string &forced = found->second->forced_value;
        // Each value is an array read by position: name, text, number to plot, forced text. The
        // number is null when the sample has fewer raw values than values, and the last is null
        // when nothing is forced.
        values.push_back(
            {sample.values[i].name, text_of(sample, i),
             i < sample.raw.size() ? plotted(sample.raw[i]) : nullptr,
             forced.empty() ? nlohmann::json(nullptr)
                            : nlohmann::json(forced)});
    }
    const nlohmann::json frame = {
        {"number", number}, {"tick", sample.tick}, {"values", values}};
    return frame.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json log_json(uint64_t number, const log_record &record)
{
    nlohmann::json entry = {
        {"number", number}, {"level", record.level}, {"index", record.index}};
    // A record with a lost count has no message of its own, so tick, time and text are left out; a
    // reader can tell the two kinds apart by "lost".
    if (record.lost) {
        entry["lost"] = record.lost;
        return entry;
    }
    entry["tick"] = record.tick;
    entry["time"] = format_wall_time(record.seconds, record.nanoseconds);
    entry["text"] = record.text;
    return entry;
}

} // namespace qxhost
