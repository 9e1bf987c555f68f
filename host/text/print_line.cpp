/*
 * Passes the line as an argument, so percent signs print literally.
 */
#include "text/print_line.h"

namespace qxhost {

void print_line(std::FILE *stream, const std::string &line)
{
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

} // namespace qxhost
