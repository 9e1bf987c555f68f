// Quoting arguments for a Win32 command line. Backslashes are literal except
// before a quote: there each one is doubled and the quote escaped, and at the
// end of a quoted argument each one is doubled, so that the closing quote
// stays a quote.
#include "win32_command_line.h"

#include <cstring>

namespace {

class line_writer {
public:
    line_writer(char *text, size_t capacity) : text_(text), capacity_(capacity)
    {
    }

    void put(char c, size_t count = 1)
    {
        for (; count > 0; --count) {
            if (size_ + 1 >= capacity_) {
                overflowed_ = true;
                return;
            }
            text_[size_++] = c;
        }
    }

    // Terminates the line; false when something did not fit.
    bool finish()
    {
        text_[size_] = '\0';
        return !overflowed_;
    }

private:
    char *text_;
    size_t capacity_;
    size_t size_ = 0;
    bool overflowed_ = false;
};

bool needs_quotes(const char *text, const char *specials)
{
    return *text == '\0' || std::strpbrk(text, specials) != nullptr;
}

// The program's name ends at the first blank unless quoted, and knows no
// escapes.
bool put_program(line_writer &line, const char *program)
{
    if (std::strchr(program, '"'))
        return false;
    const bool quoted = needs_quotes(program, " \t");
    if (quoted)
        line.put('"');
    for (const char *c = program; *c; ++c)
        line.put(*c);
    if (quoted)
        line.put('"');
    return true;
}

void put_argument(line_writer &line, const char *argument)
{
    if (!needs_quotes(argument, " \t\n\v\"")) {
        for (const char *c = argument; *c; ++c)
            line.put(*c);
        return;
    }
    line.put('"');
    for (const char *c = argument;; ++c) {
        size_t backslashes = 0;
        for (; *c == '\\'; ++c)
            ++backslashes;
        if (*c == '\0') {
            line.put('\\', backslashes * 2);
            break;
        }
        if (*c == '"') {
            line.put('\\', backslashes * 2 + 1);
        } else {
            line.put('\\', backslashes);
        }
        line.put(*c);
    }
    line.put('"');
}

} // namespace

bool plat_detail::build_command_line(const char *const argv[], char *line,
                                     size_t capacity)
{
    if (capacity == 0)
        return false;
    line_writer writer(line, capacity);
    if (!put_program(writer, argv[0]))
        return false;
    for (const char *const *argument = argv + 1; *argument; ++argument) {
        writer.put(' ');
        put_argument(writer, *argument);
    }
    return writer.finish();
}
