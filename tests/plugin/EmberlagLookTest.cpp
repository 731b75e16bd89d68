// The Emberlag look through the loaded plugin, on known pictures.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PluginInstanceTest.h"

namespace {

// Tests one look of the loaded plugin on pictures built in code, where the expected result can be
// worked out by hand. The fixture's Set changes a parameter by name and Frame renders one picture,
// at a given host time where a second argument is passed, then returns the output in the same
// premultiplied RGBA layout. Each test sets the parameters it depends on and compares the output
// with the input, with a hand-computed grade, or with another render. The last test swaps the
// instance for a fresh one, so it must set its parameters again afterwards.
constexpr FFUInt32 kWidth = fxtest::PluginInstanceTest::kWidth, kHeight = fxtest::PluginInstanceTest::kHeight;

struct Rgba {
    float r, g, b, a;
};

// Fixture that adds two picture builders. Both fill kWidth x kHeight RGBA pixels with four bytes
// each, in rows from the top.
class EmberlagLook : public fxtest::PluginInstanceTest {
protected:
    // Opaque colours with a transparent band and a half-transparent band.
    static std::vector<uint8_t> TestPicture() {
        // Four bytes per pixel, value-initialised to zero before the loops fill every pixel.
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
        for (FFUInt32 y = 0; y < kHeight; ++y)
            for (FFUInt32 x = 0; x < kWidth; ++x) {
                uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
                // Rows 0 to 19 are fully transparent, rows 20 to 39 are about half opaque and
                // every later row is opaque. The look is tested on all three alpha levels in one
                // picture.
                const uint8_t a = y < 20 ? 0 : (y < 40 ? 128 : 255);
                const float r = float(x) / kWidth, g = float(y) / kHeight, b = 0.5f;
                // Colours are premultiplied: each channel is scaled by alpha before rounding. For
                // example, at x = kWidth / 2 in the half band, red is round(0.5 * 128) = 64, and
                // in the transparent band every channel is 0.
                px[0] = uint8_t(std::lround(r * a));
                px[1] = uint8_t(std::lround(g * a));
                px[2] = uint8_t(std::lround(b * a));
                px[3] = a;
            }
        return p;
    }

    // An opaque picture of one colour, used where a single expected value must hold at every
    // pixel.
    static std::vector<uint8_t> Flat(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < p.size(); i += 4) {
            p[i] = r;
            p[i + 1] = g;
            p[i + 2] = b;
            p[i + 3] = 255;
        }
        return p;
    }
};

TEST_F(EmberlagLook, NeutralSettingsReturnTheInput) {
    const std::vector<uint8_t> picture = TestPicture();
    struct Case {
        const char* what;
        const char* mosh;
        const char* warmth;
        const char* mix;
    };
    // Mix 0 returns the input however the look is set.
    for (const Case& c : {Case{"no mosh, no warmth", "0", "0", "1"}, Case{"mix 0", "1", "1", "0"}}) {
        Set("Mosh", c.mosh);
        Set("Warmth", c.warmth);
        Set("Mix", c.mix);
        // One 1/255 step is allowed for rounding between the input and the round trip through the
        // plugin.
        EXPECT_LE(fxtest::MaxDifference(Frame(picture), picture), 1) << c.what;
    }
}

