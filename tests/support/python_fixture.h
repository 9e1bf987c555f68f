// Tests on the test-only program python_blocks (eval blocks EVAL_A,
// EVAL_B, POLL, GEAR and a LOGGER), started with a silent tick and run
// cycle by cycle, with readers and writers of its eval records by name.
#pragma once

#include "debug_host.h"
#include "plc_test.h"

#include <gtest/gtest.h>

#include <string>

namespace qxtest {

class python_fixture_test : public plc_test {
protected:
    void SetUp() override
    {
        p = load_fixture("python_blocks");
        p->start_manual();
    }

    void source(const std::string &block, const std::string &code)
    {
        p->put(block + ".SOURCE", iec_string(code));
    }
    void req(const std::string &block, bool value)
    {
        p->put_bool(block + ".REQ", value);
    }
    // SOURCE and a TRUE REQ: a rising edge at the next execution.
    void request(const std::string &block, const std::string &code)
    {
        source(block, code);
        req(block, true);
    }
    std::string text(const std::string &name) const
    {
        const IEC_STRING value = p->get<IEC_STRING>(name);
        return std::string(reinterpret_cast<const char *>(value.body),
                           value.len);
    }
    int32_t phase(const std::string &block) const
    {
        return p->get<int32_t>(block + ".PHASE");
    }
    int call(const char *name) { return p->symbol<int()>(name)(); }
    // A cycle in which the host holds the exchange lock.
    void cycle_without_lock()
    {
        call("LockPython");
        p->cycle();
        call("UnLockPython");
    }

    std::unique_ptr<plc> p;
};

} // namespace qxtest
