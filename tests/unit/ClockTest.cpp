// The effect clock: host time modulo 4096 s with a clamped step, or the
// wall clock since construction.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Clock.h"

namespace {

// Each case feeds its host times in order to a fresh clock and checks where it ends. In "modulo
// 4096", 5000.5 s becomes 904.5 s, and the step from the initial zero is still clamped to 0.25. A
// step backward, a repeated time, a wrap past 4096 and a negative time all give a delta of zero,
// while the time itself follows the host.
TEST(HostClock, FollowsHostTimeWithClampedSteps) {
    struct Case {
        const char* what;
        std::vector<double> hostTimes;
        float time, delta;
    };
    const Case cases[] = {
        {"small step", {10.0, 10.1}, 10.1f, 0.1f},
        {"modulo 4096", {5000.5}, 904.5f, 0.25f},
        {"jump forward clamps", {10.0, 12.0}, 12.0f, 0.25f},
        {"backward step gives zero", {10.0, 9.0}, 9.0f, 0.0f},
        {"repeated time gives zero", {3.0, 3.0}, 3.0f, 0.0f},
        {"never sent stays at zero", {0.0, 0.0}, 0.0f, 0.0f},
        {"negative sign follows the host", {-4097.0}, -1.0f, 0.0f},
        {"thumbnail garbage stays finite", {-6e66, 1.0}, 1.0f, 0.25f},
        {"wrap at 4096 is a backward step", {4095.9, 4096.05}, 0.05f, 0.0f},
    };
    for (const Case& c : cases) {
        ffglqs::ClockState clock;
        for (double t : c.hostTimes) {
            ffglqs::StepHostClock(clock, t);
            // This is checked after every step rather than only at the end, so a non-finite value
            // that appears midway fails here, as the -6e66 input would.
            ASSERT_TRUE(std::isfinite(clock.time) && std::isfinite(clock.delta)) << c.what;
        }
        EXPECT_NEAR(clock.time, c.time, 1e-3) << c.what;
        EXPECT_NEAR(clock.delta, c.delta, 1e-3) << c.what;
        // Each step's delta is measured from lastTime, so after a step it must equal the time just
        // reported.
        EXPECT_EQ(clock.lastTime, clock.time) << c.what;
    }
}

// Wall times are in nanoseconds, so 1500000000 is 1.5 s. Unlike the host clock, the first delta is
// the whole time since construction, and a step back gives a negative delta instead of zero.
TEST(WallClock, FirstDeltaIsTimeSinceConstructionAndIsNotClamped) {
    ffglqs::ClockState clock;
    ffglqs::StepWallClock(clock, 1500000000);  // 1.5 s after construction
    EXPECT_FLOAT_EQ(clock.time, 1.5f);
    EXPECT_FLOAT_EQ(clock.delta, clock.time);
    ffglqs::StepWallClock(clock, 4000000000);
    EXPECT_FLOAT_EQ(clock.delta, 2.5f);
    ffglqs::StepWallClock(clock, 3000000000);  // the system time was set back
    EXPECT_FLOAT_EQ(clock.delta, -1.0f);
}

}  // namespace
