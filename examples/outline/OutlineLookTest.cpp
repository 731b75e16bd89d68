// Zed Outline through its loaded plugin: the outline lies on the
// performer's edge in the hue of the bar clock, and past outlines stay
// behind the performer whether the mask is the input's alpha or a luma key.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "PluginInstanceTest.h"

namespace {

constexpr FFUInt32 kWidth = fxtest::PluginInstanceTest::kWidth, kHeight = fxtest::PluginInstanceTest::kHeight;

// A bright opaque block 60 wide in rows 60..119, its left edge at x, over
// transparency or over an opaque black background.
std::vector<uint8_t> Block(int left, bool opaque) {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4, 0);
    if (opaque)
        for (size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    for (FFUInt32 y = 60; y < 120; ++y)
        for (int x = std::max(left, 0); x < left + 60 && x < int(kWidth); ++x) {
            uint8_t* px = &p[(size_t(y) * kWidth + size_t(x)) * 4];
            px[0] = 180;
            px[1] = 180;
            px[2] = 180;
            px[3] = 255;
        }
    return p;
}

// The outline's hue `bars` into the bar clock at "Turn" `turn`, in 0..255.
std::array<float, 3> Hue(float bars, float turn) {
    std::array<float, 3> rgb{};
    const float offsets[3] = {0.0f, 0.33f, 0.67f};
    for (int k = 0; k < 3; ++k) rgb[k] = 255.0f * (0.5f + 0.5f * std::cos(6.2831853f * (bars * turn + offsets[k])));
    return rgb;
}

class OutlineLook : public fxtest::PluginInstanceTest {
protected:
    void Beat(float bpm, float phase) {
        SetBeatinfoStruct beat{bpm, phase};
        library->CallPointer(FF_SET_BEATINFO, &beat, instance);
    }
    static const uint8_t* At(const std::vector<uint8_t>& out, int x, int y) {
        return &out[(size_t(y) * kWidth + size_t(x)) * 4];
    }
};

TEST_F(OutlineLook, TheOutlineLiesOnTheEdgeInTheHueOfTheBarClock) {
    Set("Width", "16");  // 2.7 pixels at 180 rows
    Set("Glow", "0");
    Set("Echoes", "0");
    Set("Turn", "1");
    const float phases[] = {0.2f, 0.7f};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(phases[n]);
        Beat(120.0f, phases[n]);
        const auto out = Frame(Block(100, false), 1.0 + n / 30.0);
        const std::array<float, 3> hue = Hue(phases[n], 1.0f);
        // The block's left edge, in its middle row: the outline, opaque.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(At(out, 100, 90)[k], hue[k], 3.0f) << "channel " << k;
        EXPECT_EQ(At(out, 100, 90)[3], 255);
        // Inside, the performer; outside, nothing.
        EXPECT_EQ(At(out, 130, 90)[0], 180);
        EXPECT_EQ(At(out, 130, 90)[3], 255);
        EXPECT_EQ(At(out, 60, 90)[3], 0);
    }
    // The outlines alone: the performer is gone, its outline stays.
    Set("Show", "Outline Only");
    const auto out = Frame(Block(100, false), 2.0);
    EXPECT_EQ(At(out, 130, 90)[3], 0);
    EXPECT_EQ(At(out, 100, 90)[3], 255);
}

TEST_F(OutlineLook, PastOutlinesStayBehindThePerformerForEitherMaskSource) {
    // The block stands at the left on the first frame (every echo slot holds
    // it), then at the right. Captures every 0.5 s recapture one slot each:
    // after 1 s two slots still hold the left block.
    Set("Width", "16");
    Set("Glow", "0");
    Set("Echoes", "1");
    Set("Delay", "0.5");
    struct Input {
        const char* what;
        bool opaque;
        const char* maskSource;
    };
    const Input inputs[] = {{"alpha", false, "Alpha (ZedAlpha)"}, {"opaque, luma key", true, "Luma Key"}};
    std::vector<std::array<int, 4>> ghosts;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.what);
        Set("Mask_Source", input.maskSource);
        const double start = 1.0 + 10.0 * double(ghosts.size());  // a jump: every slot refilled
        Frame(Block(40, input.opaque), start);
        std::vector<uint8_t> out;
        for (int n = 1; n <= 31; ++n) out = Frame(Block(200, input.opaque), start + n / 30.0);
        // The left block's edge: a past outline, fainter than the present one.
        const uint8_t* ghost = At(out, 40, 90);
        const uint8_t* line = At(out, 200, 90);
        const int ghostStrength = std::max({ghost[0], ghost[1], ghost[2]});
        EXPECT_GT(ghostStrength, 30);
        EXPECT_LT(ghostStrength, std::max({line[0], line[1], line[2]}));
        ghosts.push_back({ghost[0], ghost[1], ghost[2], ghost[3]});
        // Where the left block stood, inside its outline, the background.
        EXPECT_EQ(At(out, 70, 90)[2], 0);
    }
    // Over black the opaque input's past outline is the alpha-matted one's.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ghosts[1][size_t(k)], ghosts[0][size_t(k)], 3) << "channel " << k;
}

}  // namespace
