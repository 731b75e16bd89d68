// The analysis fields read back after real frames: mask, blur, temporal
// smoothing, motion, reveal, body physics and input stabilisation.
#include <cmath>
#include <vector>

#include "EngineHarness.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

// Each test below builds its own PlainEffect and EngineHarness, so settings and history never
// carry over between cases.
class AnalysisFields : public fxtest::GLTest {};

// Each case uploads one flat colour and reads the mask field's centre texel. Channel 0 is the
// mask, channels 1 and 2 are its small and large blurs (equal to the mask on a flat picture), and
// channel 3 is the luma.
TEST_F(AnalysisFields, MaskModes) {
    struct Case {
        const char* what;
        uint8_t r, g, b, a;  // premultiplied input
        float scope, source, key;
        float mask, luma;
    };
    // Grey luma is 128/255 because the three luma weights sum to 1.
    const float greyLuma = 128.0f / 255.0f;
    // (15.249 + 59.874 + 17.442) / 255, about 0.363.
    const float colourLuma = (0.299f * 51 + 0.587f * 102 + 0.114f * 153) / 255.0f;
    // Scope 0 gives a mask of 1 even on a transparent picture. The key at exactly the grey luma
    // gives the smoothstep midpoint 0.5. With half alpha, the expected luma is that of the stored
    // premultiplied values, 64/255.
    const Case cases[] = {
        {"opaque, alpha", 51, 102, 153, 255, 1.0f, 0.0f, 0.12f, 1.0f, colourLuma},
        {"transparent, alpha", 0, 0, 0, 0, 1.0f, 0.0f, 0.12f, 0.0f, 0.0f},
        {"transparent, luma key", 0, 0, 0, 0, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"transparent, full frame", 0, 0, 0, 0, 0.0f, 0.0f, 0.12f, 1.0f, 0.0f},
        {"luma at the key", 128, 128, 128, 255, 1.0f, 1.0f, greyLuma, 0.5f, greyLuma},
        {"luma above the key", 128, 128, 128, 255, 1.0f, 1.0f, 0.12f, 1.0f, greyLuma},
        {"half alpha", 64, 64, 64, 128, 1.0f, 0.0f, 0.12f, 128.0f / 255.0f, 0.5f * 128.0f / 255.0f},
    };
    for (const Case& c : cases) {
        PlainEffect effect;
        EngineHarness host(effect, 160, 20);
        ASSERT_TRUE(host.Ready());
        effect.Set("Scope", c.scope);
        effect.Set("Mask_Source", c.source);
        effect.Set("Luma_Key", c.key);
        host.Upload(host.Flat(c.r, c.g, c.b, c.a));
        ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
        const auto field = host.Field(FXInspector(effect).GetMaskFieldTexture());
        // The mask field is read as 480 texels wide whatever the input's width, so column 240 is
        // its middle.
        const auto centre = EngineHarness::At(field, 480, 240, host.FieldRows() / 2);
        EXPECT_NEAR(centre[0], c.mask, 3e-3) << c.what;
        EXPECT_NEAR(centre[1], c.mask, 3e-3) << c.what << " (small blur of a flat mask)";
        EXPECT_NEAR(centre[2], c.mask, 3e-3) << c.what << " (large blur of a flat mask)";
        EXPECT_NEAR(centre[3], c.luma, 3e-3) << c.what;
    }
}

// Per-axis weights of the mask's four quarter-texel taps followed by a blur.
std::vector<double> Response(int spacing, double sigma2, int taps) {
    // Builds a 121-entry kernel centred on entry 60. Each Gaussian tap i weighs exp(-i²/sigma2),
    // normalised over -taps..taps, and sits at i * spacing. It is spread over its own and its two
    // neighbouring entries by the 1D weights of the mask's quarter-texel taps.
    std::vector<double> kernel(121, 0.0);
    double sum = 0.0;
    for (int i = -taps; i <= taps; ++i) sum += std::exp(-double(i * i) / sigma2);
    // The four quarter-texel taps project onto one axis as 0.125, 0.75 and 0.125, and these sum to
    // 1.
    const double taps4[3] = {0.125, 0.75, 0.125};
    for (int i = -taps; i <= taps; ++i)
        for (int t = -1; t <= 1; ++t) kernel[size_t(60 + i * spacing + t)] += std::exp(-double(i * i) / sigma2) / sum * taps4[t + 1];
    return kernel;
}

