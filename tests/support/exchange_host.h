// The host's side of the Python exchange, driven step by step from a test.
// Calls that may wait run on a thread of their own, and every step returns
// only once the exchange is in a known state, so the cycles the test runs
// in between always find the lock free and no stray wake-up pending.
#pragma once

#include "plc_test.h"

#include "python_blocks.h"

#include <future>
#include <string>

namespace qxtest {

class exchange_host {
public:
    explicit exchange_host(plc &p);
    // Stops the PLC, so a call still waiting returns, then joins it.
    ~exchange_host();

    // The host's first call, made while a request is queued: it returns
    // that request at once.
    std::string first_request();
    // Stores reply (null: no reply) in the record handed out last and leaves
    // the host waiting for the next request.
    void answer(const char *reply);
    // Whether a waiting call has returned a request yet (never blocks).
    bool has_request() const;
    // The request a waiting call returned (blocks until it has one).
    std::string request();
    // Whether the waiting call returned null, ending the loop (blocks).
    bool loop_ended();

    // The record the last request came from.
    PYTHON_EVAL *record() const { return record_; }
    // Reads a record's phase under the exchange lock, as the host may.
    int32_t phase_of(PYTHON_EVAL *record) const;

    using iterator_fn = char *(const char *, void **);
    iterator_fn *iterate;

private:
    struct step {
        char *text;
        void *id;
    };
    std::string take(const step &got);
    void wait_until_stored();
    void drain_wake_up();

    plc &p_;
    int (*lock_)();
    int (*unlock_)();
    int (*wake_)();
    int (*wait_)();
    PYTHON_EVAL *record_ = nullptr;
    std::future<step> waiting_;
};

} // namespace qxtest
