// Tick alignment through the tick_alignment fixture: the test sets the
// library's wall clock, the cycle stamp and __tick exactly, calls align_tick
// and reads the first delay and period that reached the PLC timer. Each case
// loads a fresh copy, since the alignment state outlives start and stop.
#include "plc_test.h"

#include "platform.h"

#include <atomic>
#include <climits>
#include <initializer_list>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qxtest::kSilentTick;

constexpr int64_t kNsPerMs = 1000000;
constexpr uint64_t kTickNs = 20000000;

// What one arming of the PLC timer asked for.
struct arming {
    uint64_t delay_100ns;
    uint32_t period_ms;
    bool operator==(const arming &) const = default;
};

std::ostream &operator<<(std::ostream &out, const arming &a)
{
    return out << "{delay " << a.delay_100ns << " x 100 ns, period "
               << a.period_ms << " ms}";
}

constexpr arming kSilent = {kSilentTick / 100, kSilentTick / kNsPerMs};

arming after_ms(double delay_ms, uint32_t period_ms)
{
    return {static_cast<uint64_t>(delay_ms * 10000 + 0.5), period_ms};
}

template <class T> void store(T *target, T value)
{
    __atomic_store_n(target, value, __ATOMIC_RELAXED);
}

// One started copy of the fixture whose PLC thread has run its only cycle,
// with a 20 ms tick and the probe clock installed.
class aligner {
public:
    explicit aligner(std::unique_ptr<qxtest::plc> plc) : plc_(std::move(plc))
    {
        set_clock_ = resolve<void(int32_t, uint16_t)>("qx_probe_set_clock");
        read_arming_ =
            resolve<void(uint64_t *, uint32_t *)>("qx_probe_timer_arming");
        align_tick_ = resolve<void(int32_t)>("align_tick");
        plc_->start_manual();
        run_the_only_cycle();
        *plc_->api().common_ticktime__ = kTickNs;
        clock_at(0);
        silence();
    }

    const qxhost::exports &api() const { return plc_->api(); }

    // The wall clock at origin_s plus ms.
    void clock_at(int64_t ms)
    {
        now_ms_ = ms;
        const int64_t total = origin_s * 1000 + ms;
        set_clock(static_cast<int32_t>(total / 1000),
                  static_cast<uint16_t>(total % 1000));
    }
    void set_clock(int32_t seconds, uint16_t milliseconds)
    {
        set_clock_(seconds, milliseconds);
    }
    void stamp_cycle(IEC_TIME stamp, uint32_t tick)
    {
        store(&api().__CURRENT_TIME->tv_sec, stamp.tv_sec);
        store(&api().__CURRENT_TIME->tv_nsec, stamp.tv_nsec);
        store(api().__tick, tick);
    }

    // Four calibrating sync events sync_ms apart from start_ms; the clock is
    // left at the fifth.
    void calibrate(int64_t sync_ms, int64_t start_ms = 0)
    {
        for (int event = 0; event < 4; ++event) {
            clock_at(start_ms + event * sync_ms);
            align_tick_(-1);
        }
        clock_at(start_ms + 4 * sync_ms);
    }

    // A sync event elapsed_ms after the stamp of cycle `tick`, at the
    // current clock: what reached the timer, which is then silenced again.
    arming align(int32_t phase_percent, int64_t elapsed_ms, uint32_t tick = 1)
    {
        const int64_t stamp_ms = origin_s * 1000 + now_ms_ - elapsed_ms;
        stamp_cycle({static_cast<int32_t>(stamp_ms / 1000),
                     static_cast<int32_t>(stamp_ms % 1000 * kNsPerMs)},
                    tick);
        return align_stamped(phase_percent);
    }
    arming align_stamped(int32_t phase_percent)
    {
        align_tick_(phase_percent);
        arming armed{};
        read_arming_(&armed.delay_100ns, &armed.period_ms);
        silence();
        return armed;
    }
    void calibrating_event() { align_tick_(-1); }

