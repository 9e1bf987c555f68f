/*
 * Advances a level ramp, a press-length decoder and a sweeping blinker by one cycle each. The body
 * updates BLINK first, because the lamps in run_ramp and run_presses both read it in the same
 * cycle. These two also share LEVEL: the ramp steps and compares it before a press can preset it,
 * so a preset reaches LEVEL_LAMP one cycle later. The sweep keeps its own timer, blink state and
 * period and can run at any place in the order.
 */
#include "blinker.h"
#include "conversions.h"
#include "edges.h"
#include "first_cycle_pulse.h"
#include "operation_with_enable.h"
#include "program.h"
#include "timers.h"

using qx::get;
using qx::set;
using qx::set_computed;

// The REALs nearest to 0.1 and 1.2.
constexpr float kPeriodStep = 0.1f;
constexpr float kLongestPeriod = 1.2f;

static void run_ramp(ORVANTA2 *p)
{
    run_pulse_generator(p->FAST_TIMER, p->FAST_PULSE, QX_T(0, 50000000));
    const bool step = get(p->FAST_PULSE);
    // LEVEL changes only in a cycle with a pulse. It is 16 bits wide, so 65500 + 100 wraps to 64
    // and the ramp starts over.
    run_with_enable(p->ADD_ENO, p->ADD_OUT, p->LEVEL, [p, step](uint8_t *eno) {
        return ADD__UINT__UINT(step, eno, 2, get(p->LEVEL), 100);
    });
    set(p->MOVE_OUT, get(p->LEVEL));
    set(p->LEVEL_COPY, get(p->MOVE_OUT));
    // Strictly greater, so a medium press, which presets exactly 16384, does not count as above
    // until the ramp has added 100.
    set_computed(p->GT_OUT, [p] {
        return GT__BOOL__UINT(1, nullptr, 2, get(p->LEVEL), 16384);
    });
    set(p->ABOVE_LOW, get(p->GT_OUT));
    set_computed(p->GE_OUT, [p] {
        return GE__BOOL__UINT(1, nullptr, 2, get(p->LEVEL), 49152);
    });
    set(p->ABOVE_HIGH, get(p->GE_OUT));
    set(p->LEVEL_LAMP,
        (get(p->BLINK) && get(p->ABOVE_LOW)) || get(p->ABOVE_HIGH));
}

// HELD_1S and HELD_3S are read before the timers run again, so in the cycle
// in which BUTTON falls they still tell how long it was held.
static void run_presses(ORVANTA2 *p)
{
    const bool button = get(p->BUTTON);
    const bool release1 = falling_edge(p->RELEASE_TRIG1, button);
    set(p->SHORT_PRESS, !get(p->HELD_3S) && !get(p->HELD_1S) && release1);
    const bool release2 = falling_edge(p->RELEASE_TRIG2, button);
    set(p->MEDIUM_PRESS, !get(p->HELD_3S) && get(p->HELD_1S) && release2);
    const bool release3 = falling_edge(p->RELEASE_TRIG3, button);
    set(p->LONG_PRESS, get(p->HELD_3S) && get(p->HELD_1S) && release3);
    const bool held_1s = on_delay(p->HOLD_1S_TIMER, button, QX_T(1, 0));
    set(p->HELD_1S, held_1s);
    const bool held_3s = on_delay(p->HOLD_3S_TIMER, button, QX_T(3, 0));
    set(p->HELD_3S, held_3s);
    // The three press flags exclude each other, so at most one preset writes LEVEL in a cycle.
    // After a 2 s hold HELD_1S is TRUE and HELD_3S FALSE, so only MEDIUM_PRESS fires.
    run_with_enable(p->MOVE1_ENO, p->MOVE1_OUT, p->LEVEL,
                    preset(get(p->SHORT_PRESS), uint16_t{0}));
    run_with_enable(p->MOVE2_ENO, p->MOVE2_OUT, p->LEVEL,
                    preset(get(p->MEDIUM_PRESS), uint16_t{16384}));
    run_with_enable(p->MOVE3_ENO, p->MOVE3_OUT, p->LEVEL,
                    preset(get(p->LONG_PRESS), uint16_t{49152}));
    set(p->HOLD_LAMP, (get(p->BLINK) && get(p->HELD_1S)) || get(p->HELD_3S));
}

// The period is read before it changes, so a new one applies in the next
// cycle.
static void run_sweep(ORVANTA2 *p)
{
    set(p->TO_TIME_OUT, qx::REAL_TO_TIME(get(p->SWEEP_PERIOD)));
    run_pulse_generator(p->SWEEP_TIMER, p->SWEEP_PULSE, get(p->TO_TIME_OUT));
    run_toggle_latch(p->SWEEP_PULSE, p->SWEEP_RESET, p->SWEEP_BLINK);
    const bool lengthen = get(p->SWEEP_BLINK) && get(p->SWEEP_PULSE);
    run_with_enable(p->ADD_REAL_ENO, p->ADD_REAL_OUT, p->SWEEP_PERIOD,
                    [p, lengthen](uint8_t *eno) {
                        return ADD__REAL__REAL(lengthen, eno, 2,
                                               get(p->SWEEP_PERIOD),
                                               double(kPeriodStep));
                    });
    // Repeated REAL additions of 0.1 drift upwards: the twelfth sum is about 1.2000002, above the
    // limit, so the period returns to 0.0 before the timer can use it.
    set_computed(p->GT_REAL_OUT, [p] {
        return GT__BOOL__REAL(1, nullptr, 2, get(p->SWEEP_PERIOD),
                              double(kLongestPeriod));
    });
    run_with_enable(p->MOVE4_ENO, p->MOVE4_OUT, p->SWEEP_PERIOD,
                    preset(get(p->GT_REAL_OUT) != 0, 0.0f));
    set(p->SWEEP_OUT, get(p->SWEEP_BLINK));
}

void ORVANTA2_body__(ORVANTA2 *p)
{
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);
    run_pulse_generator(p->CLOCK_TIMER, p->CLOCK_PULSE, QX_T(0, 250000000));
    run_toggle_latch(p->CLOCK_PULSE, p->BLINK_RESET, p->BLINK);
    run_ramp(p);
    run_presses(p);
    run_sweep(p);
}