// Mosh 0 leaves no block moshed, so every pixel should get half of the warm grade.
TEST_F(EmberlagLook, NoMoshGivesTheHalfStrengthWarmGrade) {
    Set("Mosh", "0");
    Set("Warmth", "1");
    const auto out = Frame(Flat(128, 102, 77));
    const float base[3] = {128 / 255.0f, 102 / 255.0f, 77 / 255.0f};
    // Luma with the Rec. 601 weights, on the 0..1 values.
    const float luma = 0.299f * base[0] + 0.587f * base[1] + 0.114f * base[2];
    // Full-strength warm grade per channel: red and green get a share of luma added, and blue is
    // only scaled down.
    const float warm[3] = {base[0] * 1.25f + 0.15f * luma, base[1] * 0.75f + 0.02f * luma, base[2] * 0.45f};
    // Checks every 97th pixel instead of all of them, which is enough on a flat picture.
    for (size_t i = 0; i < out.size(); i += 4 * 97) {
        for (int k = 0; k < 3; ++k) {
            // Halfway between the input and the full grade, capped at 1. Worked for red: base
            // 0.502, luma 0.419, warm 0.627 + 0.063 = 0.690, expected 0.502 + 0.094 = 0.596, which
            // is about 152 in bytes. Blue comes out at 0.302 - 0.083 = 0.219, about 56.
            const float expected = std::min(1.0f, base[k] + (warm[k] - base[k]) * 0.5f);
            // The tolerance of 1.5/255 covers rounding to bytes on both sides.
            EXPECT_NEAR(out[i + size_t(k)] / 255.0f, expected, 1.5f / 255.0f) << "pixel " << i / 4 << " channel " << k;
        }
        EXPECT_EQ(out[i + 3], 255);
    }
}

// Counts the pixels that got the full grade and compares their share with half of Mosh.
TEST_F(EmberlagLook, MoshedShareOfBlocksFollowsMosh) {
    // On a flat grey, moshed blocks get the full warm grade and the rest half.
    // Rate 0 holds one pattern, whatever the clock.
    Set("Rate", "0");
    Set("Warmth", "1");
    Set("Block", "0.02");
    const auto grey = Flat(128, 128, 128);
    for (const char* mosh : {"0.2", "0.6", "1"}) {
        Set("Mosh", mosh);
        const auto out = Frame(grey);
        size_t moshed = 0;
        // On grey 128, a fully graded blue is about 58 and a half-graded one about 93, so the cut
        // at 64 cleanly separates the two.
        for (size_t i = 0; i < out.size(); i += 4) moshed += out[i + 2] < 64;  // blue: 0.45x full, 0.725x half
        const double share = double(moshed) / double(out.size() / 4);
        // Mosh 1 should moshe about half the blocks, and Mosh 0.2 about a tenth. The 0.03
        // allowance covers blocks cut off at the picture's edges.
        EXPECT_NEAR(share, std::atof(mosh) * 0.5, 0.03) << "Mosh " << mosh;
    }
}

// Any sampled padding would lift green above red on the flat grey input, so the test compares
// those two channels at every pixel.
TEST_F(EmberlagLook, PaddingOfTheHostTextureNeverShows) {
    // The host texture is larger than the picture and padded with green.
    Set("Mosh", "1");
    // Warmth 0 keeps the three channels equal on grey, so any gap between red and green can only
    // come from the padding.
    Set("Warmth", "0");
    Set("Block", "0.15");
    // Several host times give several block patterns, so different blocks get moved each time.
    for (double t : {0.0, 0.3, 0.7, 1.1}) {
        const auto out = Frame(Flat(100, 100, 100), t);
        for (size_t i = 0; i < out.size(); i += 4)
            ASSERT_LE(std::abs(int(out[i + 1]) - int(out[i])), 1) << "pixel " << i / 4 << " at time " << t;
    }
}

// Two renders far apart in time must be byte-equal while Rate is 0.
TEST_F(EmberlagLook, RateZeroFreezesThePattern) {
    const std::vector<uint8_t> picture = TestPicture();
    Set("Rate", "0");
    const auto first = Frame(picture, 1.0);
    EXPECT_EQ(Frame(picture, 7.5), first);
    // The second half needs the host clock to move the pattern, so it is skipped unless
    // FX_DEMO_CLOCK is set.
    if (std::getenv("FX_DEMO_CLOCK") == nullptr) GTEST_SKIP() << "the moving pattern needs the host clock";
    Set("Rate", "4");
    // A gap of 0.6 s at Rate 4 spans more than one reshuffle.
    EXPECT_GT(fxtest::MaxDifference(Frame(picture, 2.0), Frame(picture, 2.6)), 10) << "the pattern reshuffles";
}