// A single white pixel at (240, 48) makes each field channel the product of two per-axis
// responses. The small blur uses spacing 1, sigma² 8 and 4 taps. The large blur uses spacing 3,
// sigma² 32 and 7 taps, so dx 21 hits its outermost Gaussian tap.
TEST_F(AnalysisFields, BlursAreSeparableGaussiansOfTheMask) {
    // 480 wide: one input pixel per field texel.
    PlainEffect effect;
    EngineHarness host(effect, 480, 96);
    ASSERT_TRUE(host.Ready());
    // 96 rows on a 96-row input gives one input row per field row as well as one column per texel.
    ASSERT_EQ(host.FieldRows(), 96u);
    auto picture = host.Flat(0, 0, 0, 0);
    EngineHarness::Put(picture, 480, 240, 48, 255, 255, 255, 255);
    host.Upload(picture);
    ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
    const auto field = host.Field(FXInspector(effect).GetMaskFieldTexture());
    const auto small = Response(1, 8.0, 4), large = Response(3, 32.0, 7);
    for (int dy : {0, 1, 3, 9}) {
        for (int dx : {0, 1, 2, 5, 6, 21}) {
            const auto t = EngineHarness::At(field, 480, GLuint(240 + dx), GLuint(48 + dy));
            EXPECT_NEAR(t[1], small[size_t(60 + dx)] * small[size_t(60 + dy)], 2e-3) << "small at " << dx << "," << dy;
            EXPECT_NEAR(t[2], large[size_t(60 + dx)] * large[size_t(60 + dy)], 5e-4) << "large at " << dx << "," << dy;
        }
    }
}

TEST_F(AnalysisFields, SmoothingFollowsEdgeSmoothAtAnyFrameRate) {
    // With Edge_Smooth 0.8 each frame moves the fraction 1 - 0.72^(60 dt) towards a small change.
    struct Case {
        double fps;
        float amin;
    };
    // At 60 fps a frame moves 1 - 0.72 = 0.28 of the way. At 30 fps it moves 1 - 0.72² = 0.4816.
    for (const Case& c : {Case{60.0, 0.28f}, Case{30.0, 1.0f - 0.5184f}}) {
        PlainEffect effect;
        EngineHarness host(effect, 320, 20);
        ASSERT_TRUE(host.Ready());
        effect.Set("Edge_Smooth", 0.8f);
        effect.Set("Scope", 0.0f);  // no stabilisation: the mask sees the input directly
        effect.Set("Mask_Source", 0.0f);
        host.Upload(host.Flat(0, 0, 0, 255));
        // Scope at "Full Frame" makes the mask 1; the luma channel carries the change instead.
        host.Upload(host.Flat(200, 200, 200, 255));
        double t = 1.0;
        // Four frames at the case's rate let the smoothed luma settle on the 200 grey before the
        // change.
        for (int i = 0; i < 4; ++i, t += 1.0 / c.fps) ASSERT_EQ(host.Frame(t), FF_SUCCESS);
        host.Upload(host.Flat(190, 190, 190, 255));  // 0.039 darker: below the fast-change ramp
        ASSERT_EQ(host.Frame(t), FF_SUCCESS);
        const float before = 200.0f / 255.0f, after = 190.0f / 255.0f;
        const auto a = EngineHarness::At(host.Field(FXInspector(effect).GetMaskFieldTexture()), 480, 240, host.FieldRows() / 2)[3];
        // The share of the 200-to-190 step covered in one frame. At 60 fps, a luma of about 0.784
        // - 0.28 * 0.039.
        EXPECT_NEAR((before - a) / (before - after), c.amin, 0.03) << c.fps << " fps";
    }
}

