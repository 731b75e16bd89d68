// The lit looks with their field-rate inputs against the straightforward
// form, which taps the mask field per pixel: the same clip through both,
// compared value by value and by the mean of every 16x16 block (what a seam
// or blockiness would raise).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Clock.h"
#include "EngineHarness.h"
#include "TestClips.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;

class LookField : public fxtest::GLTest {};

using fxtest::Setting;

using fxtest::Clip;
using fxtest::MovingFigureClip;
using fxtest::RealClip;

Clip Render(bool reference, const std::vector<Setting>& settings, GLuint w, GLuint h, const Clip& input) {
    VISO_Emberlag effect;
    FXInspector(effect).SetReferenceLooks(reference);
    for (const Setting& s : settings) effect.GetParam(s.name)->SetValue(s.value);
    EngineHarness host(effect, w, h);
    EXPECT_TRUE(host.Ready());
    Clip outputs;
    for (size_t i = 0; i < input.size(); ++i) {
        host.Upload(input[i]);
        EXPECT_EQ(host.Frame(double(i) / 30.0), FF_SUCCESS);
        outputs.push_back(host.Output());
    }
    return outputs;
}

struct Difference {
    double over2 = 0.0;         // share of values more than 2/255 apart
    int worst = 0;              // largest difference, in 1/255
    double worstBlock = 0.0;    // largest mean absolute difference of a 16x16 block's values, in 1/255
};

Difference Compare(const Clip& a, const Clip& b, GLuint w, GLuint h) {
    Difference d;
    size_t over = 0, values = 0;
    for (size_t f = 0; f < a.size(); ++f) {
        for (size_t i = 0; i < a[f].size(); ++i, ++values) {
            const int diff = std::abs(int(a[f][i]) - int(b[f][i]));
            d.worst = std::max(d.worst, diff);
            over += diff > 2 ? 1 : 0;
        }
        for (GLuint by = 0; by + 16 <= h; by += 16)
            for (GLuint bx = 0; bx + 16 <= w; bx += 16) {
                double sum = 0.0;
                for (GLuint y = by; y < by + 16; ++y)
                    for (GLuint x = bx; x < bx + 16; ++x)
                        for (int c = 0; c < 4; ++c) {
                            const size_t i = (size_t(y) * w + x) * 4 + c;
                            sum += std::abs(int(a[f][i]) - int(b[f][i]));
                        }
                d.worstBlock = std::max(d.worstBlock, sum / (16.0 * 16.0 * 4.0));
            }
    }
    d.over2 = double(over) / double(values);
    return d;
}

void ExpectTheSamePicture(const char* what, const std::vector<Setting>& settings, GLuint w, GLuint h, const Clip& clip) {
    const Clip reference = Render(true, settings, w, h, clip);
    const Clip fast = Render(false, settings, w, h, clip);
    const Difference d = Compare(reference, fast, w, h);
    std::printf("[ looks    ] %s: %.4f%% of values more than 2/255 apart, worst %d/255, worst 16x16 block mean %.3f/255\n",
                what, d.over2 * 100.0, d.worst, d.worstBlock);
    // Both forms compute the same values but for half-float and float
    // rounding. Measured on llvmpipe: none over 2/255, worst 2/255, blocks
    // under 0.04/255; the drop shadow interpolated after its smoothstep
    // raised the wide case's blocks to 0.11/255 (and 18/255 at 4K).
    EXPECT_LE(d.over2, 1e-4);
    EXPECT_LE(d.worst, 3);
    EXPECT_LE(d.worstBlock, 0.1);
}

// Both forms of every lit look over the moving figure. Every tap is read
// exactly, the gradients to half-float rounding, and the highlights' powers
// are products to float rounding.
TEST_F(LookField, TheLitLooksMatchTheirStraightforwardFormOverAMovingClip) {
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    struct Case {
        const char* what;
        GLuint w, h;
        std::vector<Setting> settings;
    } cases[] = {
        {"every look on, with the reveal", 960, 540, {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Motion_Mode", 1.0f}}},
        {"the 3D look at half", 960, 540, {{"Studio_3D", 0.5f}}},
        {"the volume look alone", 960, 540, {{"Volume_3D", 1.0f}}},
        // Four output pixels per field texel each way, as at 1920 wide: what
        // an interpolated term loses between texels shows more.
        {"every look on, wide", 1920, 540, {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Setting> settings = c.settings;
        settings.push_back({"Scope", 1.0f});
        ExpectTheSamePicture(c.what, settings, c.w, c.h, MovingFigureClip(c.w, c.h, 10));
    }
}

// People walking in a real video, keyed by luma; scripts/real-clip makes the
// frames (scripts/test runs it first).
TEST_F(LookField, TheLitLooksMatchTheirStraightforwardFormOverARealClip) {
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    constexpr GLuint w = 960, h = 540;
    const Clip clip = RealClip(FX_REAL_CLIP_PATH, w, h);
    if (clip.empty()) {
#if FX_REAL_CLIP_REQUIRED
        FAIL() << "no frames at " << FX_REAL_CLIP_PATH << ": run scripts/real-clip";
#else
        GTEST_SKIP() << "no frames at " << FX_REAL_CLIP_PATH << " (this build may go without them)";
#endif
    }
    ExpectTheSamePicture("every look on, luma key, over the real clip",
                         {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Motion_Mode", 1.0f}, {"Scope", 1.0f},
                          {"Mask_Source", 1.0f}, {"Luma_Key", 0.35f}},
                         w, h, clip);
}

}  // namespace
