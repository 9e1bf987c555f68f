// The program the process-exit test runs in its working folder: the
// mixed_cells fixture (from the folder given as the argument) saves its
// defaults, then starts a second save with sample_values(7), and the
// process ends while the retain writer is in that save, without stopPLC.
#include "retain_fixture.h"

#include <atomic>
#include <cstdlib>

namespace {

using namespace qxtest::retain_files;

constexpr int kWriterHoldMs = 300;

std::atomic<bool> writer_held{false};

// Holds the writer just after it created the temporary file, long enough
// for the process to end around it.
void hold_the_writer(const plat_file_event *event)
{
    if (event->call != plat_file_call::create)
        return;
    writer_held.store(true);
    plat_sleep_ms(kWriterHoldMs);
}

void wait_until_settled(const qxtest::plc &p)
{
    const auto settled = p.symbol<int()>("qx_probe_retain_settled");
    while (!settled())
        plat_sleep_ms(1);
}

// Never destroyed: destroying it would stop the PLC.
qxtest::plc *running = nullptr;

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    running = new qxtest::plc(fs::current_path(), argv[1], "mixed_cells");
    qxtest::plc &p = *running;
    static char id[] = "C0FFEE";
    *p.api().PLC_ID = id;
    const auto set_clock = p.symbol<void(int32_t)>("qx_probe_set_clock");
    set_clock(1000);
    p.start_manual();
    p.cycle();
    wait_until_settled(p);

    p.symbol<void(plat_file_observer)>("qx_probe_watch_files")(hold_the_writer);
    put_retained(p, sample_values(7));
    set_clock(1002);
    p.cycle();
    while (!writer_held.load())
        plat_sleep_ms(1);
    std::exit(0);
}
