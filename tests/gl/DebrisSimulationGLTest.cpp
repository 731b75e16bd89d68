// The debris simulation read back after known steps: spawning and its
// rejections, the exact drag solution, contacts with the body, floor and
// frame sides, and the layer's life inside the engine's frame.
#include <cmath>
#include <functional>
#include <vector>

#include "DebrisRig.h"
#include "EngineHarness.h"

namespace {

using fxtest::DebrisRig;
using fxtest::Piece;
using fxtest::Texel;

constexpr int kFragment = 0, kSolid = 1, kLeafPaper = 2, kWater = 3, kGasFire = 5, kLight = 6, kSandDust = 8;

class DebrisSimulation : public fxtest::GLTest {};

Texel Uniform(float r, float g, float b) { return Texel{r, g, b, 0.0f}; }

// Effect output that no piece can be born from.
void NoBirths(DebrisRig& rig) {
    rig.SetEffect([](float, float) { return Texel{0.0f, 0.0f, 0.0f, 0.0f}; });
}

// The whole state of one piece.
struct Result {
    Texel s0, s1, s2, s3;
};
// Seed kills every other piece and writes p at index, then the rig steps `steps` times. Births can
// still add pieces unless the test calls NoBirths first. Each State call reads back one whole
// stage: s0 holds x, y, vx, vy; s1 life, gravity, angle, spin; s2 size, phase, spawned, life
// scale; s3 depth, depth velocity, tilt, tilt speed.
Result PieceAfter(DebrisRig& rig, const Piece& p, int steps, float dt, int index = 0) {
    rig.Seed({{index, p}});
    for (int k = 0; k < steps; ++k) rig.Step(dt);
    return {rig.State(0)[size_t(index)], rig.State(1)[size_t(index)], rig.State(2)[size_t(index)],
            rig.State(3)[size_t(index)]};
}

TEST_F(DebrisSimulation, FreshStateIsDeadAndSpawnsAtMostNinetyFivePercent) {
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    // Stage 1 channel 0 is life. A freshly prepared layer must hold no live piece before any step.
    for (const Texel& t : rig.State(1)) EXPECT_EQ(t[0], 0.0f);
    // Sand Dust with full amount: 0.6 x 3 is above the 0.95 cap.
    rig.in.materialRow = kSandDust;
    rig.Step();
    const auto s1 = rig.State(1), s2 = rig.State(2);
    // Read after the step, this frame number gives the seed the test uses to predict that step's
    // spawn hash for each piece.
    const float seed = fxtest::Seed(rig.layer.Frame());
    int born = 0, mismatches = 0;
    for (int i = 0; i < 96; ++i) {
        // The spawn chance is min(0.6 x amount x mSpawn, 0.95). With amount 1 and Sand Dust, 1.8
        // is capped, so piece i spawns exactly when Hash(i, seed) < 0.95.
        const bool expected = fxtest::Hash(float(i), seed) < 0.95f;
        const bool alive = s1[size_t(i)][0] > 0.0f;
        born += alive;
        mismatches += expected != alive;
        if (alive) {
            // A birth sets the spawned flag (s2[2]) to exactly 1. It sets the life scale (s2[3])
            // to 0.6 + 0.8 x a fraction, which lies in [0.6, 1.4].
            EXPECT_EQ(s2[size_t(i)][2], 1.0f) << "spawned flag of " << i;
            EXPECT_GE(s2[size_t(i)][3], 0.6f);
            EXPECT_LE(s2[size_t(i)][3], 1.4f);
        } else {
            EXPECT_EQ(s2[size_t(i)][3], 1.0f) << "a dead piece's life scale reads 1";
        }
    }
    // One disagreement is allowed, since a hash landing next to 0.95 can round to the other side
    // on the GPU.
    EXPECT_LE(mismatches, 1);
    // About 95 % of 96 is roughly 91. Both bounds are kept loose around that.
    EXPECT_GT(born, 80);
    EXPECT_LT(born, 96);
}



// Each case gets a new rig with the constructor's fields: inside the body, on its edge, with a
// fast body (phys r 0.6) and an opaque effect. Births are therefore plentiful.
TEST_F(DebrisSimulation, BirthValuesFollowTheMaterial) {
    struct Case {
        int row;
        float gravityMin, gravityMax;
    };
    // Materials with mG in [0, 0.5) get 0.02 + 0.12 x hash. The others get mG x (0.8 to 1.2), so
    // for Gas Fire's negative mG the bounds are written lower first.
    const Case cases[] = {
        {kFragment, 0.02f, 0.14f},            // light material: small gravity whatever mG is
        {kLight, 0.02f, 0.14f},
        {kGasFire, -0.9f * 1.2f, -0.9f * 0.8f},  // rises
        {kSolid, 4.9f * 0.8f, 4.9f * 1.2f},
    };
    for (const Case& c : cases) {
        const DebrisMaterial& m = kDebrisMaterials[c.row];
        DebrisRig rig;
        ASSERT_TRUE(rig.Ready());
        rig.in.materialRow = c.row;
        rig.Step();
        int born = 0;
        const auto s0 = rig.State(0), s1 = rig.State(1), s2 = rig.State(2), s3 = rig.State(3);
        for (size_t i = 0; i < 96; ++i) {
            if (s1[i][0] <= 0.0f) continue;
            ++born;
            EXPECT_EQ(s1[i][0], 1.0f);
            // The relative and absolute slack lets values at either end of the range pass despite
            // float rounding.
            EXPECT_GE(s1[i][1], c.gravityMin * 1.0001f - 1e-6f) << kDebrisMaterialNames[c.row];
            EXPECT_LE(s1[i][1], c.gravityMax * 1.0001f + 1e-6f) << kDebrisMaterialNames[c.row];
            // Size is clamped to [mSizeMin x 0.4, mSizeMax x 2] after its random spread.
            EXPECT_GE(s2[i][0], m.mSizeMin * 0.4f * 0.9999f);
            EXPECT_LE(s2[i][0], m.mSizeMax * 2.0f * 1.0001f);
            EXPECT_GE(s2[i][1], 0.0f);
            // Phase is a hash in [0, 1) times 97.
            EXPECT_LT(s2[i][1], 97.0f);
            EXPECT_TRUE(s0[i][0] >= 0.0f && s0[i][0] < 1.0f && s0[i][1] >= 0.0f && s0[i][1] < 1.0f);
            EXPECT_EQ(s3[i][0], 0.0f) << "born at the body's depth";
            EXPECT_EQ(s3[i][2], 0.0f);
        }
        EXPECT_GT(born, 20) << kDebrisMaterialNames[c.row];
    }
}

TEST_F(DebrisSimulation, SpawnRejections) {
    struct Case {
        const char* what;
        int row;
        float fxAlpha, maskB, motion, bodyVy;
        bool useMotion;
        float gradient;  // wide soft mask slope along y (> 0: the surface faces down)
        bool births;
    };
    const Case cases[] = {
        {"everything in favour", kFragment, 1.0f, 0.5f, 1.0f, 0.6f, true, 0.0f, true},
        {"effect output too transparent", kFragment, 0.58f, 0.5f, 1.0f, 0.6f, true, 0.0f, false},
        {"effect output just opaque enough", kFragment, 0.62f, 0.5f, 1.0f, 0.6f, true, 0.0f, true},
        {"off the silhouette", kFragment, 1.0f, 0.83f, 1.0f, 0.6f, true, 0.0f, false},
        {"near the silhouette", kFragment, 1.0f, 0.82f, 1.0f, 0.6f, true, 0.0f, true},
        {"no motion history", kFragment, 1.0f, 0.5f, 0.29f, 0.6f, true, 0.0f, false},
        {"motion not used", kFragment, 1.0f, 0.5f, 0.29f, 0.6f, false, 0.0f, true},
        {"body too slow", kFragment, 1.0f, 0.5f, 1.0f, 0.09f, true, 0.0f, false},   // 0.144 after the 1.6 scale
        {"body just fast enough", kFragment, 1.0f, 0.5f, 1.0f, 0.1f, true, 0.0f, true},  // 0.16
        {"slow downward surface, no drip material", kFragment, 1.0f, 0.5f, 1.0f, 0.0f, true, 0.4f, false},
        {"slow upward surface, drip material", kWater, 1.0f, 0.5f, 1.0f, 0.0f, true, -0.4f, false},
    };
    for (const Case& c : cases) {
        DebrisRig rig;
        ASSERT_TRUE(rig.Ready());
        // Mask b is the silhouette closeness: 0.82 still spawns and 0.83 does not. Gradient tilts
        // it along v to give a surface normal. Motion r is the motion history, and 0.29 blocks
        // births only while motion is enabled.
        rig.SetFields([&](float, float v) { return Uniform(1.0f, 0.5f, c.maskB + (v - 0.5f) * c.gradient); },
                      [&](float, float) { return Uniform(c.motion, 0.0f, 0.0f); },
                      [&](float, float) { return Uniform(0.0f, c.bodyVy, 0.0f); });
        // The effect is premultiplied, so the colour is scaled by alpha. Alpha 0.58 is too
        // transparent and 0.62 is opaque enough.
        rig.SetEffect([&](float, float) { return Texel{0.5f * c.fxAlpha, 0.5f * c.fxAlpha, 0.5f * c.fxAlpha, c.fxAlpha}; });
        rig.in.materialRow = c.row;
        rig.in.motionEnabled = c.useMotion;
        rig.Step();
        // This counts pieces whose life (s1[0]) is above 0.
        const int born = rig.LiveCount();
        // The birth cases only require more than 30 of 96, since the spawn chance depends on the
        // material.
        if (c.births)
            EXPECT_GT(born, 30) << c.what;
        else
            EXPECT_EQ(born, 0) << c.what;
    }
}

TEST_F(DebrisSimulation, DripsFallFromDownwardSurfacesOfAStillBody) {
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    // The mask rises with v, so the surface faces down. The phys field is zero, so the body is
    // still, and only the drip rule of Water can spawn.
    rig.SetFields([](float, float v) { return Uniform(1.0f, 0.5f, 0.5f + (v - 0.5f) * 0.4f); },
                  [](float, float) { return Uniform(1.0f, 0.0f, 0.0f); },
                  [](float, float) { return Uniform(0.0f, 0.0f, 0.0f); });
    rig.in.materialRow = kWater;
    rig.Step();
    const auto s0 = rig.State(0), s1 = rig.State(1), s3 = rig.State(3);
    int born = 0;
    for (size_t i = 0; i < 96; ++i) {
        if (s1[i][0] <= 0.0f) continue;
        ++born;
        // A drip starts with no sideways speed and a fixed downward speed of 0.05, with no hash
        // spread.
        EXPECT_EQ(s0[i][2], 0.0f);
        EXPECT_FLOAT_EQ(s0[i][3], -0.05f);
        EXPECT_EQ(s3[i][1], 0.0f) << "a drip does not fly in depth";
    }
    // Each piece drips with a further 25 % chance: far fewer than 95 %.
    EXPECT_GT(born, 5);
    EXPECT_LT(born, 45);
}

// The one-step and four-step results are compared with the same closed form. Both must match
// because the update uses exp(-dt/tau) rather than an Euler step.
TEST_F(DebrisSimulation, DragAndGravityFollowTheExactSolutionAtAnyFrameRate) {
    struct Case {
        int row;
        float gravity;
    };
    const Case cases[] = {{kSolid, 4.9f}, {kLeafPaper, 4.9f}, {kWater, -0.9f}};
    for (const Case& c : cases) {
        const DebrisMaterial& m = kDebrisMaterials[c.row];
        DebrisRig rig;
        ASSERT_TRUE(rig.Ready());
        NoBirths(rig);
        rig.in.materialRow = c.row;
        // With Collide at 0 neither the floor nor the body alters the path.
        rig.in.collide = 0.0f;
        Piece p;
        p.x = 0.5f, p.y = 0.7f, p.vx = 0.1f, p.vy = 0.3f, p.gravity = c.gravity;
        p.size = (m.mSizeMin + m.mSizeMax) * 0.5f;  // drag time constant = mTau
        p.lifeScale = 0.0f;                        // reads as 1
        const Result one = PieceAfter(rig, p, 1, 1.0f / 60.0f);
        const Result four = PieceAfter(rig, p, 4, 1.0f / 240.0f);
        // gv = -gravity x tau is the terminal velocity. For Water's gravity of -0.9 it is +0.9 x
        // tau, so the piece tends upwards.
        const double tau = m.mTau, dt = 1.0 / 60.0, k = std::exp(-dt / tau), gv = -c.gravity * tau;
        // Integrating v(t) = gv + (vy - gv) e^(-t/tau) over dt gives this position.
        const double y = p.y + gv * dt + (p.vy - gv) * tau * (1.0 - k);
        const double x = p.x + p.vx * tau * (1.0 - k);
        for (const Result& r : {one, four}) {
            EXPECT_NEAR(r.s0[0], x, 2e-5) << kDebrisMaterialNames[c.row];
            EXPECT_NEAR(r.s0[1], y, 2e-5) << kDebrisMaterialNames[c.row];
            EXPECT_NEAR(r.s0[2], p.vx * k, 2e-5);
            EXPECT_NEAR(r.s0[3], gv + (p.vy - gv) * k, 2e-4);
            // Life falls by dt/mLife per second of simulated time. For 1/240 s steps, four
            // decrements sum to the same as one of 1/60 s.
            EXPECT_NEAR(r.s1[0], 1.0 - dt / m.mLife, 1e-5);
        }
    }
}

TEST_F(DebrisSimulation, FloorWallsAndMargins) {
    struct Case {
        const char* what;
        int row;
        float collide, ground;
        float x, y, vx, vy, gravity;
        std::function<void(const Result&)> check;
    };
    // For size 0.02 the floor line is 0.03 + 0.01 = 0.04. A piece at 0.035 is below it, and one at
    // 0.0401 is just above it.
    const float fy = 0.03f + 0.02f * 0.5f;  // floor line of a piece of size 0.02
    const Case cases[] = {
        {"bounces off the floor", kSolid, 1, 1, 0.5f, 0.035f, 0, -1, 4.9f,
         [&](const Result& r) { EXPECT_FLOAT_EQ(r.s0[1], fy); EXPECT_GT(r.s0[3], 0.3f); }},
        {"settles on the floor", kSolid, 1, 1, 0.5f, 0.0401f, 0, 0, 4.9f,
         [&](const Result& r) { EXPECT_FLOAT_EQ(r.s0[1], fy); EXPECT_EQ(r.s0[3], 0.0f); }},
        {"no floor below Ground 0.5", kSolid, 1, 0.4f, 0.5f, 0.035f, 0, -1, 4.9f,
         [](const Result& r) { EXPECT_LT(r.s0[1], 0.035f); EXPECT_LT(r.s0[3], 0.0f); }},
        {"light pieces fall through the floor", kSolid, 1, 1, 0.5f, 0.035f, 0, -1, 0.05f,
         [](const Result& r) { EXPECT_LT(r.s0[1], 0.035f); }},
        {"Collide 0: no floor", kSolid, 0, 1, 0.5f, 0.035f, 0, -1, 4.9f,
         [](const Result& r) { EXPECT_LT(r.s0[1], 0.035f); }},
        {"Light never collides", kLight, 1, 1, 0.5f, 0.035f, 0, -1, 4.9f,
         [](const Result& r) { EXPECT_LT(r.s0[1], 0.035f); }},
        {"left wall", kSolid, 1, 1, 0.001f, 0.5f, -1, 0, 0,
         [](const Result& r) { EXPECT_EQ(r.s0[0], 0.0f); EXPECT_NEAR(r.s0[2], 0.45f, 0.01f); }},
        {"right wall", kSolid, 1, 1, 0.999f, 0.5f, 1, 0, 0,
         [](const Result& r) { EXPECT_EQ(r.s0[0], 1.0f); EXPECT_NEAR(r.s0[2], -0.45f, 0.01f); }},
        {"Collide 0: no walls", kSolid, 0, 1, 0.001f, 0.5f, -1, 0, 0,
         [](const Result& r) { EXPECT_LT(r.s0[0], 0.0f); EXPECT_GT(r.s1[0], 0.0f); }},
        {"no ceiling", kSolid, 1, 1, 0.5f, 1.3f, 0, 2, 0,
         [](const Result& r) { EXPECT_GT(r.s0[1], 1.3f); EXPECT_GT(r.s1[0], 0.0f); }},
        {"dies above 1.35", kSolid, 1, 1, 0.5f, 1.349f, 0, 3, 0, [](const Result& r) { EXPECT_EQ(r.s1[0], 0.0f); }},
        {"dies left of -0.2", kSolid, 0, 1, -0.199f, 0.5f, -1, 0, 0, [](const Result& r) { EXPECT_EQ(r.s1[0], 0.0f); }},
        {"dies right of 1.2", kSolid, 0, 1, 1.199f, 0.5f, 1, 0, 0, [](const Result& r) { EXPECT_EQ(r.s1[0], 0.0f); }},
        {"dies below -0.2", kSolid, 1, 0, 0.5f, -0.199f, 0, -1, 0, [](const Result& r) { EXPECT_EQ(r.s1[0], 0.0f); }},
    };
    // One rig serves every case, because PieceAfter reseeds all state before each step.
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    NoBirths(rig);
    // Mask 0 everywhere puts pieces outside the body, so only the floor, walls and bounds act.
    rig.SetFields([](float, float) { return Uniform(0.0f, 0.0f, 0.0f); },
                  [](float, float) { return Uniform(1.0f, 0.0f, 0.0f); },
                  [](float, float) { return Uniform(0.0f, 0.0f, 0.0f); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.in.materialRow = c.row;
        rig.in.collide = c.collide;
        rig.in.ground = c.ground;
        Piece p;
        // Gravity 0.05 tests light pieces. The check then only requires the piece to end below
        // 0.035.
        p.x = c.x, p.y = c.y, p.vx = c.vx, p.vy = c.vy, p.gravity = c.gravity, p.size = 0.02f;
        // The kill bounds tested are above 1.35, left of -0.2, right of 1.2 and below -0.2. Each
        // start lies just inside one bound and moves past it in one step.
        c.check(PieceAfter(rig, p, 1, 1.0f / 60.0f));
    }
}

TEST_F(DebrisSimulation, PiecesBounceOffTheMovingBody) {
    struct Case {
        const char* what;
        float life, depth, collide;
        bool bounces;
    };
    const Case cases[] = {
        {"moving into the body", 0.5f, 0.0f, 1.0f, true},
        {"younger than 0.08 s", 0.99f, 0.0f, 1.0f, false},
        {"away from the body's depth", 0.5f, 0.3f, 1.0f, false},
        {"Collide 0", 0.5f, 0.0f, 0.0f, false},
    };
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    NoBirths(rig);
    // Inside the body everywhere; the wide soft mask rises to the right, so
    // the surface faces left.
    rig.SetFields([](float u, float) { return Uniform(1.0f, 0.5f, 0.5f + (u - 0.5f) * 0.8f); },
                  [](float, float) { return Uniform(1.0f, 0.0f, 0.0f); },
                  [](float, float) { return Uniform(0.0f, 0.0f, 0.0f); });
    const DebrisMaterial& m = kDebrisMaterials[kSolid];
    rig.in.materialRow = kSolid;
    for (const Case& c : cases) {
        rig.in.collide = c.collide;
        Piece p;
        // The expectations use m.mTau directly as the drag time constant. They therefore treat
        // 0.021 as Solid's middle size.
        p.x = 0.5f, p.y = 0.5f, p.vx = 0.5f, p.life = c.life, p.depth = c.depth, p.size = 0.021f;
        const Result r = PieceAfter(rig, p, 1, 1.0f / 60.0f);
        // drift is where free flight leaves x after one 1/60 s step under drag alone.
        const double tau = m.mTau, k = std::exp(-(1.0 / 60.0) / tau);
        const double drift = 0.5 + 0.5 * tau * (1.0 - k);
        if (c.bounces) {
            // Restitution 0.45 of the inward speed, pushed out by 0.004 along the normal.
            EXPECT_NEAR(r.s0[2], -0.45 * 0.5 * k, 1e-4) << c.what;
            // The push-out of 0.004 is along the normal in aspect-corrected space. Dividing by the
            // aspect converts it to u.
            EXPECT_NEAR(r.s0[0], drift - 0.004 / rig.layer.Aspect(), 1e-5) << c.what;
        } else {
            // Without a contact, vx only decays by k. Life 0.99 is too young, depth 0.3 is off the
            // body's depth, and Collide 0 disables contacts.
            EXPECT_NEAR(r.s0[2], 0.5 * k, 1e-5) << c.what;
            EXPECT_NEAR(r.s0[0], drift, 1e-5) << c.what;
        }
    }
}

}  // namespace
