// Every value of a newborn piece and of one step of a flying piece, read
// back and compared with values predicted here. The hash decides positions
// and phases, and the fractional part of a product amplifies a one-ulp
// difference, so this file is built without contraction into fused
// multiply-adds (-ffp-contract=off), as the GPU computes the hash.
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "DebrisRig.h"

namespace {

using fxtest::DebrisRig;
using fxtest::Hash;
using fxtest::Piece;
using fxtest::Texel;

class DebrisPieceUpdate : public fxtest::GLTest {};

Texel Uniform(float r, float g, float b) { return Texel{r, g, b, 0.0f}; }

double Smoothstep(double e0, double e1, double x) {
    const double t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0), 1.0);
    return t * t * (3.0 - 2.0 * t);
}
double Clamp(double x, double lo, double hi) { return std::fmin(std::fmax(x, lo), hi); }
float Fract(float x) { return x - std::floor(x); }

// Predicted against read back: within 2e-5 plus 2e-5 of the value (the
// GPU's exp, sqrt and smoothstep against the C library's in double).
bool Close(float got, double expected) { return std::fabs(got - expected) <= 2e-5 + 2e-5 * std::fabs(expected); }
void ExpectClose(float got, double expected, const std::string& what) {
    EXPECT_NEAR(got, expected, 2e-5 + 2e-5 * std::fabs(expected)) << what;
}

const char* const kValueNames[16] = {"x",    "y",     "vx",    "vy",      "life",     "gravity",  "angle", "spin",
                                     "size", "phase", "spawned", "life scale", "depth", "depth velocity", "tilt",
                                     "tilt speed"};

// The sixteen values of every piece, stage by stage.
std::vector<std::vector<float>> Values(const DebrisRig& rig) {
    std::vector<std::vector<float>> pieces(96);
    for (int stage = 0; stage < 4; ++stage) {
        const std::vector<Texel> state = rig.State(stage);
        for (size_t i = 0; i < 96; ++i) pieces[i].insert(pieces[i].end(), state[i].begin(), state[i].end());
    }
    return pieces;
}

// Body velocity everywhere: (0.25, 0.375), 1.6 times that after the scale.
constexpr float kBodyU = 0.25f, kBodyV = 0.375f;

// Uniform fields and an opaque effect, so that the first candidate of
// every spawning piece is taken; the wide soft mask rises upwards (0.3 to
// 0.7, always near enough the silhouette), so the surface faces down.
void BirthEverywhere(DebrisRig& rig) {
    rig.SetFields([](float, float v) { return Uniform(1.0f, 0.5f, 0.5f + (v - 0.5f) * 0.4f); },
                  [](float, float) { return Uniform(1.0f, 0.0f, 0.0f); },
                  [](float, float) { return Uniform(kBodyU, kBodyV, 0.0f); });
    rig.SetEffect([](float, float) { return Texel{0.3f, 0.3f, 0.3f, 1.0f}; });
}

// Three of the hashes take a product with a constant, which the hash
// multiplies by another: a shader compiler may fold the two constants into
// one (GLSL arithmetic is not exact), rounding once instead of twice. Bit k
// of `folded` chooses the folded form for the k-th of them.
constexpr int kFoldings = 8;

