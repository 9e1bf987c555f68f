// The host's side of the Python bridge: one step of its loop per call. The
// host holds the exchange lock only while it moves a reply or a request,
// never while it waits or evaluates.
#include "python_exchange.h"

#include <algorithm>
#include <cstring>

using qx::get;
using qx::set;

namespace {

constexpr uint32_t kTextCapacity = sizeof(IEC_STRING::body);

// A text that cannot be terminated inside XFER (126 characters, where the
// terminator would fall on the flags byte, or a forced XFER, which must not
// change) is handed out as a terminated copy here instead.
char terminated_copy[kTextCapacity + 1];

bool shutting_down() { return python_state() & PY_SHUTDOWN; }

PYTHON_EVAL *slot_record() { return EvalFBs[Current_Python_EvalFB]; }

bool slot_holds(int32_t phase)
{
    PYTHON_EVAL *record = slot_record();
    return record && get(record->PHASE) == phase;
}

uint32_t text_length(const IEC_STRING &text)
{
    return std::min<uint32_t>(text.len, kTextCapacity);
}

// A forced XFER keeps its length; no more characters are copied than the
// reply has.
void copy_reply(qx::cell<iec::STRING> &xfer, const char *result)
{
    const uint32_t reply_length =
        result ? static_cast<uint32_t>(strnlen(result, kTextCapacity)) : 0;
    uint32_t count = reply_length;
    if (qx::is_forced(xfer))
        count = std::min(text_length(xfer.value), reply_length);
    else
        xfer.value.len = static_cast<uint8_t>(reply_length);
    if (count)
        std::memcpy(xfer.value.body, result, count);
}

void store_reply(const char *result)
{
    if (!slot_holds(QX_PHASE_WITH_HOST))
        return;
    PYTHON_EVAL *record = slot_record();
    copy_reply(record->XFER, result);
    EvalFBs[Current_Python_EvalFB] = nullptr;
    set(record->PHASE, QX_PHASE_ANSWERED);
    Current_Python_EvalFB = 0;
}

char *terminated_text(qx::cell<iec::STRING> &xfer)
{
    IEC_STRING &text = xfer.value;
    if (!qx::is_forced(xfer) && text.len < kTextCapacity) {
        text.body[text.len] = 0;
        return reinterpret_cast<char *>(text.body);
    }
    const uint32_t length = text_length(text);
    std::memcpy(terminated_copy, text.body, length);
    terminated_copy[length] = 0;
    return terminated_copy;
}

char *hand_out(void **id)
{
    PYTHON_EVAL *record = slot_record();
    set(record->PHASE, QX_PHASE_WITH_HOST);
    if (id)
        *id = record;
    return terminated_text(record->XFER);
}

} // namespace

char *PythonIterator(const char *result, void **id)
{
    if (shutting_down())
        return nullptr;
    // The lock fails only once the runtime has closed it.
    if (LockPython() != 0)
        return nullptr;
    store_reply(result);
    while (!slot_holds(QX_PHASE_QUEUED)) {
        UnLockPython();
        if (WaitPythonCommands() != 0 || shutting_down())
            return nullptr;
        if (LockPython() != 0)
            return nullptr;
    }
    char *text = hand_out(id);
    UnLockPython();
    return text;
}
