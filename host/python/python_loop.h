// The host's side of the Python exchange: hand back each reply and take the
// next request, until the runtime ends the loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace qxhost {

// A deliverable's PythonIterator, or a stand-in for it.
using python_iterator = char *(*)(const char *result, void **id);
using python_evaluate = std::function<std::string(const std::string &)>;

// Calls next(null) once, then evaluates each text it returns and passes the
// reply with the next call; a null return ends the loop. Every request and
// reply is written to trace when it is not null. Returns the number of
// texts evaluated.
uint64_t serve_python_requests(python_iterator next,
                               const python_evaluate &evaluate,
                               std::FILE *trace);

// text on one line: backslash, control characters and bytes above 126
// written as C escapes.
std::string one_line(const std::string &text);

} // namespace qxhost
