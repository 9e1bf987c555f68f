#include "exchange_host.h"

#include <stdexcept>
#include <thread>

namespace qxtest {

exchange_host::exchange_host(plc &p)
    : iterate(p.symbol<iterator_fn>("PythonIterator")), p_(p),
      lock_(p.symbol<int()>("LockPython")),
      unlock_(p.symbol<int()>("UnLockPython")),
      wake_(p.symbol<int()>("UnBlockPythonCommands")),
      wait_(p.symbol<int()>("WaitPythonCommands"))
{
}

exchange_host::~exchange_host()
{
    if (!waiting_.valid())
        return;
    p_.stop();
    waiting_.wait();
}

std::string exchange_host::take(const step &got)
{
    if (!got.text)
        throw std::runtime_error("PythonIterator returned null");
    record_ = static_cast<PYTHON_EVAL *>(got.id);
    drain_wake_up();
    return got.text;
}

// A request handed out without waiting leaves its wake-up pending; wake and
// consume once, so that no wake is pending whatever the state was.
void exchange_host::drain_wake_up()
{
    wake_();
    wait_();
}

std::string exchange_host::first_request()
{
    step got{};
    got.text = iterate(nullptr, &got.id);
    return take(got);
}

int32_t exchange_host::phase_of(PYTHON_EVAL *record) const
{
    lock_();
    const int32_t phase = record->PHASE.value;
    unlock_();
    return phase;
}

// Seeing the reply stored under the lock means the host has also let the
// lock go, and it takes it again only when a cycle wakes it.
void exchange_host::wait_until_stored()
{
    while (phase_of(record_) != QX_PHASE_ANSWERED)
        std::this_thread::yield();
}

void exchange_host::answer(const char *reply)
{
    if (waiting_.valid())
        throw std::logic_error("a call is still waiting");
    waiting_ = std::async(std::launch::async, [this, reply] {
        step got{};
        got.text = iterate(reply, &got.id);
        return got;
    });
    wait_until_stored();
}

bool exchange_host::has_request() const
{
    return waiting_.valid() && waiting_.wait_for(std::chrono::seconds(0)) ==
                                   std::future_status::ready;
}

std::string exchange_host::request()
{
    if (!waiting_.valid())
        throw std::logic_error("no call is waiting");
    return take(waiting_.get());
}

bool exchange_host::loop_ended()
{
    if (!waiting_.valid())
        throw std::logic_error("no call is waiting");
    return waiting_.get().text == nullptr;
}

} // namespace qxtest
