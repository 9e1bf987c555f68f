/*
 * Writes the parallel expiry and latency arrays of a schedule_match as text, pairing them by
 * index.
 */
#include "latency_dump.h"

#include <fstream>
#include <stdexcept>

namespace bench {

void dump_latencies(const schedule_match &match, const std::string &path)
{
    std::ofstream out(path);
    out << "# expiry latency_ns\n";
    for (size_t i = 0; i < match.latencies_ns.size(); ++i)
        out << match.served_expiries[i] << ' ' << match.latencies_ns[i] << '\n';
    // The failure state is sticky, so a failed open shows here too.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace bench