    int64_t origin_s = 1000000;

private:
    template <class F> F *resolve(const char *name)
    {
        F *function = plc_->symbol<F>(name);
        if (!function)
            throw std::runtime_error(std::string("no export ") + name);
        return function;
    }
    // Fires the timer at once; the program ends the PLC loop in that cycle,
    // so afterwards only the test writes __tick and __CURRENT_TIME.
    void run_the_only_cycle()
    {
        api().PLC_SetTimer(0, kSilentTick);
        for (int i = 0; i < 10000 && !loop_ended(); ++i)
            plat_sleep_ms(1);
        if (!loop_ended())
            throw std::runtime_error("the fixture's cycle never ran");
    }
    bool loop_ended() const
    {
        return __atomic_load_n(api().PLC_shutdown, __ATOMIC_ACQUIRE) == 1;
    }
    void silence() { api().PLC_SetTimer(kSilentTick, kSilentTick); }

    std::unique_ptr<qxtest::plc> plc_;
    void (*set_clock_)(int32_t, uint16_t) = nullptr;
    void (*read_arming_)(uint64_t *, uint32_t *) = nullptr;
    void (*align_tick_)(int32_t) = nullptr;
    int64_t now_ms_ = 0;
};

class tick_alignment : public qxtest::plc_test {
protected:
    std::unique_ptr<aligner> fresh()
    {
        return std::make_unique<aligner>(load_fixture("tick_alignment"));
    }
};

struct phase_case {
    int32_t phase_percent;
    int64_t elapsed_ms;
    arming expected;
};

TEST_F(tick_alignment, nothing_changes_before_a_calibration)
{
    auto a = fresh();
    for (int32_t phase : {0, 50, 100})
        EXPECT_EQ(a->align(phase, 3), kSilent) << "phase " << phase;
}

// Five events 50 ms apart: Tsync 50 ms, 2 whole ticks and 10 ms over. The
// base period is 25 ms, and the phase error is spread over the 2 ticks.
TEST_F(tick_alignment, a_50_ms_sync_spreads_the_phase_error_over_two_ticks)
{
    const phase_case cases[] = {
        {0, 0, after_ms(25, 25)},     // 20 ms + 10 ms / 2
        {0, 3, after_ms(23.5, 26)},   // corrected 26.5 ms, 3 ms have passed
        {40, 10, after_ms(15, 25)},   // exactly on phase: the base period
        {100, 0, after_ms(12.5, 12)}, // 20 ms + (-25 ms + 10 ms) / 2
        {100, 26, after_ms(0, 25)},   // first delay -0.5 ms: expires at once
        {300, 0, after_ms(0, 1)},     // period -12.5 ms: the 1 ms floor
    };
    auto a = fresh();
    a->calibrate(50);
    for (const phase_case &c : cases) {
        EXPECT_EQ(a->align(c.phase_percent, c.elapsed_ms), c.expected)
            << "phase " << c.phase_percent << ", " << c.elapsed_ms
            << " ms after the stamp";
    }
}

// One whole tick and 10 ms over: the timer repeats at the sync period.
TEST_F(tick_alignment, a_30_ms_sync_repeats_at_the_base_period)
{
    auto a = fresh();
    a->calibrate(30);
    EXPECT_EQ(a->align(25, 2), after_ms(22.5, 30)); // corrected 24.5 ms
}

// A short sync re-arms at most once per cycle, and only once __tick has
// passed the cycle of the last re-arming (it may wrap to a smaller value).
TEST_F(tick_alignment, a_short_sync_rearms_once_per_cycle)
{
    const arming stretched = after_ms(20, 21); // 20 + (1 - 4) + 4 ms
    const struct {
        uint32_t tick;
        arming expected;
    } calls[] = {
        {5, stretched}, {5, kSilent}, {6, stretched},
        {2, kSilent},   {6, kSilent}, {7, stretched},
    };
    auto a = fresh();
    a->calibrate(8);
    for (const auto &call : calls)
        EXPECT_EQ(a->align(50, 1, call.tick), call.expected)
            << "tick " << call.tick;
}

