/*
 * Drives a debug session through the library's exported functions. Every change to the watch list
 * is bracketed by suspendDebug and resumeDebug. Fetching goes the other way: the signal is peeked
 * at, GetDebugData hands over a buffer, and its bytes are copied into a sample. Each take() needs
 * a later free(), which take_and_free() does itself.
 */
#include "debug_host.h"

#include "platform.h"

#include <stdexcept>

namespace qxtest {

packed_bytes &packed_bytes::add_text(const std::string &text)
{
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

IEC_STRING iec_string(const std::string &text)
{
    IEC_STRING s{};
    s.len = static_cast<uint8_t>(text.size());
    std::memcpy(s.body, text.data(), text.size());
    return s;
}

// Makes no reset call first, so a test that wants a fresh list calls reset() before it.
void debug_host::watch(const std::vector<uint32_t> &indices)
{
    p_.api().suspendDebug(0);
    for (uint32_t index : indices)
        p_.api().RegisterDebugVariable(static_cast<int>(index), nullptr);
    p_.api().resumeDebug();
}

void debug_host::force(uint32_t index, const void *value)
{
    p_.api().suspendDebug(0);
    p_.api().RegisterDebugVariable(static_cast<int>(index),
                                   const_cast<void *>(value));
    p_.api().resumeDebug();
}

void debug_host::reset()
{
    p_.api().suspendDebug(0);
    p_.api().ResetDebugVariables();
    p_.api().resumeDebug();
}

// The exported handle is the runtime's semaphore object; taking its count
// and giving it back peeks without waiting.
bool debug_host::sample_ready() const
{
    auto *sem =
        static_cast<plat_semaphore *>(*p_.symbol<qx_handle>("debug_wait_sem"));
    if (!sem || !plat_sem_try_take(sem))
        return false;
    // Giving the count back leaves the signal for GetDebugData, so asking twice gives the same
    // answer.
    plat_sem_release(sem);
    return true;
}

sample debug_host::take()
{
    if (!sample_ready())
        throw std::logic_error("no sample is ready");
    sample s;
    uint32_t size = 0;
    void *buffer = nullptr;
    if (p_.api().GetDebugData(&s.tick, &size, &buffer) != 0)
        throw std::runtime_error("GetDebugData failed");
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    // The copy lets the sample outlive free().
    s.bytes.assign(bytes, bytes + size);
    return s;
}

sample debug_host::take_and_free()
{
    sample s = take();
    free();
    return s;
}

} // namespace qxtest
