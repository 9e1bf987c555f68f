/*
 * Runs the request loop on a thread of its own and ends it in step with the deliverable. The
 * constructor looks up the library's iterator and starts the thread, which evaluates each request
 * until the iterator returns null. Shutdown has two routes, finish() and the destructor, and both
 * go through worker::join(), which expects the deliverable to be stopped or stopping.
 */
#include "python/python_thread.h"

#include "clock/host_clock.h"
#include "python/python_eval.h"
#include "python/python_loop.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace qxhost {

void add_python_options(CLI::App &app, python_options &options)
{
    app.add_flag("--python", options.enabled,
                 "Evaluate the program's Python requests in the embedded "
                 "interpreter");
    app.add_flag("--python-trace", options.trace,
                 "Show each Python request and its reply (implies --python)");
}

struct python_thread::worker {
    python_evaluator evaluator;
    uint64_t served = 0;
    // Set as the thread's last act, after served is written.
    std::atomic<bool> ended{false};
    std::thread thread;

    // The runtime ends the loop at the thread's next call once the PLC has
    // stopped; an evaluation that would never end is cut short.
    void join()
    {
        // Interrupting once is not enough: it has no effect between evaluations, and another
        // request may still arrive before the iterator returns null.
        while (!ended.load()) {
            evaluator.interrupt();
            sleep_ms(10);
        }
        thread.join();
    }
};

python_thread::python_thread(deliverable &plc, const python_options &options)
    : plc_(plc)
{
    if (!options.enabled && !options.trace)
        return;
    auto next = reinterpret_cast<python_iterator>(plc.symbol("PythonIterator"));
    // Thrown before the worker exists, so no thread is left to join.
    if (!next)
        throw std::runtime_error("the library lacks the export PythonIterator");
    worker_ = std::make_unique<worker>();
    worker *w = worker_.get();
    std::FILE *trace = options.trace ? stdout : nullptr;
    // on_reply is copied, so options may go away; w stays valid because the worker is joined
    // before it is destroyed.
    w->thread = std::thread([w, next, trace, on_reply = options.on_reply] {
        w->served = serve_python_requests(
            next,
            [w, &on_reply](const std::string &text) {
                std::string reply = w->evaluator.evaluate(text);
                if (on_reply)
                    on_reply(reply);
                return reply;
            },
            trace);
        w->ended.store(true);
    });
}

python_thread::~python_thread()
{
    // After finish() the thread is no longer joinable, and nothing is left to do.
    if (worker_ && worker_->thread.joinable()) {
        plc_.stop();
        worker_->join();
    }
}

void python_thread::finish()
{
    if (!worker_)
        return;
    worker_->join();
    // Reading served needs no lock, as the join has ended its only writer.
    std::printf("python: %llu requests evaluated\n",
                static_cast<unsigned long long>(worker_->served));
    std::fflush(stdout);
}

} // namespace qxhost
