// How one still piece is lit and coloured, read at its centre: each
// fixture isolates one term of the lighting, and each shape's colour is
// worked out by hand from its formula. The atlas colour A and the key light
// direction Lk = (-0.4472, 0.6202, 0.6202) are the inputs throughout. Built
// like the update tests (-ffp-contract=off): the soft dot's shade is a hash.
#include <cmath>
#include <functional>
#include <vector>

#include "DebrisRig.h"

namespace {

using fxtest::DebrisRig;
using fxtest::Piece;
using fxtest::Texel;

class DebrisLighting : public fxtest::GLTest {};

using Colour = std::array<double, 3>;
// The pictures the pieces carry: opaque, in whole steps of 1/255.
const Colour kA = {102.0 / 255.0, 153.0 / 255.0, 51.0 / 255.0};
// A flat piece (normal (0, 0, 1)) gets diffuse |Lk.z|.
constexpr double kFlat = 0.34 + 0.8 * 0.6202;
// Natural variety at phase 0.
constexpr double kVariety0 = 0.72;

Colour Scale(const Colour& c, double s) { return {c[0] * s, c[1] * s, c[2] * s}; }
Colour Add(const Colour& c, const Colour& d) { return {c[0] + d[0], c[1] + d[1], c[2] + d[2]}; }

// Transparent effect output: no bounce light from the surroundings or the floor.
Texel Clear(float, float) { return Texel{0.0f, 0.0f, 0.0f, 0.0f}; }

struct Fixture {
    const char* what;
    int row;
    Piece piece;  // size, depth, angle, tilt and phase; placed at the probe
    std::function<Texel(float, float)> effect;
    Colour rgb;   // premultiplied output at the centre
    double alpha;
};

// The output pixel at the frame's middle and its centre in texture coordinates.
constexpr GLuint kW = 320, kH = 180;
constexpr float kU = (160.0f + 0.5f) / float(kW), kV = (90.0f + 0.5f) / float(kH);

Piece At(float size = 0.1f) {
    Piece p;
    p.x = kU, p.y = kV, p.size = size, p.lifeScale = 1.0f;
    return p;
}

TEST_F(DebrisLighting, EachTermAndEachShapeAtThePiecesCentre) {
    // A piece index that is not blinked out in the first 1/15 s slot.
    int index = 0;
    while (fxtest::Hash(float(index), 0.0f) < 0.3f) ++index;

    std::vector<Fixture> fixtures;
    fixtures.push_back({"flat piece: ambient and key light", 0, At(), Clear, Scale(kA, kFlat * kVariety0), 1.0});
    {
        // Normal along Lk: diffuse |Lk| (Lk is not of unit length).
        const double lk = std::sqrt(0.4472 * 0.4472 + 2.0 * 0.6202 * 0.6202);
        const double nz = 0.6202 / lk, st = std::sqrt(1.0 - nz * nz);
        Piece p = At();
        p.tilt = float(std::acos(nz));
        p.angle = float(std::atan2(0.6202 / lk / st, -0.4472 / lk / st));
        fixtures.push_back({"normal facing the key light", 0, p, Clear, Scale(kA, (0.34 + 0.8 * lk) * kVariety0), 1.0});
    }
    {
        Piece p = At();
        p.tilt = 3.14159f;
        fixtures.push_back({"back face", 0, p, Clear, Scale(kA, kFlat * 0.62 * kVariety0), 1.0});
    }
    {
        // Opaque grey G around the piece, seen through a hole at its centre;
        // black floor, so that only the room's light adds: env x A x 0.45.
        const float g = 153.0f / 255.0f;
        const auto room = [g](float u, float v) {
            const float dx = (u - kU) * float(kW) / float(kH), dy = v - kV;
            if (dx * dx + dy * dy < 0.03f * 0.03f) return Texel{0.0f, 0.0f, 0.0f, 0.0f};
            if (v < 0.1f) return Texel{0.0f, 0.0f, 0.0f, 1.0f};
            return Texel{g, g, g, 1.0f};
        };
        fixtures.push_back({"environment", 0, At(), room, Scale(Add(Scale(kA, kFlat), Scale(kA, g * 0.45)), kVariety0), 1.0});
    }
    {
        Piece p = At();
        p.phase = 0.3f;  // fract(0.3 x 3.17) = 0.951
        fixtures.push_back({"variety", 0, p, Clear, Scale(kA, kFlat * (0.72 + 0.56 * 0.951)), 1.0});
    }
    for (const float depth : {1.0f, 3.0f}) {
        // Far pieces: dimmer by 0.18 per unit of depth (at most 0.45) and
        // out of focus (coverage 1 - 0.35 x min(0.35 depth, 0.6)).
        Piece p = At();
        p.depth = depth;
        const double fog = 1.0 - std::fmin(0.18 * depth, 0.45), m = 1.0 - 0.35 * std::fmin(0.35 * depth, 0.6);
        fixtures.push_back({depth < 2.0f ? "fog at depth 1" : "fog at depth 3", 0, p, Clear,
                            Scale(kA, kFlat * kVariety0 * fog * m), m});
    }
    // Each shape's colour at its centre.
    fixtures.push_back({"polygon", 1, At(), Clear, Scale(kA, kFlat * kVariety0), 1.0});
    fixtures.push_back({"leaf: the midrib's green", 2, At(), Clear,
                        Scale(Add(kA, {0.12, 0.14, 0.05}), kFlat * kVariety0), 1.0});
    fixtures.push_back({"drop: the body brightened, 0.85 opaque", 3, At(), Clear,
                        Scale(Add(Scale(kA, 1.05), {0.08, 0.08, 0.08}), kVariety0), 0.85});
    {
        // Cloud: three lobes at distances 0.45 and 0.4, half of it glow.
        const double m = (1.0 + 0.7 * std::exp(-3.0 * 0.45 * 0.45) + 0.6 * std::exp(-3.5 * 0.4 * 0.4)) * 0.32;
        const Colour c = Scale(kA, kVariety0);
        const double glowA = c[1] * 0.5 * m;  // the brightest channel's glow
        fixtures.push_back({"cloud", 5, At(), Clear, Scale(c, 0.5 * m * (2.0 - 0.5 * m)), 0.5 * m + glowA * (1.0 - 0.5 * m)});
    }
    {
        // Light: all glow; twinkle 0.55 at time 0, core 1 + rays 1, halo 0.18.
        const Colour c = Scale(Add(Scale(kA, 0.65), {0.35, 0.35, 0.35}), 1.6 * kVariety0 * ((1.0 + 1.0) * 0.55 + 0.18));
        fixtures.push_back({"point of light", 6, At(), Clear, {c[0], std::fmin(c[1], 1.0), c[2]}, 1.0});
    }
    {
        // Spark: the hot head, a twinkle of 0.3 at phase 0 (0.91), all glow.
        const Colour c = Scale(Add(Scale(kA, 0.6), {0.4, 0.38, 0.32}), 1.8 * kVariety0 * 0.91);
        fixtures.push_back({"spark", 7, At(), Clear, c, c[1]});
    }
    fixtures.push_back({"soft dot: a shade per piece", 8, At(), Clear,
                        Scale(kA, (0.8 + 0.4 * fxtest::Hash(float(index), 3.0f)) * kFlat * kVariety0), 1.0});
    fixtures.push_back({"square pixel", 9, At(), Clear, Scale(kA, kFlat * kVariety0), 1.0});

    DebrisRig rig(kW, kH);
    ASSERT_TRUE(rig.Ready());
    rig.in.amount = 0.0f;
    const float aspect = rig.layer.Aspect();
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        rig.in.materialRow = f.row;
        rig.SetEffect(f.effect);
        rig.Seed({{index, f.piece}});
        rig.SetAtlas([](float, float) { return Texel{float(kA[0]), float(kA[1]), float(kA[2]), 1.0f}; });
        const std::vector<float> out = rig.Composite(DebrisLayer::CompositeForm::Binned);
        float u = kU, v = kV;
        if (kDebrisMaterials[f.row].mQuant > 0.5f) {
            // The square sits at the middle of its grid cell.
            const float q = f.piece.size;
            u = (std::floor(kU * aspect / q) + 0.5f) * q / aspect;
            v = (std::floor(kV / q) + 0.5f) * q;
        }
        const Texel o = DebrisRig::At(out, rig.w, rig.h, u, v);
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(o[c], f.rgb[c], 1.5 / 255.0) << "channel " << c;
        EXPECT_NEAR(o[3], f.alpha, 1.5 / 255.0) << "alpha";
    }
}

}  // namespace