TEST_F(AnalysisFields, MotionThresholdAndDecay) {
    PlainEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    effect.Set("Motion_Sens", 0.5f);
    effect.Set("Motion_Decay", 0.92f);
    const GLuint y = host.FieldRows() / 2;
    host.Upload(host.Flat(51, 51, 51, 255));
    double t = host.Frames(3, 1.0);
    auto m = EngineHarness::At(host.Field(FXInspector(effect).GetMotionFieldTexture()), 480, 240, y);
    EXPECT_NEAR(m[1], 0.0f, 1e-3) << "a static picture has no raw motion";
    // 51/255 is 0.2, read back from channel 2.
    EXPECT_NEAR(m[2], 0.2f, 2e-3) << "luminance";
    host.Upload(host.Flat(66, 66, 66, 255));  // +0.06: below the threshold of 0.076
    t = host.Frames(1, t);
    EXPECT_NEAR(EngineHarness::At(host.Field(FXInspector(effect).GetMotionFieldTexture()), 480, 240, y)[1], 0.0f, 1e-3);
    host.Upload(host.Flat(140, 140, 140, 255));  // +0.29: above full response at 0.21
    t = host.Frames(1, t);
    m = EngineHarness::At(host.Field(FXInspector(effect).GetMotionFieldTexture()), 480, 240, y);
    EXPECT_NEAR(m[1], 1.0f, 1e-3);
    EXPECT_NEAR(m[0], 1.0f, 1e-3);
    t = host.Frames(1, t);  // static again: the trail fades by 0.92 at 60 fps
    m = EngineHarness::At(host.Field(FXInspector(effect).GetMotionFieldTexture()), 480, 240, y);
    EXPECT_NEAR(m[1], 0.0f, 1e-3);
    EXPECT_NEAR(m[0], 0.92f, 2e-3);
    // Decay follows the previous frame's step: after a 30 fps step, 0.92^2 per frame.
    const double last = t - 1.0 / 60.0;
    host.Frame(last + 1.0 / 30.0);
    host.Frame(last + 2.0 / 30.0);
    // The value 0.92 decays by 0.92 in the first 30 fps frame, which follows a 1/60 s step. It
    // then decays by 0.8464 = 0.92² in the second, which follows a 1/30 s step.
    EXPECT_NEAR(EngineHarness::At(host.Field(FXInspector(effect).GetMotionFieldTexture()), 480, 240, y)[0], 0.92f * 0.92f * 0.8464f,
                3e-3);
}

// A lone changed texel at (20, 8) must leave channel 1 at 0. A 3x3 block centred on (40, 8) must
// give 1 there, while the untouched texel (10, 3) stays 0.
TEST_F(AnalysisFields, RevealIgnoresIsolatedTexels) {
    PlainEffect effect;
    EngineHarness host(effect, 64, 16);
    ASSERT_TRUE(host.Ready());
    effect.Set("Motion_Mode", 1.0f);
    effect.Set("Motion", 1.0f);
    auto picture = host.Flat(40, 40, 40, 255);
    host.Upload(picture);
    double t = host.Frames(3, 1.0);
    EngineHarness::Put(picture, 64, 20, 8, 255, 255, 255, 255);  // one changed texel
    host.Upload(picture);
    t = host.Frames(1, t);
    auto reveal = host.ReadTexture(FXInspector(effect).GetRevealFieldTexture(), 64, 16);
    EXPECT_NEAR(EngineHarness::At(reveal, 64, 20, 8)[1], 0.0f, 1e-3) << "n = 1 counts as noise";
    for (GLuint dy = 7; dy <= 9; ++dy)
        for (GLuint dx = 39; dx <= 41; ++dx) EngineHarness::Put(picture, 64, dx, dy, 255, 255, 255, 255);
    host.Upload(picture);
    host.Frames(1, t);
    reveal = host.ReadTexture(FXInspector(effect).GetRevealFieldTexture(), 64, 16);
    // The reveal texture is read at the input's own 64x16 size, so input and reveal texels line
    // up.
    EXPECT_NEAR(EngineHarness::At(reveal, 64, 40, 8)[1], 1.0f, 1.0 / 255) << "a 3x3 change is motion";
    EXPECT_NEAR(EngineHarness::At(reveal, 64, 40, 8)[0], 1.0f, 1.0 / 255);
    EXPECT_NEAR(EngineHarness::At(reveal, 64, 10, 3)[1], 0.0f, 1e-3);
}

