/*
 * Turns the TOML text of a run file into settings written straight into the caller's
 * service_options, so keys that are absent keep their earlier values. parse_run_file sends each
 * top-level key to a typed getter or to the function for its section, and these share one reader
 * that checks types and ranges and ties each complaint to a line. Every section refuses unknown
 * keys before it looks at values, which lets the last else of each chain stand for the one key
 * left. Values read before an error stay in the options.
 */
#include "service/run_file.h"

#include <toml++/toml.h>

#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>

namespace qxhost {

namespace {

// Reasons tied to a place in the file.
class reader {
public:
    reader(const std::string &file, const std::filesystem::path &folder)
        : file_(file), folder_(folder)
    {
    }

    // Being noreturn, it lets the getters use a pointer right after the null check that calls it.
    // A message reads like "run.toml:12: modbus.port must be an integer".
    [[noreturn]] void fail(const toml::source_region &where,
                           const std::string &reason) const
    {
        throw service_error(file_ + ":" + std::to_string(where.begin.line) +
                            ": " + reason);
    }

    // The prefix in within is used for the message only; keys are compared without it. The place
    // reported is that of the key, not of its value.
    void only_keys(const toml::table &table, const std::string &within,
                   std::initializer_list<std::string_view> known) const
    {
        for (const auto &[key, value] : table) {
            bool found = false;
            for (std::string_view k : known)
                found = found || key.str() == k;
            if (!found)
                fail(key.source(),
                     "unknown key " + within + std::string(key.str()));
        }
    }

    // Accepts an empty string; callers that cannot use one check for it themselves.
    std::string text(const toml::node &node, const std::string &key) const
    {
        const auto *value = node.as_string();
        if (!value)
            fail(node.source(), key + " must be a string");
        return value->get();
    }

    std::string path(const toml::node &node, const std::string &key) const
    {
        const std::filesystem::path given(text(node, key));
        if (given.empty())
            fail(node.source(), key + " must not be empty");
        // With the folder /srv/plc, "../lib" becomes /srv/lib, while an absolute path is returned
        // as given. An empty path was refused above because joining it would name the folder
        // itself.
        return given.is_absolute()
                   ? given.string()
                   : (folder_ / given).lexically_normal().string();
    }

    // Both bounds are allowed values. They also keep the callers' narrowing casts exact: without
    // the limit of 65535, a port of 70000 would turn into 4464 as uint16_t. A float such as 5.0 is
    // refused, not rounded.
    int64_t integer(const toml::node &node, const std::string &key,
                    int64_t least, int64_t most) const
    {
        const auto *value = node.as_integer();
        if (!value)
            fail(node.source(), key + " must be an integer");
        const int64_t number = value->get();
        if (number < least || number > most)
            fail(node.source(), key + " must lie in " + std::to_string(least) +
                                    " to " + std::to_string(most));
        return number;
    }

    // A number not below 0; an integer will do.
    double number(const toml::node &node, const std::string &key) const
    {
        double number = 0;
        if (const auto *value = node.as_floating_point())
            number = value->get();
        else if (const auto *whole = node.as_integer())
            number = static_cast<double>(whole->get());
        else
            fail(node.source(), key + " must be a number");
        // Written as a negation so that nan, which TOML allows and which fails every comparison,
        // is refused together with negative numbers.
        if (!(number >= 0))
            fail(node.source(), key + " must not be below 0");
        return number;
    }

    bool boolean(const toml::node &node, const std::string &key) const
    {
        const auto *value = node.as_boolean();
        if (!value)
            fail(node.source(), key + " must be true or false");
        return value->get();
    }

