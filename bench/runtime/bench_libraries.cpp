#include "bench_libraries.h"

#include "platform.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace bench {

namespace {

// 1000 s: the PLC thread stays in its first wait while cycles are driven
// from the benchmark's thread.
constexpr uint64_t idle_tick_ns = 1000ull * 1000000000ull;
// Time for the new PLC thread to reach that wait; it clears PLC_shutdown
// on its way there.
constexpr uint32_t settle_ms = 10;
// A program identity of 16 bytes, as the retain file's header carries.
char program_id[] = "0123456789abcdef0123456789abcdef";

std::mutex registry_lock;
std::string library_dir;
std::map<std::string, std::unique_ptr<qxhost::deliverable>> registry;

qxhost::deliverable &load_locked(const std::string &name)
{
    auto &slot = registry[name];
    if (!slot)
        slot = qxhost::deliverable::load(library_dir, name);
    return *slot;
}

} // namespace

void set_library_dir(std::string dir)
{
    std::lock_guard<std::mutex> hold(registry_lock);
    library_dir = std::move(dir);
}

qxhost::deliverable &loaded_library(const std::string &name)
{
    std::lock_guard<std::mutex> hold(registry_lock);
    return load_locked(name);
}

qxhost::deliverable &started_library(const std::string &name)
{
    std::lock_guard<std::mutex> hold(registry_lock);
    qxhost::deliverable &plc = load_locked(name);
    if (plc.running())
        return plc;
    *plc.api().common_ticktime__ = idle_tick_ns;
    *plc.api().PLC_ID = program_id;
    if (!plc.start())
        throw std::runtime_error("startPLC failed for " + name);
    plat_sleep_ms(settle_ms);
    return plc;
}

void close_libraries()
{
    std::lock_guard<std::mutex> hold(registry_lock);
    registry.clear();
}

} // namespace bench
