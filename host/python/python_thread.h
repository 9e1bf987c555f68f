// The host's Python thread: serves a running deliverable's eval blocks with
// the embedded interpreter. Builds without Python (the Windows host) keep
// the options but refuse them.
#pragma once

#include "load/deliverable.h"

#include <functional>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace qxhost {

struct python_options {
    bool enabled = false;
    bool trace = false;
    // Given each reply just before it goes back to the runtime (a
    // recording), on the Python thread.
    std::function<void(const std::string &)> on_reply;
};

// --python and --python-trace.
void add_python_options(CLI::App &app, python_options &options);

class python_thread {
public:
    // Starts serving plc, which has been started; does nothing unless
    // options.enabled.
    python_thread(deliverable &plc, const python_options &options);
    // Stops plc if it still runs, so that the thread ends, and joins it.
    ~python_thread();
    python_thread(const python_thread &) = delete;
    python_thread &operator=(const python_thread &) = delete;

    // Once plc has stopped: joins the thread and prints how many requests
    // it served.
    void finish();

private:
    struct worker;
    deliverable &plc_;
    std::unique_ptr<worker> worker_;
};

} // namespace qxhost
