// The host's readers of what it is given: a project description's JSON, a
// description against a library's descriptor table, a value's text, and a
// scenario's text. The first input byte picks the reader, the rest is its
// input.
//
// Invariants: an accepted description has whole indexes up to 2^31-1 and
// type codes up to 60. A description the table check accepts describes
// only the table's entries with the table's type codes (an untyped entry
// after the last typed one aside). An accepted value text gives exactly
// the bytes of its type, and its display text reads back to the same
// bytes; any bytes display (a value is one line of text). An accepted scenario
// has its steps in line order, each of the shape its kind takes. Every refusal
// is one line.
#include "fuzz_check.h"
#include "fuzz_input.h"

#include "load/description.h"
#include "load/table_check.h"
#include "sim/scenario_format.h"
#include "values/value_text.h"

#include <quabrix.h>

#include <limits>
#include <string>
#include <vector>

namespace {

void check_one_line(const std::exception &e)
{
    FUZZ_CHECK(std::string(e.what()).find('\n') == std::string::npos);
}

std::string rest_as_text(fuzz::input &in)
{
    const std::vector<uint8_t> bytes = in.bytes(4096);
    return std::string(bytes.begin(), bytes.end());
}

void read_json(fuzz::input &in)
{
    qxhost::project_description d;
    try {
        d = qxhost::parse_description(rest_as_text(in), "fuzz.json");
    } catch (const std::runtime_error &e) {
        return check_one_line(e);
    }
    for (const qxhost::variable_info &v : d.variables) {
        FUZZ_CHECK(v.index <= uint32_t(std::numeric_limits<int32_t>::max()));
        FUZZ_CHECK(v.type_code <= QX_TYPE_NONE);
    }
}

// The library's table as __for_each_variable_do walks it.
std::vector<dbgvardsc_t> table;

void each_typed_entry(int (*callback)(const dbgvardsc_t *))
{
    for (const dbgvardsc_t &entry : table) {
        if (entry.type_code != QX_TYPE_NONE)
            callback(&entry);
    }
}

void check_table(fuzz::input &in)
{
    table.assign(in.byte() % 24, {nullptr, QX_TYPE_NONE});
    for (dbgvardsc_t &entry : table)
        entry.type_code = in.byte() % (QX_TYPE_NONE + 1);
    qxhost::project_description d;
    const uint32_t count = in.byte() % 24;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = in.byte() % 32;
        const uint32_t code = in.byte() % (QX_TYPE_NONE + 1);
        d.variables.push_back(
            {index, "V" + std::to_string(i), "", code, false});
    }
    qxhost::exports api;
    api.dbgvardsc = table.data();
    api.__for_each_variable_do = each_typed_entry;
    if (!qxhost::first_table_difference(d, api).empty())
        return;
    uint32_t last_typed = 0;
    bool any_typed = false;
    for (uint32_t i = 0; i < table.size(); ++i) {
        if (table[i].type_code != QX_TYPE_NONE)
            last_typed = i, any_typed = true;
    }
    for (const qxhost::variable_info &v : d.variables) {
        if (any_typed && v.index <= last_typed)
            FUZZ_CHECK(table[v.index].type_code == v.type_code);
        else
            FUZZ_CHECK(v.type_code == QX_TYPE_NONE);
    }
}

uint32_t value_size(uint32_t code)
{
    return code % 20 == QX_STRING ? 127 : qx_type_size(code);
}

void read_value(fuzz::input &in)
{
    const uint32_t code = in.byte() % QX_TYPE_NONE;
    std::vector<uint8_t> raw(128);
    in.fill(raw.data(), raw.size());
    FUZZ_CHECK(qxhost::sampled_size(code, raw[0]) <= raw.size());
    FUZZ_CHECK(!qxhost::format_value(code, raw).empty());
    // A value arrives as the rest of a scenario or command line.
    std::string text = rest_as_text(in);
    text = text.substr(0, text.find('\n'));
    std::vector<uint8_t> bytes;
    try {
        bytes = qxhost::parse_value(code, text);
    } catch (const qxhost::value_error &e) {
        return check_one_line(e);
    }
    FUZZ_CHECK(bytes.size() == value_size(code));
    const std::string shown = qxhost::format_value(code, bytes);
    FUZZ_CHECK(qxhost::parse_value(code, shown) == bytes);
}

void check_step(const qxhost::scenario_step &step)
{
    using qxhost::step_kind;
    FUZZ_CHECK(!step.name.empty());
    FUZZ_CHECK(step.at.has_value() == (step.kind != step_kind::watch));
    FUZZ_CHECK(!step.until || step.kind == step_kind::expect);
    const bool wants_value = step.kind == step_kind::force ||
                             step.kind == step_kind::write ||
                             step.kind == step_kind::expect;
    FUZZ_CHECK(step.value.empty() != wants_value);
    for (const auto &m : {step.at, step.until}) {
        if (m)
            FUZZ_CHECK(m->is_time ? m->nanoseconds > 0 : m->cycle > 0);
    }
}

void read_scenario_text(fuzz::input &in)
{
    qxhost::scenario s;
    try {
        s = qxhost::parse_scenario(rest_as_text(in), "fuzz.scenario");
    } catch (const qxhost::scenario_error &e) {
        return check_one_line(e);
    }
    int line = 0;
    for (const qxhost::scenario_step &step : s.steps) {
        FUZZ_CHECK(step.line > line);
        line = step.line;
        check_step(step);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::input in(data, size);
    switch (in.byte() % 4) {
    case 0:
        read_json(in);
        break;
    case 1:
        check_table(in);
        break;
    case 2:
        read_value(in);
        break;
    default:
        read_scenario_text(in);
        break;
    }
    return 0;
}