// The newborn piece i of material m, as the spawn rules make it from the
// first candidate.
std::vector<double> Newborn(const DebrisMaterial& m, int i, float seed, float aspect, float inertia, int folded) {
    const float fi = float(i);
    const float cx = folded & 1 ? fxtest::HashOfProducts((fi * 1.37f + 0.0f) * 123.34f, seed * (1.1f * 456.21f))
                                : Hash(fi * 1.37f + 0.0f, seed * 1.1f);
    const float cy = Hash(0.0f * 2.11f + fi, seed * 1.7f + 3.0f);
    const double hx = Hash(fi, seed + 7.0f), hy = Hash(fi + 9.0f, seed);
    const double hz = folded & 2 ? fxtest::HashOfProducts(seed * 123.34f, fi * (3.0f * 456.21f)) : Hash(seed, fi * 3.0f);
    const double hw = folded & 4 ? fxtest::HashOfProducts(seed * (0.7f * 123.34f), (fi + 11.0f) * 456.21f)
                                 : Hash(seed * 0.7f, fi + 11.0f);
    const double bvx = kBodyU * 1.6, bvy = kBodyV * 1.6;
    const double strong = Smoothstep(0.15, 1.2, std::hypot(bvx * aspect, bvy));
    const double noutY = -1.0;  // the mask rises upwards
    const double inhX = bvx * m.mInherit * inertia, inhY = bvy * m.mInherit * inertia;
    const double pop = m.mPop * (0.6 + 0.8 * hz) * (0.5 + strong) * inertia;
    double vx = inhX + (hx - 0.5) * 0.14 / aspect * (0.5 + strong);
    double vy = inhY + noutY * pop + (hy - 0.5) * 0.14 * (0.5 + strong);
    const double depthVel = (hw - 0.5) * 2.0 * (m.mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
    const double gravity = m.mG >= 0.0f && m.mG < 0.5f ? 0.02 + 0.12 * hx : m.mG * (0.8 + 0.4 * hx);
    const double spin = (hy - 0.5) * 2.0 * m.mSpin * (0.5 + strong);
    const double tiltSpeed = (hz - 0.5) * 2.0 * (m.mSpin * 1.2 + 0.4) * (0.4 + strong);
    const double sMid = (double(m.mSizeMin) + m.mSizeMax) * 0.5;
    const double target = m.mSizeBy >= 0.0f ? m.mSizeMax : m.mSizeMin;
    double size = (sMid + (target - sMid) * strong * std::fabs(m.mSizeBy)) * (0.65 + 0.7 * hz);
    size = Clamp(size * std::exp((hw - 0.5) * 1.9), m.mSizeMin * 0.4, m.mSizeMax * 2.0);
    const double massK = Clamp(size / std::fmax(sMid, 1e-4), 0.4, 2.5);
    const double flung = 0.7 + 0.6 * Fract(float(hy) * 5.3f);
    vx = (vx - inhX) / std::sqrt(massK) + inhX * flung;
    vy = (vy - inhY) / std::sqrt(massK) + inhY * flung;
    const double lifeScale = 0.6 + 0.8 * Fract(float(hx) * 7.31f + float(hw));
    return {cx, cy, vx, vy, 1.0, gravity, 0.0, spin, size, hx * 97.0, 1.0, lifeScale, 0.0, depthVel, 0.0, tiltSpeed};
}

TEST_F(DebrisPieceUpdate, EveryValueOfANewbornPiece) {
    struct Case {
        int row;
        float inertia;
    };
    // Every material (light, heavy, rising; growing and shrinking with
    // violence; no spin), and inertia scaling every throw.
    const Case cases[] = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}, {5, 1.0f},
                          {6, 1.0f}, {7, 1.0f}, {8, 1.0f}, {9, 1.0f}, {0, 0.6f}, {7, 1.7f}};
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    BirthEverywhere(rig);
    for (const Case& c : cases) {
        const DebrisMaterial& m = kDebrisMaterials[c.row];
        SCOPED_TRACE(testing::Message() << kDebrisMaterialNames[c.row] << ", inertia " << c.inertia);
        rig.Seed({});
        rig.in.materialRow = c.row;
        rig.in.inertia = c.inertia;
        rig.in.amount = 1.0f;
        rig.Step();
        const float seed = fxtest::Seed(rig.layer.Frame());
        const float chance = std::fmin(1.0f * 0.6f * m.mSpawn, 0.95f);
        const std::vector<std::vector<float>> values = Values(rig);
        std::vector<int> newborn;
        for (int i = 0; i < 96; ++i) {
            const bool spawns = Hash(float(i), seed) < chance;
            ASSERT_EQ(values[size_t(i)][4] > 0.0f, spawns) << "piece " << i;
            // Next to the top and bottom the mask's slope is clamped away: no normal there.
            const float y = values[size_t(i)][1];
            if (spawns && y > 0.02f && y < 0.98f) newborn.push_back(i);
        }
        EXPECT_GT(newborn.size(), 25u);
        // The one way of rounding the program was compiled with: the one
        // that predicts the most pieces.
        int folded = 0, bestMatches = -1;
        for (int f = 0; f < kFoldings; ++f) {
            int matches = 0;
            for (int i : newborn) {
                const std::vector<double> expected = Newborn(m, i, seed, rig.layer.Aspect(), c.inertia, f);
                bool all = true;
                for (size_t k = 0; k < 16; ++k) all = all && Close(values[size_t(i)][k], expected[k]);
                matches += all;
            }
            if (matches > bestMatches) folded = f, bestMatches = matches;
        }
        for (int i : newborn) {
            const std::vector<double> expected = Newborn(m, i, seed, rig.layer.Aspect(), c.inertia, folded);
            for (size_t k = 0; k < 16; ++k)
                ExpectClose(values[size_t(i)][k], expected[k], "piece " + std::to_string(i) + " " + kValueNames[k]);
        }
    }
}

