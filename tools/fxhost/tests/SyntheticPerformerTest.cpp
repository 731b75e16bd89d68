// The synthetic performer is what mask, motion and debris analysis see in
// every demo and test: it must be a matte over transparency, and it must move.
#include "SyntheticPerformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace fxhost {
namespace {

struct Size {
    FFUInt32 width, height;
};

// Counts pixels by alpha class (transparent 0, opaque 255, soft in between) and by hue among
// opaque pixels; `invalid` counts pixels that break premultiplication.
struct Coverage {
    size_t transparent = 0, opaque = 0, soft = 0, warm = 0, cool = 0, invalid = 0;
    double centroidX = 0.0;
};

// Expects tightly packed RGBA, four bytes a pixel, rows of `width` pixels.
Coverage Measure(const std::vector<uint8_t>& rgba, FFUInt32 width) {
    Coverage c;
    double weight = 0.0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2], a = rgba[i + 3];
        // In premultiplied colour no channel can exceed alpha.
        if (r > a || g > a || b > a) ++c.invalid;  // not premultiplied
        if (a == 0) ++c.transparent;
        else if (a == 255) ++c.opaque;
        else ++c.soft;
        // Warm and cool need a margin of more than 80 between red and blue, and count only fully
        // opaque pixels.
        if (a == 255 && r > b + 80) ++c.warm;
        if (a == 255 && b > r + 80) ++c.cool;
        // The column is (i/4) % width; for example, byte 1300 is pixel 325, which is column 5 at
        // width 320. Weighting by alpha keeps transparent pixels out of the centroid.
        c.centroidX += double((i / 4) % width) * a;
        weight += a;
    }
    // A fully transparent frame leaves centroidX at 0 instead of dividing by zero.
    if (weight > 0) c.centroidX /= weight;
    return c;
}

class PerformerAtSize : public ::testing::TestWithParam<Size> {};

// The thresholds scale with the picture. At 160x90 (14400 pixels), more than 7200 must be
// transparent, more than 480 opaque, and more than 72 each warm and cool.
TEST_P(PerformerAtSize, IsAColourfulSoftEdgedMatteOverTransparency) {
    const Size size = GetParam();
    for (int frame : {0, 17, 45}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        std::vector<uint8_t> rgba;
        RenderPerformer(frame, 30.0, size.width, size.height, &rgba);
        ASSERT_EQ(rgba.size(), size_t(size.width) * size.height * 4);
        const size_t total = size_t(size.width) * size.height;
        const Coverage c = Measure(rgba, size.width);
        EXPECT_EQ(c.invalid, 0u);
        EXPECT_GT(c.transparent, total / 2) << "background must be fully transparent";
        EXPECT_GT(c.opaque, total / 30) << "body must be opaque";
        EXPECT_GT(c.soft, 0u) << "edges must be soft";
        EXPECT_LT(c.soft, c.opaque / 2) << "only the edges are soft";
        EXPECT_GT(c.warm, total / 200);
        EXPECT_GT(c.cool, total / 200);
        // The indices are the top-left pixel, the end of the first row, the start of the last row
        // and the last pixel.
        for (size_t corner : {size_t(0), size_t(size.width - 1), total - size.width, total - 1})
            EXPECT_EQ(rgba[corner * 4 + 3], 0) << "corner " << corner;
    }
}

// The name generator turns each Size into a test name such as 320x180.
INSTANTIATE_TEST_SUITE_P(Sizes, PerformerAtSize,
                         ::testing::Values(Size{160, 90}, Size{320, 180}, Size{240, 240}, Size{320, 240}),
                         [](const ::testing::TestParamInfo<Size>& size) {
                             return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

// Rendering frame 5 in between checks that the output depends only on the arguments and not on a
// previous call.
TEST(Performer, SameFrameGivesSameBytesWhateverRenderedBefore) {
    std::vector<uint8_t> first, other, again;
    RenderPerformer(23, 30.0, 200, 120, &first);
    RenderPerformer(5, 30.0, 200, 120, &other);
    RenderPerformer(23, 30.0, 200, 120, &again);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

TEST(Performer, MovesBetweenFramesAndTravelsAcrossThePicture) {
    constexpr FFUInt32 kWidth = 320, kHeight = 180;
    std::vector<uint8_t> previous, current;
    RenderPerformer(0, 30.0, kWidth, kHeight, &previous);
    // The extremes start inverted so the first centroid sets both. Over 90 frames at 30 fps the
    // centroid must span more than 48 columns (15% of 320).
    double minX = 1e9, maxX = -1e9;
    for (int frame = 1; frame <= 90; ++frame) {
        RenderPerformer(frame, 30.0, kWidth, kHeight, &current);
        size_t changed = 0;
        // Starting at byte 3 and stepping by 4 reads only alpha. Only changes of more than 64
        // count, so faint edge shimmer does not pass as motion.
        for (size_t i = 3; i < current.size(); i += 4)
            if (std::abs(int(current[i]) - int(previous[i])) > 64) ++changed;
        // At 320x180 that is more than 144 pixels per frame.
        EXPECT_GT(changed, size_t(kWidth) * kHeight / 400) << "frame " << frame << " barely differs from the last";
        const double x = Measure(current, kWidth).centroidX;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        // The swap makes this frame the previous one without copying.
        previous.swap(current);
    }
    // The whole body sways, not just the limbs.
    EXPECT_GT(maxX - minX, kWidth * 0.15);
}

}  // namespace
}  // namespace fxhost
