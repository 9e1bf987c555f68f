/*
 * Runs a pump in counted doses until the moisture reading is wet. Each call classifies the
 * reading, then updates the cycle and pump latches, then the soak that follows a dose. When the
 * soak ends, a wet reading ends the cycle and any other reading starts another dose.
 */
#include "blinker.h"
#include "conversions.h"
#include "edges.h"
#include "first_cycle_pulse.h"
#include "program.h"
#include "timers.h"

using qx::get;
using qx::set;
using qx::set_computed;

// The REAL nearest to 0.122.
constexpr float kMoisturePerStep = 0.122f;

// A raw 6400 shifts to 100, scales to 12.2 and becomes 12: below 20, so dry. Readings from 20 to
// 80 are neither dry nor wet.
static void classify_moisture(BRELLOC *p)
{
    set(p->SHR_OUT, qx::SHR(get(p->MOISTURE_RAW), 6));
    set(p->TO_REAL_OUT, qx::WORD_TO_REAL(get(p->SHR_OUT)));
    set_computed(p->MUL_OUT, [p] {
        return MUL__REAL__REAL(1, nullptr, 2, get(p->TO_REAL_OUT),
                               double(kMoisturePerStep));
    });
    set(p->TO_INT_OUT, qx::REAL_TO_INT(get(p->MUL_OUT)));
    set(p->MOISTURE, get(p->TO_INT_OUT));
    set_computed(p->LT_OUT, [p] {
        return LT__BOOL__INT(1, nullptr, 2, get(p->MOISTURE), 20);
    });
    set(p->DRY, get(p->LT_OUT));
    set_computed(p->GT_OUT, [p] {
        return GT__BOOL__INT(1, nullptr, 2, get(p->MOISTURE), 80);
    });
    set(p->WET, get(p->GT_OUT));
}

// CYCLE_END and RETRY are those of the previous cycle here: they are
// computed at the end of the body. The edge detectors see each input as a
// bool (TRUE or FALSE, whatever byte the cell holds).
static void run_pump(BRELLOC *p)
{
    // Edges are taken outside the expression below, whose short-circuiting could skip a detector
    // and leave its memory stale.
    const bool dry_edge = rising_edge(p->DRY_EDGE, bool(get(p->DRY)));
    const bool start_edge = rising_edge(p->START_EDGE, bool(get(p->START_REQ)));
    set(p->CYCLE_ON, !get(p->STOP_REQ) && !get(p->CYCLE_END) &&
                         (get(p->CYCLE_ON) || dry_edge || start_edge));
    const bool count_edge = rising_edge(p->COUNT_EDGE, bool(get(p->COUNT_IN)));
    const bool cycle_start =
        rising_edge(p->CYCLE_EDGE1, bool(get(p->CYCLE_ON)));
    set(p->DOSE_CTU.CU, count_edge);
    set(p->DOSE_CTU.R, cycle_start || get(p->RETRY));
    set(p->DOSE_CTU.PV, 10);
    // Runs after its reset input is set and before Q is read, so a new cycle or a retry clears the
    // finished dose in time for the pump to start in this call.
    CTU_body__(&p->DOSE_CTU);
    set(p->DOSE_DONE, get(p->DOSE_CTU.Q));
    // Needs its own detector, as CYCLE_EDGE1 has already used up this edge.
    const bool pump_start = rising_edge(p->CYCLE_EDGE2, bool(get(p->CYCLE_ON)));
    set(p->PUMP_ON, get(p->CYCLE_ON) && !get(p->DOSE_DONE) &&
                        (pump_start || get(p->RETRY) || get(p->PUMP_ON)));
}

static void run_soak(BRELLOC *p)
{
    // Sees the PUMP_ON that run_pump has just set. A stop request clears CYCLE_ON as well, so no
    // soak follows it.
    const bool pump_stopped = falling_edge(p->PUMP_FALL, bool(get(p->PUMP_ON)));
    set(p->SOAK_ON, get(p->CYCLE_ON) && !get(p->SOAK_DONE) &&
                        (get(p->SOAK_ON) || pump_stopped));
    set(p->SOAK_DONE, on_delay(p->SOAK_TIMER, get(p->SOAK_ON), QX_T(60, 0)));
    // SOAK_DONE drops SOAK_ON one call later, which resets the timer; the resulting falling edge
    // lasts a single call.
    const bool soak_ended1 =
        falling_edge(p->SOAK_FALL1, bool(get(p->SOAK_DONE)));
    set(p->CYCLE_END, get(p->WET) && soak_ended1);
    const bool soak_ended2 =
        falling_edge(p->SOAK_FALL2, bool(get(p->SOAK_DONE)));
    set(p->RETRY, !get(p->WET) && soak_ended2);
}

void BRELLOC_body__(BRELLOC *p)
{
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);
    run_pulse_generator(p->CLOCK_TIMER, p->CLOCK_PULSE, QX_T(0, 500000000));
    run_toggle_latch(p->CLOCK_PULSE, p->BLINK_RESET, p->BLINK);
    classify_moisture(p);
    run_pump(p);
    run_soak(p);
    set(p->PUMP_OUT, get(p->PUMP_ON));
    set(p->SIGNAL_OUT,
        (get(p->BLINK) && get(p->CYCLE_ON)) ||
            (get(p->CLOCK_PULSE) && get(p->DRY) && !get(p->CYCLE_ON)) ||
            get(p->PUMP_ON));
}
