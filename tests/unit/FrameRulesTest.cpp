// The sizes, scales and clocks the frame pipeline derives each frame.
#include <gtest/gtest.h>

#include <cmath>

#include "FXEngine.h"

namespace {

// The row count depends only on the aspect ratio: 1920x1080 and 1280x720 both give 270, and
// 1080x1920 gives 853. A zero side counts as 1, so 0x0 behaves as a square (480 rows) and 1920x0
// as extremely wide. The result stays between 16 and 1920 rows.
TEST(FrameRules, FieldHeightFollowsTheStoredViewport) {
    struct Case {
        FFUInt32 w, h;
        GLuint rows;
    };
    const Case cases[] = {
        {1920, 1080, 270}, {1080, 1920, 853}, {16000, 200, 16}, {1280, 720, 270},
        {0, 0, 480},       // both as 1
        {1920, 0, 16},     {1001, 1, 16},
        // Tall and narrow: at most 1920 rows, however extreme the ratio.
        {0, 1080, 1920},   {20, 2000, 1920},  {16, 4000, 1920}, {100, 2000, 1920},
        {4000, 16, 16},    {1, 4294967295u, 1920}, {480, 1920, 1920}, {480, 1921, 1920},
    };
    for (const Case& c : cases) EXPECT_EQ(FXEngine::FieldHeight(c.w, c.h), c.rows) << c.w << "x" << c.h;
}

TEST(FrameRules, RenderScaleAndSize) {
    struct Case {
        int index;
        GLint w, h;
        float scale;
        GLuint renderW, renderH;
    };
    const Case cases[] = {
        {0, 1920, 1080, 1.0f, 1920, 1080},    {0, 3840, 2160, 1.0f, 3840, 2160},
        {0, 4096, 2400, 0.918559f, 3762, 2205}, {0, 7680, 4320, 0.5f, 3840, 2160},
        {0, 0, 0, 1.0f, 16, 16},              {1, 7680, 4320, 1.0f, 7680, 4320},
        {2, 1920, 1080, 0.75f, 1440, 810},    {3, 1920, 1080, 0.5f, 960, 540},
        {3, 20, 20, 0.5f, 16, 16},            {7, 7680, 4320, 0.5f, 3840, 2160},  // unknown index: "Auto"
        {-1, 1920, 1080, 1.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        const float scale = FXEngine::RenderScale(c.index, c.w, c.h);
        EXPECT_NEAR(scale, c.scale, 1e-5f) << c.index << " at " << c.w << "x" << c.h;
        EXPECT_EQ(FXEngine::RenderSize(c.w, scale), c.renderW) << c.index << " at " << c.w << "x" << c.h;
        EXPECT_EQ(FXEngine::RenderSize(c.h, scale), c.renderH) << c.index << " at " << c.w << "x" << c.h;
    }
}

// The first frame (last below zero), a repeated time and a time that runs backward all give 1/60.
// Other gaps are clamped to between 1/240 (1 ms) and 1/15 (500 ms).
TEST(FrameRules, FrameStepIsClampedAndStartsAtOneSixtieth) {
    struct Case {
        const char* what;
        double last, now;
        float dt;
    };
    const Case cases[] = {
        {"first frame", -1.0, 5.0, 1.0f / 60.0f}, {"1 ms apart", 5.0, 5.001, 1.0f / 240.0f},
        {"500 ms apart", 5.0, 5.5, 1.0f / 15.0f}, {"30 fps", 5.0, 5.0 + 1.0 / 30.0, 1.0f / 30.0f},
        {"time stands still", 5.0, 5.0, 1.0f / 60.0f}, {"time runs back", 5.0, 4.0, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        double last = c.last;
        EXPECT_NEAR(FXEngine::FrameStep(c.now, last), c.dt, 1e-6) << c.what;
        // FrameStep takes `last` by reference and always stores `now` in it, even when the step
        // was replaced by 1/60.
        EXPECT_EQ(last, c.now) << c.what;
    }
}

// A bar is added only when the phase falls by a large amount: 0.95 to 0.02 (a drop of 0.93)
// counts, and 0.6 to 0.2 (0.4) does not. The clock returned is the bar count plus the current
// phase.
TEST(FrameRules, BarClockCountsBarsFromThePhase) {
    struct Case {
        const char* what;
        float first, second, bars;
    };
    const Case cases[] = {
        {"wrap from 0.95 to 0.02 adds a bar", 0.95f, 0.02f, 1.0f},
        {"a drop of only 0.4 does not", 0.6f, 0.2f, 0.0f},
        {"forward within a bar", 0.1f, 0.4f, 0.0f},
    };
    for (const Case& c : cases) {
        float bars = 0.0f, last = 0.0f;
        // The first call goes forward from last = 0, so it adds no bar and only sets the phase the
        // second call compares against.
        FXEngine::AdvanceBarClock(c.first, bars, last);
        const float clock = FXEngine::AdvanceBarClock(c.second, bars, last);
        EXPECT_FLOAT_EQ(bars, c.bars) << c.what;
        EXPECT_FLOAT_EQ(clock, c.bars + c.second) << c.what;
    }
}

}  // namespace
