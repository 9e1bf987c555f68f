/*
 * Parses the command's options, reads the deliverable's description and prints one Modbus map
 * built from it, either the default or that of a map file. The map is written in a single step
 * after everything it needs has been read, so an error on the way reaches stderr with exit code 1
 * and leaves no partial map on stdout.
 */
#include "cli/modbus_map_command.h"
#include "cli/option_errors.h"

#include "load/deliverable.h"
#include "service/modbus/modbus_map_file.h"
#include "service/modbus/modbus_map_text.h"
#include "service/modbus/modbus_server.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <stdexcept>

namespace qxhost {

namespace {

struct map_options {
    std::string name;
    std::string library_dir;
    std::string map_file;
    std::string format = "table";
};

int print_map(const map_options &opt)
{
    // Checked first, so a build without the server reports that rather than a problem with the
    // description or map file.
    if (!modbus_server_available())
        throw std::runtime_error("this build has no Modbus server");
    const modbus_map_format format = modbus_map_format_named(opt.format);
    const project_description description =
        read_description(description_file(opt.library_dir, opt.name));
    // An empty map_file means --map was not given. A map file is read against the description as
    // well.
    const modbus_map map =
        opt.map_file.empty() ? default_modbus_map(description)
                             : read_modbus_map_file(opt.map_file, description);
    std::fputs(modbus_map_text(map, opt.name, format).c_str(), stdout);
    return 0;
}

} // namespace

int modbus_map_command(int argc, char **argv, const std::string &library_dir)
{
    CLI::App app{"Prints the Modbus map of a quabrix PLC program library: "
                 "the default one, or the one a map file gives.",
                 "quabrix-host modbus-map"};
    map_options opt;
    // Preset before the option is added so that the help shows the folder; -L then overwrites it.
    opt.library_dir = library_dir;
    app.add_option("deliverable", opt.name, "Deliverable, e.g. dorvik1")
        ->required();
    app.add_option("-L,--lib-dir", opt.library_dir,
                   "Folder holding the libraries and their descriptions")
        ->capture_default_str();
    app.add_option("--map", opt.map_file,
                   "Map file (TOML) listing the mapped variables");
    app.add_option("--format", opt.format, "table, csv or toml")
        ->check(CLI::IsMember({"table", "csv", "toml"}))
        ->capture_default_str();
    int exit_code = 0;
    if (!qxhost::parse_options(app, argc, argv, &exit_code))
        return exit_code;
    try {
        return print_map(opt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quabrix-host modbus-map: %s\n", e.what());
        return 1;
    }
}

} // namespace qxhost