// A soft-edged disc at x = cx with alpha jitter `jitter` on its edge.
std::vector<uint8_t> Disc(float cx, float jitter) {
    // Starts fully transparent; only pixels inside the disc get colour.
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4, 0);
    for (FFUInt32 y = 0; y < kHeight; ++y)
        for (FFUInt32 x = 0; x < kWidth; ++x) {
            // The disc is centred at (cx, 90).
            const float d = std::hypot(float(x) - cx, float(y) - 90.0f);
            // Alpha ramps linearly over 6 pixels: it is fully opaque up to 44 pixels from the
            // centre and transparent from 50. At a distance of 47, alpha is 0.5.
            float a = std::clamp((50.0f - d) / 6.0f, 0.0f, 1.0f);
            // Only the soft ring is jittered, so the opaque core and the transparent outside stay
            // identical from frame to frame.
            if (a > 0.0f && a < 1.0f) a = std::clamp(a + jitter, 0.0f, 1.0f);
            uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
            px[0] = uint8_t(std::lround(220 * a));
            px[1] = uint8_t(std::lround(140 * a));
            px[2] = uint8_t(std::lround(60 * a));
            px[3] = uint8_t(std::lround(255 * a));
        }
    return p;
}

// Renders the same jittering disc twice, with and without edge smoothing, and compares the summed
// alpha change between frames.
TEST_F(EmberlagLook, EdgeSmoothingCalmsAFlickeringMatte) {
    Set("Mosh", "0");
    Set("Warmth", "0");
    Set("Scope", "Person");
    auto flicker = [&](const char* edgeSmooth) {
        Set("Edge_Smooth", edgeSmooth);
        double total = 0.0;
        std::vector<uint8_t> previous;
        // Twelve frames whose edge jitter alternates between +0.05 and -0.05.
        for (int frame = 0; frame < 12; ++frame) {
            const auto out = Frame(Disc(160.0f, frame % 2 == 0 ? 0.05f : -0.05f), 1.0 + frame / 60.0);
            // From frame 4 on, so the first four frames let the smoothing settle; eight
            // frame-to-frame changes are summed.
            if (frame >= 4)
                for (size_t i = 3; i < out.size(); i += 4) total += std::abs(int(out[i]) - int(previous[i]));
            previous = out;
        }
        return total;
    };
    const double raw = flicker("0");
    const double smoothed = flicker("0.8");
    EXPECT_GT(raw, 0.0);
    // Smoothing must cut the flicker by more than half.
    EXPECT_LT(smoothed, raw * 0.5) << "edge alpha changes per frame, summed";
}

// Two fresh histories that end on the same picture: a disc moving right, then a disc at rest at
// the same spot.
TEST_F(EmberlagLook, MoshedBlocksFollowTheBodysMovement) {
    // The same last picture, once after a move and once at rest: only the
    // body velocity can tell the two apart.
    Set("Mosh", "1");
    Set("Rate", "0");
    Set("Warmth", "0");
    std::vector<uint8_t> moved, rest;
    // The disc moves 8 pixels a frame, from x = 100 to x = 100 + 8 * 9 = 172, where the resting
    // disc stands.
    for (int frame = 0; frame < 10; ++frame) moved = Frame(Disc(100.0f + 8.0f * float(frame), 0.0f), 1.0 + frame / 60.0);
    // A new instance drops every frame the moving run left behind, so the resting run starts from
    // nothing.
    library->CallValue(FF_DEINSTANTIATE_GL, 0, instance);
    const FFGLViewportStruct viewport = surface.Viewport();
    instance = library->CallPointer(FF_INSTANTIATE_GL, &viewport).PointerValue;
    // The new instance starts with default parameters, so the settings are applied again.
    Set("Mosh", "1");
    Set("Rate", "0");
    Set("Warmth", "0");
    for (int frame = 0; frame < 10; ++frame) rest = Frame(Disc(172.0f, 0.0f), 1.0 + frame / 60.0);
    size_t differing = 0;
    // Counts the pixels whose red differs by more than 8 between the two runs.
    for (size_t i = 0; i < moved.size(); i += 4) differing += std::abs(int(moved[i]) - int(rest[i])) > 8;
    // More than 200 such pixels means the blocks were displaced along the movement rather than
    // placed the same way.
    EXPECT_GT(differing, size_t(200)) << "pixels whose moshed block was shifted by the movement";
}

}  // namespace
