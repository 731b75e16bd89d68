// The Trails example effect through its loaded plugin: a block crossing the
// picture leaves a trail that fades frame by frame, and ghosts of where it
// stood at the last echo captures.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PluginInstanceTest.h"

namespace {

constexpr FFUInt32 kWidth = fxtest::PluginInstanceTest::kWidth, kHeight = fxtest::PluginInstanceTest::kHeight;
constexpr double kFrameTime = 1.0 / 30.0;

// The two ways a performer is found: an opaque block 40 wide over
// transparency (the mask is the alpha), or over an opaque black background
// with "Mask_Source" at "Luma Key" (the block is bright, the background dark).
struct Input {
    const char* what;
    bool opaque;
    const char* maskSource;
};
const Input kInputs[] = {{"alpha", false, "Alpha (ZedAlpha)"}, {"opaque, luma key", true, "Luma Key"}};

// The block in rows 60..119, its left edge at x.
std::vector<uint8_t> Block(int left, bool opaque = false) {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4, 0);
    if (opaque)
        for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    for (FFUInt32 y = 60; y < 120; ++y)
        for (int x = std::max(left, 0); x < left + 40 && x < int(kWidth); ++x) {
            uint8_t* px = &p[(size_t(y) * kWidth + size_t(x)) * 4];
            px[0] = 200;
            px[1] = 80;
            px[2] = 40;
            px[3] = 255;
        }
    return p;
}

// The trail's colour at "Hue" 0.55.
const float kTintBlue = 0.5f + 0.5f * std::cos(6.2831853f * (0.55f + 0.67f));

class TrailsLook : public fxtest::PluginInstanceTest {
protected:
    // Frame `n` of `picture`: host time 1 s + n frames at 30 per second.
    std::vector<uint8_t> Frame(const std::vector<uint8_t>& picture, int n) {
        return PluginInstanceTest::Frame(picture, 1.0 + n * kFrameTime);
    }

    static const uint8_t* At(const std::vector<uint8_t>& out, int x, int y) {
        return &out[(size_t(y) * kWidth + size_t(x)) * 4];
    }
};

TEST_F(TrailsLook, TheTrailFadesBehindTheBlockFrameByFrame) {
    Set("Echoes", "0");
    Set("Fade", "0.6");
    // The block moves 8 pixels a frame from x 20; x 30 is inside it on frames
    // 0 and 1 and well behind it from frame 3 on. Over transparency the
    // trail's strength is its alpha; over the black background its colour
    // over black: either way its blue is the tint's times the strength.
    for (const Input& input : kInputs) {
        SCOPED_TRACE(input.what);
        Set("Mask_Source", input.maskSource);
        std::vector<float> strength;
        for (int n = 0; n < 12; ++n) {
            const auto out = Frame(Block(20 + 8 * n, input.opaque), n + 100 * int(&input - kInputs));
            strength.push_back(At(out, 30, 90)[2] / 255.0f / kTintBlue);
            // Rows the block never covered show the background alone.
            EXPECT_EQ(At(out, 30, 20)[2], 0) << "frame " << n;
            EXPECT_EQ(At(out, 30, 20)[3], input.opaque ? 255 : 0) << "frame " << n;
            if (n == 0) {
                EXPECT_EQ(At(out, 30, 90)[0], 200) << "the block itself";
                EXPECT_EQ(At(out, 30, 90)[3], 255) << "the block itself";
            }
            // The trail is in its own colour, not the block's.
            if (n >= 3) {
                EXPECT_GT(At(out, 30, 90)[2], At(out, 30, 90)[0]) << "frame " << n;
            }
            if (!input.opaque && n >= 3) {
                EXPECT_NEAR(At(out, 30, 90)[3] / 255.0f, strength.back(), 0.02f) << "frame " << n;
            }
        }
        // Trail 0.8 over the silhouette's memory, fading by 0.882 per 1/60 s:
        // 0.778 per frame at 30 frames per second.
        const float keep = std::pow(0.75f + (0.97f - 0.75f) * 0.6f, 2.0f);
        EXPECT_GT(strength[3], 0.3f);
        for (int n = 4; n < 12; ++n) {
            SCOPED_TRACE(n);
            EXPECT_LT(strength[n], strength[n - 1]);
            if (strength[n] > 0.08f) {
                EXPECT_NEAR(strength[n] / strength[n - 1], keep, 0.03f);
            }
        }
    }
}

TEST_F(TrailsLook, TrailZeroLeavesNoTrail) {
    Set("Echoes", "0");
    Set("Trail", "0");
    std::vector<uint8_t> out;
    for (int n = 0; n < 6; ++n) out = Frame(Block(20 + 8 * n), n);
    EXPECT_EQ(At(out, 30, 90)[3], 0);
}

TEST_F(TrailsLook, GhostsShowWhereTheBlockStoodAtTheEchoCaptures) {
    // Captures every 0.5 s: the first frame fills all four slots with the
    // block at the left; from then on it stands at the right, and one slot
    // is recaptured at 1.5, 2.0, 2.5 and 3.0 s, newest first. A ghost is the
    // performer of its echo by the mask it had then: over the black
    // background the ghost's strength shows in its colour.
    Set("Trail", "0");
    Set("Echoes", "1");
    Set("Delay", "0.5");
    struct Probe {
        int frame;
        float alpha;  // of the ghost at the left
    } probes[] = {
        {8, 1.0f},   // four ghosts over each other, the newest opaque
        {52, 0.4f},  // only the oldest slot still holds it
        {70, 0.0f},  // every slot recaptured
    };
    std::vector<int> blue[2];
    for (const Input& input : kInputs) {
        SCOPED_TRACE(input.what);
        Set("Mask_Source", input.maskSource);
        const int start = 300 * int(&input - kInputs);  // a jump of 10 s: every slot refilled
        Frame(Block(20, input.opaque), start);
        int n = 1;
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.frame);
            std::vector<uint8_t> out;
            for (; n <= p.frame; ++n) out = Frame(Block(240, input.opaque), start + n);
            if (!input.opaque) {
                EXPECT_NEAR(At(out, 40, 90)[3] / 255.0f, p.alpha, 0.03f);
            }
            EXPECT_EQ(At(out, 260, 90)[3], 255) << "the block itself";
            blue[&input - kInputs].push_back(At(out, 40, 90)[2]);
        }
    }
    // Over black, the opaque input's ghosts are those of the alpha-matted one.
    for (size_t i = 0; i < blue[0].size(); ++i) EXPECT_NEAR(blue[1][i], blue[0][i], 2) << "probe " << i;
    EXPECT_GT(blue[1][0], 40) << "a ghost shows on the opaque input";
}

TEST_F(TrailsLook, ChangingItsParametersBuildsNoProgram) {
    Frame(Block(20), 0);
    const fxtest::BuildCount builds;
    // Its own parameters; "Mix" away from 1 and back switches between the
    // specialised form and the main program, both built at GL set-up.
    const char* const changes[][2] = {{"Trail", "0.3"}, {"Fade", "1"},  {"Echoes", "0"}, {"Delay", "0.02"},
                                      {"Hue", "0.1"},   {"Mix", "0.5"}, {"Mix", "1"}};
    int n = 1;
    for (const auto& change : changes) {
        Set(change[0], change[1]);
        Frame(Block(20 + n), n);
        ++n;
    }
    EXPECT_EQ(builds.Links(), 0);
}

}  // namespace
