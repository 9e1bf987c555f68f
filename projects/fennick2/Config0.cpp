/*
 * Scales a raw reading to MOISTURE in one pass, each step reading the stored result of the step
 * before. A reading of 65535 becomes 1023 after the shift and about 124.8 after the
 * multiplication, before the conversion to INT.
 */
#include "conversions.h"
#include "first_cycle_pulse.h"
#include "program.h"

using qx::get;
using qx::set;

// The REAL nearest to 0.122.
constexpr float kMoisturePerStep = 0.122f;

void FENNICK1_body__(FENNICK1 *p)
{
    run_first_cycle_detector(p->INIT_TRIG, p->INIT_PULSE);
    set(p->SHR_OUT, qx::SHR(get(p->MOISTURE_RAW), 6));
    set(p->RAW_10BIT, get(p->SHR_OUT));
    set(p->TO_REAL_OUT, qx::WORD_TO_REAL(get(p->RAW_10BIT)));
    qx::set_computed(p->MUL_OUT, [p] {
        return MUL__REAL__REAL(1, nullptr, 2, get(p->TO_REAL_OUT),
                               double(kMoisturePerStep));
    });
    set(p->MOISTURE_REAL, get(p->MUL_OUT));
    set(p->TO_INT_OUT, qx::REAL_TO_INT(get(p->MOISTURE_REAL)));
    set(p->MOISTURE, get(p->TO_INT_OUT));
}