    // The result refers into the parsed tree, so it must not be used once the root table is gone.
    const toml::table &table(const toml::node &node,
                             const std::string &key) const
    {
        const auto *value = node.as_table();
        if (!value)
            fail(node.source(), key + " must be a table");
        return *value;
    }

private:
    std::string file_;
    std::filesystem::path folder_;
};

// The upper bound for tick_ns: a TOML integer is a signed 64-bit number, so this leaves the value
// limited from below only.
constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

void read_modbus(const reader &in, const toml::table &table,
                 modbus_options *modbus)
{
    in.only_keys(
        table, "modbus.",
        {"address", "port", "max_clients", "idle_timeout_s", "enabled"});
    for (const auto &[key, node] : table) {
        // The full name serves the messages, so a bad port is reported as "modbus.port must lie in
        // 0 to 65535"; the comparisons below use the bare key.
        const std::string name = "modbus." + std::string(key.str());
        if (key == "address")
            modbus->address = in.text(node, name);
        else if (key == "port")
            modbus->port =
                static_cast<uint16_t>(in.integer(node, name, 0, 65535));
        else if (key == "max_clients")
            modbus->max_clients =
                static_cast<uint32_t>(in.integer(node, name, 1, 1000));
        else if (key == "idle_timeout_s")
            modbus->idle_timeout_s =
                static_cast<uint32_t>(in.integer(node, name, 1, 86400));
        else
            modbus->enabled = in.boolean(node, name);
    }
}

void read_web(const reader &in, const toml::table &table, web_options *web)
{
    in.only_keys(
        table, "web.",
        {"address", "port", "token_file", "require_token_to_view", "enabled"});
    // token_file goes through path and so is taken from the run file's folder, whereas address
    // stays plain text.
    for (const auto &[key, node] : table) {
        const std::string name = "web." + std::string(key.str());
        if (key == "address")
            web->address = in.text(node, name);
        else if (key == "port")
            web->port = static_cast<uint16_t>(in.integer(node, name, 0, 65535));
        else if (key == "token_file")
            web->token_file = in.path(node, name);
        else if (key == "require_token_to_view")
            web->require_token_to_view = in.boolean(node, name);
        else
            web->enabled = in.boolean(node, name);
    }
}

// An entry that is not a string is reported at its own place in the list. Order and repeats are
// kept, and an empty list gives an empty vector.
std::vector<std::string> names(const reader &in, const toml::node &node,
                               const std::string &key)
{
    const auto *list = node.as_array();
    if (!list)
        in.fail(node.source(), key + " must be a list of names");
    std::vector<std::string> listed;
    for (const toml::node &entry : *list)
        listed.push_back(in.text(entry, key));
    return listed;
}

void read_mqtt(const reader &in, const toml::table &table, mqtt_options *mqtt)
{
    in.only_keys(table, "mqtt.",
                 {"host", "port", "client_id", "group", "node", "keepalive_s",
                  "min_interval_ms", "deadband", "credentials_file"});
    // The port starts at 1 here, unlike in the other two sections. The keepalive's top value is
    // the largest that MQTT's 16-bit field can carry, and deadband takes a whole number as well as
    // a fraction.
    for (const auto &[key, node] : table) {
        const std::string name = "mqtt." + std::string(key.str());
        if (key == "host")
            mqtt->host = in.text(node, name);
        else if (key == "port")
            mqtt->port =
                static_cast<uint16_t>(in.integer(node, name, 1, 65535));
        else if (key == "client_id")
            mqtt->client_id = in.text(node, name);
        else if (key == "group")
            mqtt->group = in.text(node, name);
        else if (key == "node")
            mqtt->node = in.text(node, name);
        else if (key == "keepalive_s")
            mqtt->keepalive_s =
                static_cast<uint32_t>(in.integer(node, name, 5, 65535));
        else if (key == "min_interval_ms")
            mqtt->min_interval_ms =
                static_cast<uint32_t>(in.integer(node, name, 0, 3600000));
        else if (key == "deadband")
            mqtt->deadband = in.number(node, name);
        else
            mqtt->credentials_file = in.path(node, name);
    }
}

// Looks its keys up by name instead of looping, because name is required; a missing optional key
// leaves the default of served_deliverable. Whether the writable names exist is not known here, as
// that takes the deliverable's description.
served_deliverable read_deliverable(const reader &in, const toml::table &table)
{
    in.only_keys(table, "deliverable.",
                 {"name", "unit", "map", "mqtt_writable"});
    served_deliverable served;
    const toml::node *name = table.get("name");
    // There is no node to point at when the name is missing, so the message gives the place of the
    // table.
    if (!name)
        in.fail(table.source(), "a deliverable needs a name");
    served.name = in.text(*name, "deliverable.name");
    if (served.name.empty())
        in.fail(name->source(), "deliverable.name must not be empty");
    if (const toml::node *unit = table.get("unit"))
        served.unit = static_cast<uint32_t>(
            in.integer(*unit, "deliverable.unit", 1, 247));
    if (const toml::node *map = table.get("map"))
        served.map = in.path(*map, "deliverable.map");
    if (const toml::node *writable = table.get("mqtt_writable"))
        served.mqtt_writable =
            names(in, *writable, "deliverable.mqtt_writable");
    return served;
}

void read_deliverables(const reader &in, const toml::node &node,
                       std::vector<served_deliverable> *deliverables)
{
    const auto *list = node.as_array();
    // A single [deliverable] is a table and not an array, so it is refused here and the message
    // shows the double brackets.
    if (!list || !list->is_array_of_tables())
        in.fail(node.source(), "deliverable must be a list of tables: "
                               "[[deliverable]]");
    std::set<std::string> names;
    std::set<uint32_t> units;
    // The file's list replaces the deliverables already in the options instead of adding to them.
    // A value of the wrong kind has failed by now and left them as they were.
    deliverables->clear();
    for (const toml::node &entry : *list) {
        served_deliverable served =
            read_deliverable(in, in.table(entry, "deliverable"));
        // Names are compared exactly, so two that differ in case count as different deliverables.
        if (!names.insert(served.name).second)
            in.fail(entry.source(),
                    "deliverable " + served.name + " is named twice");
        // The file cannot give unit 0, since the range starts at 1, so 0 is left out of the
        // duplicate check.
        if (served.unit && !units.insert(served.unit).second)
            in.fail(entry.source(), "unit " + std::to_string(served.unit) +
                                        " is given to two deliverables");
        deliverables->push_back(std::move(served));
    }
}

} // namespace

void parse_run_file(std::string_view text, const std::string &file,
                    const std::filesystem::path &folder,
                    service_options *options)
{
    const reader in(file, folder);
    toml::table root;
    // A syntax error comes as the TOML library's own exception; it is rethrown through fail so
    // that callers see one error type with one form of message.
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error &e) {
        in.fail(e.source(), std::string(e.description()));
    }
    in.only_keys(root, "",
                 {"library_dir", "state_dir", "tick_ns", "modbus", "web",
                  "mqtt", "deliverable"});
    // The table is walked in key order, not in file order, so with two faulty sections the one
    // reported may be the later in the file. The sections do not depend on each other, so the
    // order does not change the result.
    for (const auto &[key, node] : root) {
        const std::string name(key.str());
        if (key == "library_dir")
            options->library_dir = in.path(node, name);
        else if (key == "state_dir")
            options->state_dir = in.path(node, name);
        else if (key == "tick_ns")
            options->tick_ns =
                static_cast<uint64_t>(in.integer(node, name, 1, kLargest));
        else if (key == "modbus")
            read_modbus(in, in.table(node, name), &options->modbus);
        else if (key == "web")
            read_web(in, in.table(node, name), &options->web);
        else if (key == "mqtt")
            read_mqtt(in, in.table(node, name), &options->mqtt);
        else
            read_deliverables(in, node, &options->deliverables);
    }
}

// An empty file parses as an empty table and leaves *options untouched.
void read_run_file(const std::string &path, service_options *options)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw service_error("cannot read run file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    // Made absolute before its parent is taken, since a bare "run.toml" has an empty parent path;
    // started in /srv/plc, it gives /srv/plc. Messages still show the path as the caller wrote it.
    parse_run_file(text.str(), path,
                   std::filesystem::absolute(path).parent_path(), options);
}

} // namespace qxhost