// Sync periods shorter than the tick: what the tick lacks of the next whole
// number of sync periods, and the phase as a part of the sync period.
TEST_F(tick_alignment, a_short_sync_stretches_the_tick_to_whole_sync_periods)
{
    const struct {
        int64_t sync_ms;
        arming expected;
    } cases[] = {
        {8, after_ms(20, 21)},   // 20 + (1 - 4) + (8 - 4) ms
        {7, after_ms(17.5, 18)}, // 20 + (1 - 3.5) + (7 - 6) ms
        {3, after_ms(19.5, 20)}, // 20 + (1 - 1.5) + (3 - 2) ms
    };
    for (const auto &c : cases) {
        auto a = fresh();
        a->calibrate(c.sync_ms);
        EXPECT_EQ(a->align(50, 1), c.expected) << c.sync_ms << " ms sync";
    }
}

TEST_F(tick_alignment, a_calibrating_event_while_calibrated_starts_afresh)
{
    auto a = fresh();
    a->calibrate(50);
    EXPECT_EQ(a->align(0, 3), after_ms(23.5, 26));
    a->clock_at(1000);
    a->calibrating_event();
    a->clock_at(1030); // one 30 ms period since the new start
    EXPECT_EQ(a->align(25, 2), after_ms(22.5, 30));
}

// No time passed on the clock, the clock went back, or there is no tick to
// divide by: the calibration stays open, with its start and its count, and
// nothing is re-armed until a later event measures a period.
TEST_F(tick_alignment, a_calibration_that_measures_no_period_stays_open)
{
    const struct {
        const char *what;
        std::vector<int64_t> events_ms;
        int64_t failed_at_ms;
        uint64_t tick_ns;
    } cases[] = {
        {"zero sync period", {0, 0, 0, 0}, 0, kTickNs},
        {"clock went back", {0, 8, 16, 24}, -40, kTickNs},
        {"zero tick", {0, 8, 16, 24}, 32, 0},
    };
    for (const auto &c : cases) {
        auto a = fresh();
        for (int64_t at : c.events_ms) {
            a->clock_at(at);
            a->calibrating_event();
        }
        *a->api().common_ticktime__ = c.tick_ns;
        a->clock_at(c.failed_at_ms);
        EXPECT_EQ(a->align(50, 1), kSilent) << c.what;
        *a->api().common_ticktime__ = kTickNs;
        a->clock_at(32); // 4 periods of 8 ms since the first event
        EXPECT_EQ(a->align(50, 1), after_ms(20, 21)) << c.what;
    }
}

// 2000 s sync periods with a 1000 s tick: a huge phase of the 1000 s base
// period saturates instead of overflowing, and the negative result reaches
// the timer as an expiry at once and the 1 ms floor. The second phase would
// wrap around 64 bits to a small positive product.
TEST_F(tick_alignment, an_extreme_phase_saturates)
{
    for (int32_t phase : {INT32_MAX, 2139822313}) {
        auto a = fresh();
        *a->api().common_ticktime__ = kSilentTick;
        a->calibrate(2000000);
        EXPECT_EQ(a->align(phase, 0), after_ms(0, 1)) << "phase " << phase;
    }
}

// The seconds of the clock wrap from INT32_MAX to INT32_MIN (in 2038)
// between the cycle stamp and the sync event 3 ms later.
TEST_F(tick_alignment, the_time_since_the_stamp_wraps_with_the_seconds)
{
    auto a = fresh();
    a->origin_s = INT32_MAX - 1;
    a->calibrate(50);
    EXPECT_EQ(a->align(0, 3), after_ms(23.5, 26));
    a->set_clock(INT32_MIN, 2);
    a->stamp_cycle({INT32_MAX, 999 * kNsPerMs}, 1);
    EXPECT_EQ(a->align_stamped(0), after_ms(23.5, 26));
}

// Alignment passes a first delay of 0 when the next expiry is already due:
// the timer must take it as "now", not as a time in the past or never. The
// wait is bounded by closing the timer after 10 s.
TEST(platform_timer, a_first_delay_of_zero_expires_at_once)
{
    static plat_timer timer;
    ASSERT_TRUE(plat_timer_create(&timer));
    ASSERT_TRUE(plat_timer_set(&timer, 0, 3600000)); // then hourly
    std::atomic<int> expired{-1};
    std::thread waiter([&] { expired = plat_timer_wait(&timer) ? 1 : 0; });
    for (int i = 0; i < 10000 && expired.load() < 0; ++i)
        plat_sleep_ms(1);
    plat_timer_close(&timer);
    waiter.join();
    EXPECT_EQ(expired.load(), 1);
}

} // namespace
