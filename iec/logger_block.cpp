#include "logger_block.h"

using qx::get;
using qx::set;

QX_DEFINE_FB_INIT(LOGGER, )

void LOGGER_body__(LOGGER *block)
{
    if (!qx::enter_body(*block))
        return;
    if (get(block->REQ) && !get(block->REQ_PREV)) {
        // The log takes or refuses level and length itself; the length
        // byte is signed, so 128 and above ask for far too much.
        const IEC_STRING &text = get(block->TEXT);
        const int32_t length = static_cast<int8_t>(text.len);
        LogMessage(static_cast<uint8_t>(get(block->SEVERITY)),
                   reinterpret_cast<const char *>(text.body),
                   static_cast<uint32_t>(length));
    }
    set(block->REQ_PREV, get(block->REQ));
}
