/*
 * Advances a ClockState from host seconds or from nanoseconds since start, setting time, the step,
 * and the previous time used for the next step.
 */
#include "Clock.h"

#include <cmath>

#include "platform.h"

namespace ffglqs {

void StepHostClock(ClockState& clock, double hostSeconds) {
    // Host 4096.1 wraps to t 0.1; against a lastTime near 4096 that is a backward step, so delta
    // becomes 0.
    const float t = static_cast<float>(std::fmod(hostSeconds, 4096.0));
    const float d = t - clock.lastTime;
    if (d > 0.25f)
        clock.delta = 0.25f;
    else if (d > 0.0f)
        clock.delta = d;
    else
        clock.delta = 0.0f;
    clock.time = t;
    clock.lastTime = t;
}

void StepWallClock(ClockState& clock, int64_t elapsedNs) {
    const float t = static_cast<float>(elapsedNs) / 1000000.0f / 1000.0f;
    clock.delta = t - clock.lastTime;
    clock.time = t;
    clock.lastTime = t;
}

bool HostClockEnabled() {
    static const bool enabled = platform::HasEnv("FX_DEMO_CLOCK");
    return enabled;
}

}  // namespace ffglqs
