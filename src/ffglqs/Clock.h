// The effect clock behind the `time` and `deltaTime` uniforms.
#pragma once

#include <cstdint>

namespace ffglqs {

struct ClockState {
    float time = 0.0f;
    float delta = 0.0f;
    float lastTime = 0.0f;
};

// Host clock: host time modulo 4096 s; the step is clamped to 0..0.25 s and
// is 0 for repeated or backward times.
void StepHostClock(ClockState& clock, double hostSeconds);

// Wall clock: seconds since the start stamp; the step is not clamped.
void StepWallClock(ClockState& clock, int64_t elapsedNs);

// Whether "FX_DEMO_CLOCK" exists; read once per process.
bool HostClockEnabled();

}  // namespace ffglqs
