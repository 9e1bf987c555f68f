// The command line of quabrix-host serve, over what a run file says.
#include "cli/serve_command.h"

#include "service/run_file.h"
#include "service/service_log.h"
#include "service/service_run.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <vector>

namespace qxhost {

namespace {

struct serve_arguments {
    std::vector<std::string> deliverables;
    std::string run_file;
    std::optional<std::string> library_dir;
    std::optional<std::string> state_dir;
    std::optional<uint64_t> tick_ns;
    std::vector<std::string> units;
};

// Named on the command line: that list, with what the run file says of
// each name it also lists.
void take_deliverables(const std::vector<std::string> &names,
                       service_options *options)
{
    if (names.empty())
        return;
    std::vector<served_deliverable> listed;
    for (const std::string &name : names) {
        served_deliverable served{name, 0, {}};
        for (const served_deliverable &from_file : options->deliverables) {
            if (from_file.name == name)
                served = from_file;
        }
        listed.push_back(served);
    }
    options->deliverables = std::move(listed);
}

uint32_t unit_number(const std::string &text)
{
    size_t used = 0;
    unsigned long number = 0;
    try {
        number = std::stoul(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != text.size() || number < 1 || number > 247)
        throw service_error("--unit wants a unit 1 to 247, not '" + text + "'");
    return static_cast<uint32_t>(number);
}

void take_unit(const std::string &assignment, service_options *options)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw service_error("--unit wants NAME=ID, not " + assignment);
    const std::string name = assignment.substr(0, equals);
    const uint32_t unit = unit_number(assignment.substr(equals + 1));
    for (served_deliverable &served : options->deliverables) {
        if (served.name == name) {
            served.unit = unit;
            return;
        }
    }
    throw service_error("--unit names " + name + ", which is not served");
}

service_options settle(const serve_arguments &args,
                       const std::string &default_library_dir)
{
    service_options options;
    options.library_dir = default_library_dir;
    if (!args.run_file.empty())
        read_run_file(args.run_file, &options);
    if (args.library_dir)
        options.library_dir = *args.library_dir;
    if (args.state_dir)
        options.state_dir = *args.state_dir;
    if (args.tick_ns)
        options.tick_ns = *args.tick_ns;
    take_deliverables(args.deliverables, &options);
    for (const std::string &unit : args.units)
        take_unit(unit, &options);
    settle_units(&options);
    return options;
}

} // namespace

int serve_command(int argc, char **argv, const std::string &library_dir)
{
    CLI::App app{"Runs quabrix PLC program libraries as a service until "
                 "SIGTERM or Ctrl-C, each in STATE/var/NAME/.",
                 "quabrix-host serve"};
    serve_arguments args;
    app.add_option("deliverable", args.deliverables,
                   "Deliverables to run (default: the run file's)");
    app.add_option("--run-file", args.run_file,
                   "TOML file with the service's settings (see "
                   "docs/service.md); the command line overrides it");
    app.add_option("-L,--lib-dir", args.library_dir,
                   "Folder holding the libraries and their descriptions");
    app.add_option("--state-dir", args.state_dir,
                   "Folder whose var/NAME/ folders hold each deliverable's "
                   "retain files (default: the current directory)");
    app.add_option("--tick-ns", args.tick_ns,
                   "Set each deliverable's base tick in nanoseconds")
        ->check(CLI::PositiveNumber);
    app.add_option("--unit", args.units,
                   "Modbus unit of a deliverable: NAME=ID, 1 to 247 "
                   "(default: 1, 2, 3, ... in order)")
        ->allow_extra_args(false);
    CLI11_PARSE(app, argc, argv);
    service_options options;
    try {
        options = settle(args, library_dir);
    } catch (const std::exception &e) {
        service_log("serve", "%s", e.what());
        return 1;
    }
    return run_service(options);
}

} // namespace qxhost
