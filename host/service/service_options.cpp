/*
 * Checks the list of deliverables in one pass and fills in missing units as it goes, stopping at
 * the first problem with a service_error.
 */
#include "service/service_options.h"

#include <set>

namespace qxhost {

namespace {

constexpr uint32_t kLastUnit = 247;

} // namespace

void settle_units(service_options *options)
{
    if (options->deliverables.empty())
        throw service_error("no deliverable to serve: name one or more, or "
                            "give them in a run file");
    std::set<std::string> names;
    std::set<uint32_t> units;
    uint32_t place = 0;
    for (served_deliverable &served : options->deliverables) {
        ++place;
        if (!names.insert(served.name).second)
            throw service_error("deliverable " + served.name +
                                " is named twice");
        // place counts every entry, also those with a unit of their own: units 5, 0 become 5, 2. A
        // default can collide with a given unit: 0, 1 becomes 1, 1 and is refused below.
        if (served.unit == 0)
            served.unit = place;
        if (served.unit > kLastUnit)
            throw service_error("unit " + std::to_string(served.unit) + " of " +
                                served.name + " is outside 1 to 247");
        if (!units.insert(served.unit).second)
            throw service_error("unit " + std::to_string(served.unit) +
                                " is given to two deliverables");
    }
}

} // namespace qxhost