// One step of one piece: what is compared and its predicted value.
struct Expected {
    int value;  // 0..15 in the order of kValueNames
    double v;
};

TEST_F(DebrisPieceUpdate, OneStepOfAFlyingPiece) {
    const double dt = 1.0 / 60.0;
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    const double aspect = rig.layer.Aspect();
    const int index = 17;
    // A piece of middle size has the material's drag time constant.
    const auto middle = [](int row) {
        return (kDebrisMaterials[row].mSizeMin + kDebrisMaterials[row].mSizeMax) * 0.5f;
    };
    const auto drag = [&](int row, float size) {
        const DebrisMaterial& m = kDebrisMaterials[row];
        return double(m.mTau) * Clamp(size / std::fmax((m.mSizeMin + m.mSizeMax) * 0.5, 1e-4), 0.35, 2.8);
    };
    const double spinDecay = std::exp(-dt / 1.5), tiltDecay = std::exp(-dt / 2.0);
    struct Case {
        const char* what;
        int row;
        bool inBody;  // inside the body, its surface facing left; else outside it
        Piece piece;
        // From the frame's seed (for the turbulence).
        std::function<std::vector<Expected>(float seed)> expected;
    };
    std::vector<Case> cases;
    {
        // Free flight in depth: spin and tilt decay, the depth velocity takes the drag.
        Piece p;
        p.x = 0.4f, p.y = 0.6f, p.size = middle(0), p.angle = 0.1f, p.spin = 3.0f, p.tilt = 0.2f, p.tiltSpeed = 2.0f;
        p.depth = 0.5f, p.depthVel = 0.6f;
        const double k = std::exp(-dt / drag(0, p.size));
        cases.push_back({"spin, tilt and depth", 0, false, p, [=](float) -> std::vector<Expected> { return
                         {{6, 0.1 + 3.0 * dt}, {7, 3.0 * spinDecay}, {14, 0.2 + 2.0 * dt}, {15, 2.0 * tiltDecay},
                          {13, 0.6 * k}, {12, 0.5 + 0.6 * k * dt}}; }});
    }
    for (const auto& held : {std::tuple{-1.09f, -3.0f, -1.1}, std::tuple{2.99f, 3.0f, 3.0}}) {
        Piece p;
        p.size = middle(0), p.depth = std::get<0>(held), p.depthVel = std::get<1>(held);
        const double k = std::exp(-dt / drag(0, p.size)), depthVel = p.depthVel, bound = std::get<2>(held);
        cases.push_back({bound < 0.0 ? "depth held at -1.1" : "depth held at 3.0", 0, false, p,
                         [=](float) -> std::vector<Expected> { return {{12, bound}, {13, depthVel * k}}; }});
    }
    {
        // "Gas Fire" drifts: the kick changes the velocity now, the position from the next step.
        Piece p;
        p.x = 0.3f, p.y = 0.5f, p.size = middle(5);
        const double kick = 0.25 * std::sqrt(dt) * 4.0;
        cases.push_back({"turbulence", 5, false, p, [=](float seed) -> std::vector<Expected> {
                             return {{0, 0.3f}, {1, 0.5f}, {2, (Hash(float(index), seed) - 0.5) * kick / aspect},
                                     {3, (Hash(seed, float(index) + 5.0f) - 0.5) * kick}};
                         }});
    }
    {
        // "Solid" moving right and up into a surface that faces left: the
        // normal part bounces back with 0.45 of its speed, the grazing part
        // loses 0.3 of it and makes the piece tumble.
        Piece p;
        p.x = 0.5f, p.y = 0.5f, p.vx = 0.5f, p.vy = 0.3f, p.life = 0.5f, p.size = middle(1);
        p.spin = 1.0f, p.tiltSpeed = 0.5f;
        const double tau = drag(1, p.size), k = std::exp(-dt / tau);
        const double vn = 0.5 * k * aspect, vt = 0.3 * k;  // into the body, along it
        const double spin = 1.0 + vt * 40.0 * 0.3, tiltSpeed = 0.5 + vn * 6.0 * 0.3;
        cases.push_back({"collision kicks", 1, true, p, [=](float) -> std::vector<Expected> { return
                         {{0, 0.5 + 0.5 * tau * (1.0 - k) - 0.004 / aspect}, {1, 0.5 + 0.3 * tau * (1.0 - k)},
                          {2, -0.45 * vn / aspect}, {3, vt * 0.7}, {6, spin * dt}, {7, spin * spinDecay},
                          {14, tiltSpeed * dt}, {15, tiltSpeed * tiltDecay}}; }});
    }
    {
        // "Solid" landing: bounce, friction of the impact and sliding, spin
        // x 0.4, tilt speed x 0.3, and the tilt flattens a quarter towards 0.
        Piece p;
        p.x = 0.5f, p.y = 0.035f, p.vx = 0.5f, p.vy = -1.0f, p.gravity = 4.9f, p.size = 0.02f;
        p.spin = 2.0f, p.tilt = 0.5f, p.tiltSpeed = 1.5f;
        const double tau = drag(1, p.size), k = std::exp(-dt / tau), gv = -4.9 * tau;
        const double vy = gv + (-1.0 - gv) * k;
        const double tilt = 0.5 + (0.0 - 0.5) * 0.25;
        cases.push_back({"floor bounce", 1, false, p, [=](float) -> std::vector<Expected> { return
                         {{1, 0.03 + 0.02 * 0.5}, {3, -vy * 0.45}, {2, 0.5 * k * (1.0 - 0.3 * 0.7) * std::exp(-dt * 6.0 * 0.3)},
                          {6, 2.0 * 0.4 * dt}, {7, 2.0 * 0.4 * spinDecay}, {14, tilt + 1.5 * 0.3 * dt},
                          {15, 1.5 * 0.3 * tiltDecay}}; }});
    }
    {
        // Rising through the floor line: held on it and flattened towards
        // the nearer face (pi), sliding friction only, no bounce factors.
        Piece p;
        p.x = 0.5f, p.y = 0.02f, p.vx = 0.5f, p.vy = 0.5f, p.gravity = 4.9f, p.size = 0.02f;
        p.spin = 2.0f, p.tilt = 2.8f, p.tiltSpeed = 1.5f;
        const double tau = drag(1, p.size), k = std::exp(-dt / tau), gv = -4.9 * tau;
        const double tilt = 2.8 + (3.14159 - 2.8) * 0.25;
        cases.push_back({"lying down flat", 1, false, p, [=](float) -> std::vector<Expected> { return
                         {{1, 0.03 + 0.02 * 0.5}, {3, gv + (0.5 - gv) * k}, {2, 0.5 * k * std::exp(-dt * 6.0 * 0.3)},
                          {7, 2.0 * spinDecay}, {14, tilt + 1.5 * dt}, {15, 1.5 * tiltDecay}}; }});
    }

    rig.SetEffect([](float, float) { return Texel{0.0f, 0.0f, 0.0f, 0.0f}; });  // no births
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float b = c.inBody ? 1.0f : 0.0f;
        rig.SetFields([&](float u, float) { return Uniform(b, 0.5f, c.inBody ? 0.5f + (u - 0.5f) * 0.8f : 0.0f); },
                      [](float, float) { return Uniform(1.0f, 0.0f, 0.0f); },
                      [](float, float) { return Uniform(0.0f, 0.0f, 0.0f); });
        rig.in.materialRow = c.row;
        rig.Seed({{index, c.piece}});
        rig.Step(float(dt));
        const std::vector<float> got = Values(rig)[size_t(index)];
        for (const Expected& e : c.expected(fxtest::Seed(rig.layer.Frame())))
            ExpectClose(got[size_t(e.value)], e.v, kValueNames[e.value]);
    }
}

}  // namespace
