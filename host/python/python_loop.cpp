/*
 * Drives the request and reply exchange: each call to next delivers the previous reply and fetches
 * the following text, so one call does both jobs. The optional trace shows both directions through
 * one_line(), which keeps a text with line breaks on a single line.
 */
#include "python/python_loop.h"

#include "text/print_line.h"

namespace qxhost {

namespace {

void trace_line(std::FILE *trace, const char *prefix, const std::string &text)
{
    if (!trace)
        return;
    std::string line = prefix;
    print_line(trace, line.append(one_line(text)));
}

} // namespace

uint64_t serve_python_requests(python_iterator next,
                               const python_evaluate &evaluate,
                               std::FILE *trace)
{
    uint64_t served = 0;
    void *id = nullptr;
    std::string reply;
    // reply lives outside the loop because its buffer must stay valid through the call that
    // delivers it.
    for (const char *text = next(nullptr, &id); text;
         text = next(reply.c_str(), &id)) {
        trace_line(trace, "python> ", text);
        reply = evaluate(text);
        trace_line(trace, "python< ", reply);
        ++served;
    }
    return served;
}

std::string one_line(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        // Unsigned, since a negative char would index outside hex. Byte 0xc3 gives 12 and 3,
        // written \xc3.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\t')
            line += "\\t";
        else if (byte < 0x20 || byte > 0x7e)
            line += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        else
            line += c;
    }
    return line;
}

} // namespace qxhost
