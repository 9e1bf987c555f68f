/*
 * Copies the program's two memory regions into vectors and maps a live program address to the
 * matching byte of the copy, so an expected state can be edited without touching the program
 * itself.
 */
#include "program_image.h"

#include "fuzz_check.h"

namespace fuzz {

namespace {

bool inside(const region &r, const uint8_t *p)
{
    return p >= r.data && p < r.data + r.size;
}

} // namespace

program_image program_image::current()
{
    program_image image;
    const region instance = instance_region();
    const region targets = targets_region();
    image.instance_.assign(instance.data, instance.data + instance.size);
    image.targets_.assign(targets.data, targets.data + targets.size);
    return image;
}

uint8_t &program_image::at(const void *address)
{
    const auto *p = static_cast<const uint8_t *>(address);
    const region instance = instance_region();
    if (inside(instance, p))
        return instance_[static_cast<size_t>(p - instance.data)];
    const region targets = targets_region();
    // An address in neither region fails here, before the subtraction could give an index outside
    // the copy.
    FUZZ_CHECK(inside(targets, p));
    return targets_[static_cast<size_t>(p - targets.data)];
}

} // namespace fuzz
