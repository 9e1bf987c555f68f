// The command line of quabrix-host serve, over what a run file says.
#include "cli/serve_command.h"
#include "cli/option_errors.h"

#include "service/modbus_consumer.h"
#include "service/mqtt_consumer.h"
#include "service/run_file.h"
#include "service/service_log.h"
#include "service/service_run.h"
#include "service/web_consumer.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <vector>

namespace qxhost {

namespace {

// An optional left empty means the option was not given, which lets the run file's value stand; a
// plain default here would overwrite it. The flags need no optional because they act only when
// set.
struct serve_arguments {
    std::vector<std::string> deliverables;
    std::string run_file;
    std::optional<std::string> library_dir;
    std::optional<std::string> state_dir;
    std::optional<uint64_t> tick_ns;
    std::vector<std::string> units;
    std::vector<std::string> maps;
    std::optional<std::string> modbus_address;
    std::optional<uint16_t> modbus_port;
    std::optional<uint32_t> modbus_max_clients;
    std::optional<uint32_t> modbus_idle_timeout_s;
    bool no_modbus = false;
    std::optional<std::string> web_address;
    std::optional<uint16_t> web_port;
    std::optional<std::string> web_token_file;
    bool web_require_token_to_view = false;
    bool no_web = false;
    std::vector<std::string> mqtt_writable;
    std::optional<std::string> mqtt_host;
    std::optional<uint16_t> mqtt_port;
    std::optional<std::string> mqtt_client_id;
    std::optional<std::string> mqtt_group;
    std::optional<std::string> mqtt_node;
    std::optional<uint32_t> mqtt_keepalive_s;
    std::optional<uint32_t> mqtt_min_interval_ms;
    std::optional<double> mqtt_deadband;
    std::optional<std::string> mqtt_credentials_file;
    bool no_mqtt = false;
};

// Named on the command line: that list, with what the run file says of
// each name it also lists.
void take_deliverables(const std::vector<std::string> &names,
                       service_options *options)
{
    // No names given: the run file's list stays as it is.
    if (names.empty())
        return;
    std::vector<served_deliverable> listed;
    // With a and b in the run file and b c on the command line, the result is b with its settings
    // from the file, then c with blank ones; a is not served. The order is that of the command
    // line.
    for (const std::string &name : names) {
        served_deliverable served{name, 0, {}};
        for (const served_deliverable &from_file : options->deliverables) {
            // The search does not stop at a match, so if the run file lists a name twice, its last
            // entry is taken.
            if (from_file.name == name)
                served = from_file;
        }
        listed.push_back(served);
    }
    // Replaced only now, as the loop above still reads the run file's list.
    options->deliverables = std::move(listed);
}

// Accepts text only if all of it is one number in range. For 12x, stoul stops after 2 of 3
// characters, so used differs from the size and it is refused; -1 wraps to a huge value and fails
// the upper limit.
uint32_t unit_number(const std::string &text)
{
    size_t used = 0;
    unsigned long number = 0;
    try {
        number = std::stoul(text, &used);
    } catch (const std::exception &) {
        // stoul throws when there is no number or it is too large; both are turned into the same
        // message as a value out of range.
        used = 0;
    }
    if (used == 0 || used != text.size() || number < 1 || number > 247)
        throw service_error("--unit wants a unit 1 to 247, not '" + text + "'");
    return static_cast<uint32_t>(number);
}

// The served deliverable an option's NAME=VALUE names, and the value.
std::pair<served_deliverable *, std::string>
assigned(const char *option, const std::string &assignment,
         service_options *options)
{
    // Split at the first equals sign, so the value may hold more of them: a=b=c gives the name a
    // and the value b=c.
    const size_t equals = assignment.find('=');
    // A sign at position 0 would mean an empty name. An empty value passes here and is left to the
    // caller.
    if (equals == std::string::npos || equals == 0)
        throw service_error(std::string(option) + " wants NAME=" +
                            (std::string(option) == "--map" ? "FILE"
                             : std::string(option) == "--mqtt-writable"
                                 ? "VAR"
                                 : "ID") +
                            ", not " + assignment);
    const std::string name = assignment.substr(0, equals);
    // The pointer returned points into options->deliverables and is valid only until that list is
    // changed or replaced, so callers use it at once. Of two entries with the same name, the first
    // is found.
    for (served_deliverable &served : options->deliverables) {
        if (served.name == name)
            return {&served, assignment.substr(equals + 1)};
    }
    throw service_error(std::string(option) + " names " + name +
                        ", which is not served");
}

void take_unit(const std::string &assignment, service_options *options)
{
    const auto [served, value] = assigned("--unit", assignment, options);
    // Overrides a unit from the run file; when --unit names a deliverable twice, the later one
    // wins.
    served->unit = unit_number(value);
}

void take_map(const std::string &assignment, service_options *options)
{
    const auto [served, value] = assigned("--map", assignment, options);
    served->map = value;
}

// Overwrites just the settings that were given and leaves the rest as the defaults or the run file
// set them.
void take_modbus(const serve_arguments &args, modbus_options *modbus)
{
    if (args.modbus_address)
        modbus->address = *args.modbus_address;
    if (args.modbus_port)
        modbus->port = *args.modbus_port;
    if (args.modbus_max_clients)
        modbus->max_clients = *args.modbus_max_clients;
    if (args.modbus_idle_timeout_s)
        modbus->idle_timeout_s = *args.modbus_idle_timeout_s;
    // Works one way only: the command line can switch the server off, but has no option to switch
    // it back on when the run file disables it.
    if (args.no_modbus)
        modbus->enabled = false;
}

void take_web(const serve_arguments &args, web_options *web)
{
    if (args.web_address)
        web->address = *args.web_address;
    if (args.web_port)
        web->port = *args.web_port;
    if (args.web_token_file)
        web->token_file = *args.web_token_file;
    // The flag can only add the requirement; leaving it out does not lift one made in the run
    // file.
    if (args.web_require_token_to_view)
        web->require_token_to_view = true;
    if (args.no_web)
        web->enabled = false;
}

// NAME=VAR[,VAR...]: more variables a DCMD may write.
void take_mqtt_writable(const std::string &assignment, service_options *options)
{
    const auto [served, value] =
        assigned("--mqtt-writable", assignment, options);
    size_t from = 0;
    // Walks the comma-separated list and skips empty items. For a,,b it takes a at 0, finds
    // nothing between the commas at 2, takes b at 3 and ends with from at 5, past the length of 4.
    // The names are added to those of the run file rather than replacing them.
    while (from <= value.size()) {
        // Without a further comma find returns npos; the minimum turns that into the end of the
        // text, so the last item is cut like the others and from moves past the end.
        const size_t comma = std::min(value.find(',', from), value.size());
        if (comma > from)
            served->mqtt_writable.push_back(value.substr(from, comma - from));
        from = comma + 1;
    }
}

void take_mqtt(const serve_arguments &args, mqtt_options *mqtt)
{
    if (args.mqtt_host)
        mqtt->host = *args.mqtt_host;
    if (args.mqtt_port)
        mqtt->port = *args.mqtt_port;
    if (args.mqtt_client_id)
        mqtt->client_id = *args.mqtt_client_id;
    if (args.mqtt_group)
        mqtt->group = *args.mqtt_group;
    if (args.mqtt_node)
        mqtt->node = *args.mqtt_node;
    if (args.mqtt_keepalive_s)
        mqtt->keepalive_s = *args.mqtt_keepalive_s;
    if (args.mqtt_min_interval_ms)
        mqtt->min_interval_ms = *args.mqtt_min_interval_ms;
    if (args.mqtt_deadband)
        mqtt->deadband = *args.mqtt_deadband;
    if (args.mqtt_credentials_file)
        mqtt->credentials_file = *args.mqtt_credentials_file;
    // MQTT is switched off by having no broker host. This comes after --mqtt-host, so --no-mqtt
    // wins when both are given.
    if (args.no_mqtt)
        mqtt->host.clear();
}

// Builds the settings in layers, each overriding the one before: the default library folder, the
// run file, then the command line. The steps at the end work on the merged result. Whatever throws
// on the way is reported by serve_command before the service starts.
service_options settle(const serve_arguments &args,
                       const std::string &default_library_dir)
{
    service_options options;
    options.library_dir = default_library_dir;
    // Read before any argument is applied, otherwise the file would override the command line.
    if (!args.run_file.empty())
        read_run_file(args.run_file, &options);
    if (args.library_dir)
        options.library_dir = *args.library_dir;
    if (args.state_dir)
        options.state_dir = *args.state_dir;
    if (args.tick_ns)
        options.tick_ns = *args.tick_ns;
    // Must come before the NAME=VALUE options, which look names up in the final list and keep
    // pointers into it while they work. A --unit for a deliverable that only the run file lists is
    // therefore refused once other names are given on the command line.
    take_deliverables(args.deliverables, &options);
    for (const std::string &unit : args.units)
        take_unit(unit, &options);
    for (const std::string &map : args.maps)
        take_map(map, &options);
    for (const std::string &writable : args.mqtt_writable)
        take_mqtt_writable(writable, &options);
    take_modbus(args, &options.modbus);
    take_web(args, &options.web);
    take_mqtt(args, &options.mqtt);
    // These run last because units, maps and MQTT settings may each come from the run file or the
    // command line, and only now are they all in place.
    settle_units(&options);
    drop_modbus_if_absent(&options);
    check_modbus_maps(options);
    check_mqtt(&options);
    return options;
}

// The defaults named in these help texts are not set here: an option that is not given leaves its
// field empty, and the value already in the service's options applies.
void add_modbus_options(CLI::App &app, serve_arguments &args)
{
    // One value for each --map, so that a deliverable's name written after it is not taken as
    // another map.
    app.add_option("--map", args.maps,
                   "Modbus map file of a deliverable: NAME=FILE (default: "
                   "every variable, none writable; see docs/modbus.md)")
        ->allow_extra_args(false);
    app.add_option("--modbus-address", args.modbus_address,
                   "Address the Modbus server listens on (default "
                   "127.0.0.1; any other is reachable from other machines)");
    // No range check is needed: the conversion to uint16_t refuses numbers above 65535, and 0 has
    // a meaning of its own.
    app.add_option("--modbus-port", args.modbus_port,
                   "Modbus TCP port (default 1502; 0 picks a free one)");
    app.add_option("--modbus-max-clients", args.modbus_max_clients,
                   "Modbus clients served at once (default 8)")
        ->check(CLI::PositiveNumber);
    app.add_option("--modbus-idle-timeout", args.modbus_idle_timeout_s,
                   "Seconds a silent Modbus client stays connected "
                   "(default 60)")
        ->check(CLI::PositiveNumber);
    app.add_flag("--no-modbus", args.no_modbus, "Serve no Modbus TCP");
}

void add_web_options(CLI::App &app, serve_arguments &args)
{
    app.add_option("--web-address", args.web_address,
                   "Address the web monitor listens on (default 127.0.0.1; "
                   "any other is reachable from other machines)");
    app.add_option("--web-port", args.web_port,
                   "Web monitor's HTTP port (default 8080; 0 picks a free "
                   "one)");
    app.add_option("--web-token-file", args.web_token_file,
                   "File the web monitor's token is written to, readable "
                   "by the user alone (default STATE/web-token)");
    app.add_flag("--web-require-token-to-view", args.web_require_token_to_view,
                 "The web monitor shows nothing without the token");
    app.add_flag("--no-web", args.no_web, "Serve no web monitor");
}

void add_mqtt_options(CLI::App &app, serve_arguments &args)
{
    app.add_option("--mqtt-host", args.mqtt_host,
                   "MQTT broker to publish to as Sparkplug B (default: no "
                   "MQTT; see docs/mqtt.md)");
    // Unlike the ports the service listens on, 0 is refused here, as this one must name a port to
    // connect to.
    app.add_option("--mqtt-port", args.mqtt_port,
                   "MQTT broker's port (default 1883)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--mqtt-client-id", args.mqtt_client_id,
                   "MQTT client id (default quabrix-NODE)");
    app.add_option("--mqtt-group", args.mqtt_group,
                   "Sparkplug group id (default quabrix)");
    app.add_option("--mqtt-node", args.mqtt_node,
                   "Sparkplug edge node id (default: the host name)");
    app.add_option("--mqtt-keepalive", args.mqtt_keepalive_s,
                   "MQTT keepalive in seconds (default 30)")
        ->check(CLI::Range(5, 65535));
    // The upper limit of 3600000 ms is one hour.
    app.add_option("--mqtt-min-interval-ms", args.mqtt_min_interval_ms,
                   "Least milliseconds between two DDATA of a deliverable "
                   "(default 0: every cycle)")
        ->check(CLI::Range(0, 3600000));
    // 0 is allowed, as it is also the default.
    app.add_option("--mqtt-deadband", args.mqtt_deadband,
                   "Change a REAL or LREAL must pass to be published again "
                   "(default 0)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--mqtt-credentials", args.mqtt_credentials_file,
                   "TOML file with the broker's username and password or "
                   "TLS files");
    app.add_option("--mqtt-writable", args.mqtt_writable,
                   "Variables a DCMD may write: NAME=VAR[,VAR...] "
                   "(repeatable; default none)")
        ->allow_extra_args(false);
    app.add_flag("--no-mqtt", args.no_mqtt, "Publish no MQTT");
}

} // namespace

// Returns early with the parser's code after help or an option error, and with 1 when the settings
// do not fit together; otherwise the exit code is that of the service run.
int serve_command(int argc, char **argv, const std::string &library_dir)
{
    CLI::App app{"Runs quabrix PLC program libraries as a service until "
                 "SIGTERM or Ctrl-C, each in STATE/var/NAME/.",
                 "quabrix-host serve"};
    serve_arguments args;
    // Not marked as required, because the run file may list the deliverables instead.
    app.add_option("deliverable", args.deliverables,
                   "Deliverables to run (default: the run file's)");
    app.add_option("--run-file", args.run_file,
                   "TOML file with the service's settings (see "
                   "docs/service.md); the command line overrides it");
    // Left without a preset, unlike in the host's other commands: a value here would always
    // override the run file's folder. The default goes to settle separately, as the lowest layer.
    app.add_option("-L,--lib-dir", args.library_dir,
                   "Folder holding the libraries and their descriptions");
    app.add_option("--state-dir", args.state_dir,
                   "Folder whose var/NAME/ folders hold each deliverable's "
                   "retain files (default: the current directory)");
    // 0 is refused rather than read as unset; leaving the option out is the way to keep the tick.
    app.add_option("--tick-ns", args.tick_ns,
                   "Set each deliverable's base tick in nanoseconds")
        ->check(CLI::PositiveNumber);
    app.add_option("--unit", args.units,
                   "Modbus unit of a deliverable: NAME=ID, 1 to 247 "
                   "(default: 1, 2, 3, ... in order)")
        ->allow_extra_args(false);
    add_modbus_options(app, args);
    add_web_options(app, args);
    add_mqtt_options(app, args);
    int exit_code = 0;
    if (!qxhost::parse_options(app, argc, argv, &exit_code))
        return exit_code;
    // Declared outside the try block because the run below still needs it.
    service_options options;
    try {
        options = settle(args, library_dir);
    } catch (const std::exception &e) {
        // The message is passed as an argument, not as the format, so a percent sign in a file
        // name or value is printed as it is.
        service_log("serve", "%s", e.what());
        return 1;
    }
    return run_service(options,
                       {modbus_consumer(), web_consumer(), mqtt_consumer()});
}

} // namespace qxhost