// A small alpha step moves only 0.28 of the way in one 60 fps frame. From 26/255 towards 3/255
// that gives about 0.0767, and the colour stays the previous red. A full 1-to-0 step is expected
// to pass unsmoothed.
TEST_F(AnalysisFields, StabilisationSmoothsSmallAlphaChangesOnly) {
    struct Case {
        const char* what;
        uint8_t alphaBefore, alphaAfter;
        float expectedAlpha;
        bool previousColour;
    };
    const Case cases[] = {
        {"0.1 to 0.01 drifts", 26, 3, 26.0f / 255 + (3.0f - 26.0f) / 255 * 0.28f, true},
        {"1 to 0 passes at once", 255, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        PlainEffect effect;  // "Person", Edge_Smooth 0.8
        EngineHarness host(effect, 64, 16);
        ASSERT_TRUE(host.Ready());
        host.Upload(host.Flat(c.alphaBefore, 0, 0, c.alphaBefore));  // red
        double t = host.Frames(3, 1.0);
        host.Upload(host.Flat(0, 0, c.alphaAfter, c.alphaAfter));  // blue
        host.Frames(1, t);
        const auto stab = EngineHarness::At(host.ReadTexture(FXInspector(effect).GetStabilisedTexture(), 64, 16), 64, 30, 8);
        EXPECT_NEAR(stab[3], c.expectedAlpha, 1.5 / 255) << c.what;
        if (c.previousColour) {
            // The previous picture was full red premultiplied, so its red channel equals its
            // alpha.
            EXPECT_NEAR(stab[0], stab[3], 1.5 / 255) << c.what << ": the previous frame's red";
            EXPECT_NEAR(stab[2], 0.0f, 1e-3) << c.what;
        }
    }
}

// The disc has radius 30 (900 = 30²) and is centred at (200, 48). Six still frames must leave
// channels 0 and 1 below 1e-3. The disc then moves 6 pixels a frame for 8 frames and stops.
// Channels 2 and 3 are the displacement checked for range, and the sign of channel 2 at the disc's
// centre must change after the stop.
TEST_F(AnalysisFields, BodyPhysicsRestsOnStillPicturesAndRingsAfterAMove) {
    PlainEffect effect;
    EngineHarness host(effect, 480, 96);
    ASSERT_TRUE(host.Ready());
    auto disc = [&](float cx) {
        auto p = host.Flat(0, 0, 0, 0);
        for (GLuint y = 0; y < 96; ++y)
            for (GLuint x = 0; x < 480; ++x)
                if ((float(x) - cx) * (float(x) - cx) + (float(y) - 48.0f) * (float(y) - 48.0f) < 900.0f)
                    EngineHarness::Put(p, 480, x, y, 200, 120, 60, 255);
        return p;
    };
    host.Upload(disc(200.0f));
    double t = host.Frames(6, 1.0);
    auto phys = host.Field(FXInspector(effect).GetPhysFieldTexture());
    float still = 0.0f;
    for (size_t i = 0; i < phys.size(); i += 4) still = std::max({still, std::abs(phys[i]), std::abs(phys[i + 1])});
    EXPECT_LT(still, 1e-3) << "a still picture has no flow";

    float peak = 0.0f, minAfterStop = 1.0f, maxAfterStop = -1.0f;
    for (int frame = 0; frame < 36; ++frame) {
        if (frame < 8) host.Upload(disc(200.0f + 6.0f * float(frame + 1)));  // moves right, then stops
        t = host.Frames(1, t);
        phys = host.Field(FXInspector(effect).GetPhysFieldTexture());
        // The disc's centre follows the move and then stays at x = 248 from the eighth frame on.
        const auto centre = EngineHarness::At(phys, 480, GLuint(200 + 6 * std::min(frame + 1, 8)), 48);
        for (size_t i = 0; i < phys.size(); i += 4) peak = std::max({peak, std::abs(phys[i + 2]), std::abs(phys[i + 3])});
        if (frame >= 8) {
            minAfterStop = std::min(minAfterStop, centre[2]);
            maxAfterStop = std::max(maxAfterStop, centre[2]);
        }
    }
    EXPECT_LE(peak, 0.08f + 1e-3) << "the spring stays within 0.08";
    EXPECT_GT(peak, 0.002f) << "the move drives the spring";
    // A negative product of the smallest and largest values means the displacement took both signs
    // after the disc stopped.
    EXPECT_LT(minAfterStop * maxAfterStop, 0.0f) << "the displacement overshoots through rest";
}

}  // namespace
