// The debris atlas and composite read back: the picture a piece carries,
// front and behind, floor shadows, blinking, glow, every shape, and the
// binned composite against the straightforward one.
#include <cmath>
#include <cstdio>
#include <vector>

#include "DebrisRig.h"

namespace {

using fxtest::DebrisRig;
using fxtest::Piece;
using fxtest::Texel;

class DebrisComposite : public fxtest::GLTest {};

// Pieces scattered over the frame, on tile edges and corners, large and
// fast ones, some near the floor, some in front of and behind the body.
std::vector<std::pair<int, Piece>> Scatter(GLuint w, GLuint h) {
    std::vector<std::pair<int, Piece>> pieces;
    for (int i = 0; i < 96; ++i) {
        Piece p;
        const float a = fxtest::Hash(float(i), 1.5f), b = fxtest::Hash(2.5f, float(i));
        p.x = a;
        p.y = b * 1.1f - 0.05f;
        if (i % 6 == 0) {  // on a tile corner
            p.x = float(16 * (1 + i % 7)) / float(w);
            p.y = float(16 * (1 + i % 4)) / float(h);
        }
        if (i % 5 == 0) p.y = 0.035f + 0.02f * a;  // at the floor
        p.vx = (fxtest::Hash(float(i), 7.0f) - 0.5f) * (i % 9 == 0 ? 6.0f : 1.0f);
        p.vy = (fxtest::Hash(9.0f, float(i)) - 0.5f) * 1.0f;
        p.life = 0.05f + 0.95f * fxtest::Hash(float(i), 11.0f);
        p.angle = a * 6.0f;
        p.size = i % 13 == 0 ? 0.12f : 0.01f + 0.03f * b;
        p.phase = a * 97.0f;
        p.depth = (b - 0.3f) * 1.5f;
        p.tilt = b * 4.0f;
        pieces.push_back({i, p});
    }
    return pieces;
}

TEST_F(DebrisComposite, BinnedMatchesTheStraightforwardFormForEveryMaterial) {
    DebrisRig rig(208, 120);  // not a whole number of tiles
    ASSERT_TRUE(rig.Ready());
    rig.SetEffect([](float u, float v) {
        const float a = (u > 0.35f && u < 0.65f && v > 0.2f) ? 1.0f : 0.25f * u;
        return Texel{u * a, v * a, 0.5f * a, a};
    });
    // Opaque, coloured pictures with a transparent rim in every tile.
    const auto atlas = [](float u, float v) {
        const float tu = u * 12.0f - std::floor(u * 12.0f), tv = v * 8.0f - std::floor(v * 8.0f);
        const float a = (tu > 0.1f && tu < 0.9f && tv > 0.1f && tv < 0.9f) ? 1.0f : 0.0f;
        return Texel{tu * a, tv * a, (1.0f - tu) * a, a};
    };
    for (int row = 0; row < kDebrisMaterialCount; ++row) {
        rig.in.materialRow = row;
        rig.in.amount = 0.0f;  // no births: the scattered pieces alone
        rig.Seed({});
        rig.Step(1.0f / 30.0f);
        const std::vector<float> effectOnly = rig.Composite(DebrisLayer::CompositeForm::Direct);
        rig.Seed(Scatter(rig.w, rig.h));
        rig.SetAtlas(atlas);
        rig.Step(1.0f / 30.0f);
        const std::vector<float> binned = rig.Composite(DebrisLayer::CompositeForm::Binned);
        const std::vector<float> direct = rig.Composite(DebrisLayer::CompositeForm::Direct);
        float worst = 0.0f;
        int drawn = 0;
        for (size_t k = 0; k < binned.size(); ++k) worst = std::fmax(worst, std::fabs(binned[k] - direct[k]));
        for (size_t k = 3; k < direct.size(); k += 4) drawn += std::fabs(direct[k] - effectOnly[k]) > 0.02f;
        EXPECT_LE(worst, 1.0f / 255.0f + 1e-6f) << kDebrisMaterialNames[row];
        EXPECT_GT(drawn, 300) << kDebrisMaterialNames[row] << ": the pieces show";
    }
}

}  // namespace
