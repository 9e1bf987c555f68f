// The child of the crash test: runs the retain_generations fixture in real
// time, reports what the start restored and every completed save it sees,
// and moves to a new generation after each save, until it is killed.
#include "crash.h"
#include "retain_image.h"

#include "load/deliverable.h"
#include "platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace crash {

namespace {

constexpr int kGenerationIndex = 0;
// A child the parent has forgotten ends by itself.
constexpr int64_t kLifetimeNs = 120000000000;

void say(const std::string &line)
{
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0)
        _exit(3);
}

std::string report(const char *what, const save_id &save)
{
    return std::string(what) + " " + std::to_string(save.runs) + " " +
           std::to_string(save.tick) + " " + std::to_string(save.generation) +
           " " + (save.consistent ? "1" : "0");
}

// Identity of the file's current content, to read it only when it changed.
struct file_stamp {
    ino_t inode = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const file_stamp &) const = default;
};

bool stamp_of(const char *name, file_stamp *stamp)
{
    struct stat st;
    if (stat(name, &st) != 0)
        return false;
    *stamp = {st.st_ino, st.st_size,
              st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec};
    return true;
}

class generation_driver {
public:
    generation_driver(qxhost::deliverable &lib, int32_t first)
        : lib_(lib), next_(first)
    {
    }

    // Reports a save not seen before; after each, forces a new generation.
    void watch_file()
    {
        file_stamp stamp;
        if (!stamp_of("retain_buffer_file", &stamp) || stamp == last_read_)
            return;
        const std::vector<uint8_t> area = valid_area("retain_buffer_file");
        if (area.empty())
            return;
        last_read_ = stamp;
        const save_id save = decode_area(area.data());
        if (seen_any_ && save.same_save(last_save_))
            return;
        say(report("saved", save));
        seen_any_ = true;
        last_save_ = save;
        force_generation(next_++);
    }

private:
    void force_generation(int32_t g)
    {
        lib_.api().suspendDebug(0);
        lib_.api().RegisterDebugVariable(kGenerationIndex, &g);
        lib_.api().resumeDebug();
    }

    qxhost::deliverable &lib_;
    int32_t next_;
    file_stamp last_read_;
    save_id last_save_;
    bool seen_any_ = false;
};

void report_restore(qxhost::deliverable &lib)
{
    auto *ready = static_cast<int32_t *>(lib.symbol("restored_ready"));
    while (!__atomic_load_n(ready, __ATOMIC_ACQUIRE))
        plat_sleep_ms(1);
    const auto *area =
        static_cast<const uint8_t *>(lib.symbol("restored_area"));
    say(report("restored", decode_area(area)) + " " +
        std::to_string(lib.api().GetLogCount(1)));
}

} // namespace

int run_child(const std::string &library, int32_t first_generation)
{
    auto lib = qxhost::deliverable::load_file(library, {});
    static std::string id = kProgramId;
    *lib->api().PLC_ID = id.data();
    *lib->api().common_ticktime__ = 1000000;
    if (!lib->start()) {
        say("start failed");
        return 1;
    }
    say("started");
    report_restore(*lib);
    generation_driver driver(*lib, first_generation);
    const int64_t end = plat_monotonic_ns() + kLifetimeNs;
    while (plat_monotonic_ns() < end) {
        driver.watch_file();
        plat_sleep_ms(1);
    }
    return 0;
}

} // namespace crash
