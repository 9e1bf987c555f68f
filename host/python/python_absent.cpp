// The Python thread's interface in a host built without an interpreter: the
// options are there so that asking for them says why they cannot work.
#include "python/python_thread.h"

#include <CLI/CLI.hpp>

namespace qxhost {

namespace {

void refuse()
{
    throw CLI::ValidationError("--python",
                               "this quabrix-host is built without Python");
}

} // namespace

void add_python_options(CLI::App &app, python_options &)
{
    app.add_flag_callback("--python", refuse, "Not available in this build");
    app.add_flag_callback("--python-trace", refuse,
                          "Not available in this build");
}

struct python_thread::worker {};

python_thread::python_thread(deliverable &plc, const python_options &)
    : plc_(plc)
{
}

python_thread::~python_thread() = default;

void python_thread::finish() {}

} // namespace qxhost
