// Real-time runs: the PLC thread runs the cycles on its timer, and the
// host follows them sample by sample. Cycles are known by their tick, so a
// late tick only moves a cycle in time. The edits for cycle c are handed
// over once the sample of cycle c - 1 has been seen, and count only if
// cycle c had not begun when they were in place; otherwise the run ends
// and says so.
#include "sim/sim_cycles.h"

#include "clock/interrupts.h"

#include <atomic>
#include <stdexcept>

namespace qxhost {

namespace {

// A locked read-modify-write: a full barrier on x86, so the edits made
// before it reach memory before __tick is read (a fence would do the same,
// but ThreadSanitizer does not model fences).
std::atomic<uint32_t> edit_barrier{0};

// Cycles of the run begun so far, read after the edits before it are
// visible to the PLC thread.
uint32_t cycles_begun(const exports &api, uint32_t first_tick)
{
    edit_barrier.fetch_add(1, std::memory_order_seq_cst);
    return __atomic_load_n(api.__tick, __ATOMIC_SEQ_CST) - first_tick;
}

bool forces(const debug_session &session)
{
    for (const watch_entry &entry : session.watch_list()) {
        if (!entry.forced_value.empty())
            return true;
    }
    return false;
}

class real_time_follower {
public:
    real_time_follower(deliverable &plc, debug_session &session,
                       uint32_t cycles, uint64_t period_ns,
                       const cycle_hooks &hooks)
        : plc_(plc), session_(session), cycles_(cycles), period_(period_ns),
          hooks_(hooks), first_tick_(*plc.api().__tick)
    {
    }

    cycle_run_result run()
    {
        const bool forcing = hooks_.before_cycle(1) || forces(session_);
        if (!plc_.start())
            throw std::runtime_error("startPLC failed");
        session_.apply();
        // A first cycle that ran before the watch list only lacks its
        // sample; it matters here only if it was to see forced values.
        if (forcing && cycles_begun(plc_.api(), first_tick_) >= 1)
            result_.late_cycle = 1;
        while (!done()) {
            const std::optional<debug_sample> sample = session_.next_sample();
            if (!sample)
                throw std::runtime_error("the PLC stopped during the run");
            follow(*sample);
            result_.interrupted = interrupted();
        }
        session_.close();
        plc_.stop();
        return result_;
    }

private:
    bool done() const
    {
        return stop_ || result_.late_cycle || result_.interrupted ||
               result_.cycles_run >= cycles_;
    }

    void follow(const debug_sample &sample)
    {
        const uint32_t cycle = sample.tick - first_tick_;
        // Cycles that ran while the host was busy have no sample.
        while (result_.cycles_run + 1 < cycle && !done()) {
            const uint32_t missed = result_.cycles_run + 1;
            if (edit_too_late(missed))
                return;
            result_.cycles_run = missed;
            stop_ = !hooks_.after_cycle(view(missed, nullptr));
        }
        if (done() || edit_too_late(cycle))
            return;
        result_.cycles_run = cycle;
        stop_ = !hooks_.after_cycle(view(cycle, &sample));
        if (!done())
            prepare(cycle + 1);
    }

    // The edits of a cycle that has run without the host seeing the one
    // before: any at all came too late.
    bool edit_too_late(uint32_t cycle)
    {
        if (cycle <= edited_)
            return false;
        edited_ = cycle;
        if (hooks_.before_cycle(cycle))
            result_.late_cycle = cycle;
        return result_.late_cycle != 0;
    }

    // Hands the edits for cycle next over while cycle next - 1 is the last
    // one seen; they count if cycle next had not begun by then.
    void prepare(uint32_t next)
    {
        edited_ = next;
        if (!hooks_.before_cycle(next))
            return;
        session_.apply();
        if (cycles_begun(plc_.api(), first_tick_) >= next)
            result_.late_cycle = next;
    }

    cycle_view view(uint32_t cycle, const debug_sample *sample) const
    {
        return {cycle, first_tick_ + cycle,
                static_cast<int64_t>(cycle * period_), sample};
    }

    deliverable &plc_;
    debug_session &session_;
    uint32_t cycles_;
    uint64_t period_;
    const cycle_hooks &hooks_;
    uint32_t first_tick_;
    uint32_t edited_ = 1;
    bool stop_ = false;
    cycle_run_result result_;
};

} // namespace

cycle_run_result run_real_time(deliverable &plc, debug_session &session,
                               uint32_t cycles, uint64_t period_ns,
                               const cycle_hooks &hooks)
{
    return real_time_follower(plc, session, cycles, period_ns, hooks).run();
}

} // namespace qxhost
