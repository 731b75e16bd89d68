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

Texel Clear(float, float) { return Texel{0.0f, 0.0f, 0.0f, 0.0f}; }
// Opaque red pictures in every tile.
Texel Red(float, float) { return Texel{0.9f, 0.1f, 0.1f, 1.0f}; }

// A still piece of the given size at (x, y), as if born a while ago.
Piece Still(float x, float y, float size, float depth = 0.0f) {
    Piece p;
    p.x = x, p.y = y, p.size = size, p.depth = depth, p.lifeScale = 1.4f;
    return p;
}

// Every pixel a valid premultiplied colour: finite, 0 <= rgb <= a <= 1.
void ExpectValidPremultiplied(const std::vector<float>& px, const char* what) {
    int bad = 0;
    for (size_t k = 0; k < px.size(); k += 4) {
        const float a = px[k + 3];
        bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f;
        for (size_t c = 0; c < 3; ++c) ok = ok && std::isfinite(px[k + c]) && px[k + c] >= 0.0f && px[k + c] <= a + 1e-6f;
        bad += !ok;
    }
    EXPECT_EQ(bad, 0) << what;
}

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
        ExpectValidPremultiplied(binned, kDebrisMaterialNames[row]);
        EXPECT_GT(drawn, 300) << kDebrisMaterialNames[row] << ": the pieces show";
    }
}

// Square pixels ("Digital") whose projected centres lie on a line of their
// own grid, and a hair to either side: which cell a square lands in turns on
// the last bits of that centre. Each sits just left of a tile column of the
// host viewport (`rows` pixels high), so that the square in the next cell
// reaches into tiles that a bound around the cell below would not.
std::vector<std::pair<int, Piece>> OnGridLines(float aspect, float rows) {
    std::vector<std::pair<int, Piece>> pieces;
    const float sizes[] = {0.05f, 0.04f};
    for (int i = 0; i < 96; ++i) {
        const float q = sizes[i % 2], qPixels = q * rows;
        const float tileEdge = float(16 * (1 + i % 12));
        const float k = std::round((tileEdge - qPixels * 0.85f - 0.5f) / qPixels);
        float x = k * q / aspect, y = float(2 + (i * 5) % int(1.0f / q - 3.0f)) * q;
        for (int step = 0; step < (i / 2) % 3; ++step) x = std::nextafter(x, i % 4 < 2 ? 1.0f : 0.0f);
        Piece p = Still(x, y, q);
        p.phase = float(i);
        pieces.push_back({i, p});
    }
    return pieces;
}

// Square pixels whose projected centre is a corner of their grid cell,
// placed so that the square's far corner just reaches into the next tile
// up and to the right, on a square render (`pixels` on a side): only a
// bound that reaches the square's far corner, 1.7 sizes away, bins that tile.
std::vector<std::pair<int, Piece>> AtCellCorners(float pixels) {
    std::vector<std::pair<int, Piece>> pieces;
    const float sizes[] = {9.0f, 12.0f, 15.0f, 18.0f};  // wanted, in pixels
    int i = 0;
    for (int tile = 1; tile <= 6; ++tile)
        for (const float wanted : sizes) {
            // The square, sized to fit its grid, ends 0.6 pixel into the tile.
            const float corner = float(16 * tile) + 0.6f;
            const float k = std::fmax(1.0f, std::round(corner / wanted - 1.2f));
            const float q = corner / (k + 1.2f) / pixels;
            float xy = k * q;
            for (int ulp = 0; ulp < 4; ++ulp) xy = std::nextafter(xy, 1.0f);  // in cell k, not k - 1
            Piece p = Still(xy, xy, q);
            p.phase = float(i);
            pieces.push_back({i++, p});
        }
    return pieces;
}

// The bounds program's `aspect` a few ulps low, through GLEW's entry point,
// as if it rounded the projected centres below the composite's (another
// compiler may): squares on a grid line fall into the cell below there.
PFNGLUNIFORM1FPROC gRealUniform1f = nullptr;
void GLAPIENTRY BoundsRoundLower(GLint location, GLfloat value) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    const GLuint program = GLuint(current);
    const bool bounds = glGetUniformLocation(program, "lastDt") >= 0 && glGetUniformLocation(program, "ptime") < 0;
    if (bounds && location >= 0 && location == glGetUniformLocation(program, "aspect"))
        for (int ulp = 0; ulp < 4; ++ulp) value = std::nextafter(value, 0.0f);
    gRealUniform1f(location, value);
}

TEST_F(DebrisComposite, BinnedMatchesTheStraightforwardFormWhateverTheFraming) {
    struct Case {
        const char* what;
        GLuint renderW, renderH;  // the effect's render size: `aspect` and the debris targets
        GLuint hostW, hostH;      // the host's framebuffer
        GLint viewport[4];        // the host's viewport: the tiles follow it
        enum { Scattered, OnGridLines, AtCellCorners } pieces;  // squares ("Digital") but when scattered
    };
    const Case cases[] = {
        {"square pixels on grid lines, binned by a program that rounds lower", 208, 120, 208, 120, {0, 0, 208, 120},
         Case::OnGridLines},
        {"the same at half render size in an offset viewport", 104, 60, 240, 150, {19, 13, 208, 120}, Case::OnGridLines},
        {"square pixels centred on cell corners", 128, 128, 128, 128, {0, 0, 128, 128}, Case::AtCellCorners},
        {"\"Render_Scale\" 50 %", 104, 60, 208, 120, {0, 0, 208, 120}, Case::Scattered},
        {"viewport origin not zero", 208, 120, 240, 150, {19, 13, 208, 120}, Case::Scattered},
    };
    const auto atlas = [](float u, float v) {
        const float tu = u * 12.0f - std::floor(u * 12.0f), tv = v * 8.0f - std::floor(v * 8.0f);
        return Texel{tu, tv, 1.0f - tu, 1.0f};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebrisRig rig(c.renderW, c.renderH);
        ASSERT_TRUE(rig.Ready());
        ffglex::RenderTarget host;
        ASSERT_TRUE(host.Initialise(c.hostW, c.hostH, GL_RGBA8));
        rig.SetEffect([](float u, float v) {
            const float a = (u > 0.35f && u < 0.65f && v > 0.2f) ? 1.0f : 0.25f * u;
            return Texel{u * a, v * a, 0.5f * a, a};
        });
        rig.in.amount = 0.0f;
        rig.Step();  // set up; the pieces are then written into the current state
        rig.Seed({});
        const std::vector<float> effectOnly = rig.CompositeOver(DebrisLayer::CompositeForm::Direct, host, c.viewport);
        const std::vector<int> rows =
            c.pieces == Case::Scattered ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} : std::vector<int>{9};
        for (int row : rows) {
            rig.in.materialRow = row;
            if (c.pieces == Case::OnGridLines)
                rig.Seed(OnGridLines(rig.layer.Aspect(), float(c.viewport[3])));
            else if (c.pieces == Case::AtCellCorners)
                rig.Seed(AtCellCorners(float(c.viewport[3])));
            else
                rig.Seed(Scatter(GLuint(c.viewport[2]), GLuint(c.viewport[3])));
            rig.SetAtlas(atlas);
            std::vector<float> binned;
            {
                fxtest::EntryPointSwap<PFNGLUNIFORM1FPROC> swap(
                    __glewUniform1f, c.pieces == Case::OnGridLines ? BoundsRoundLower : __glewUniform1f);
                gRealUniform1f = swap.original();
                binned = rig.CompositeOver(DebrisLayer::CompositeForm::Binned, host, c.viewport);
            }
            const std::vector<float> direct = rig.CompositeOver(DebrisLayer::CompositeForm::Direct, host, c.viewport);
            int differing = 0, outside = 0, drawn = 0;
            for (GLint y = 0; y < GLint(c.hostH); ++y)
                for (GLint x = 0; x < GLint(c.hostW); ++x) {
                    const size_t k = (size_t(y) * c.hostW + size_t(x)) * 4;
                    const bool in = x >= c.viewport[0] && x < c.viewport[0] + c.viewport[2] && y >= c.viewport[1] &&
                                    y < c.viewport[1] + c.viewport[3];
                    for (size_t ch = 0; ch < 4; ++ch) {
                        differing += std::fabs(binned[k + ch] - direct[k + ch]) > 1.0f / 255.0f + 1e-6f;
                        outside += !in && (binned[k + ch] != 0.0f || direct[k + ch] != 0.0f);
                    }
                    drawn += in && std::fabs(direct[k + 3] - effectOnly[k + 3]) > 0.02f;
                }
            EXPECT_EQ(differing, 0) << kDebrisMaterialNames[row];
            EXPECT_EQ(outside, 0) << kDebrisMaterialNames[row] << ": nothing outside the viewport";
            ExpectValidPremultiplied(binned, kDebrisMaterialNames[row]);
            EXPECT_GT(drawn, 300) << kDebrisMaterialNames[row] << ": the pieces show";
        }
        host.Release();
    }
}

TEST_F(DebrisComposite, ANewbornPieceCarriesTheEffectAroundItsBirthPoint) {
    DebrisRig rig(320, 180);
    ASSERT_TRUE(rig.Ready());
    const auto gradient = [](float u, float v) { return Texel{u, v, 0.5f, 1.0f}; };
    rig.SetEffect(gradient);
    rig.in.materialRow = 0;  // "Fragment"
    rig.Step();
    const auto s0 = rig.State(0), s2 = rig.State(2);
    const std::vector<float> atlas =
        DebrisRig::ReadTexture(rig.layer.AtlasTexture(), DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight);
    int checked = 0;
    for (int i = 0; i < 96; ++i) {
        if (s2[size_t(i)][2] < 0.5f) continue;
        ++checked;
        // Tile centre and its corner texel: the birth point and one size away.
        const float size = s2[size_t(i)][0], aspect = rig.layer.Aspect();
        const float tu = (float(i % 12) + 0.5f) / 12.0f, tv = (float(i / 12) + 0.5f) / 8.0f;
        const Texel centre = DebrisRig::At(atlas, 384, 256, tu, tv);
        const Texel corner = DebrisRig::At(atlas, 384, 256, tu + 0.49f / 12.0f, tv + 0.49f / 8.0f);
        EXPECT_NEAR(centre[0], s0[size_t(i)][0], 2.5f / 255.0f) << i;
        EXPECT_NEAR(centre[1], s0[size_t(i)][1], 2.5f / 255.0f) << i;
        EXPECT_NEAR(corner[0], std::fmin(s0[size_t(i)][0] + size / aspect, 1.0f), 3.5f / 255.0f) << i;
        EXPECT_NEAR(corner[1], std::fmin(s0[size_t(i)][1] + size, 1.0f), 3.5f / 255.0f) << i;
    }
    EXPECT_GT(checked, 30);
    // Same frame, effect now transparent: the captured dots show where they were born.
    rig.SetEffect(Clear);
    const std::vector<float> out = rig.Composite(DebrisLayer::CompositeForm::Binned);
    int shown = 0;
    for (int i = 0; i < 96; ++i)
        if (s2[size_t(i)][2] > 0.5f) shown += DebrisRig::At(out, rig.w, rig.h, s0[size_t(i)][0], s0[size_t(i)][1])[3] > 0.2f;
    EXPECT_GT(shown, checked * 3 / 4);
}

TEST_F(DebrisComposite, NoLivePiecesLeavesTheEffectOutputAndNoShadow) {
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    // Not a valid premultiplied picture everywhere: colour above alpha on the left.
    const auto effect = [](float u, float v) { return Texel{u < 0.3f ? 0.8f : 0.2f * v, 0.4f * v, 0.3f, v}; };
    rig.SetEffect(effect);
    rig.in.amount = 0.0f;
    std::vector<std::pair<int, Piece>> dead;
    for (int i = 0; i < 96; i += 3) {
        Piece p = Still(float(i) / 96.0f, 0.04f, 0.03f);
        p.life = 0.0f;
        dead.push_back({i, p});
    }
    rig.Seed(dead);
    rig.Step();
    const std::vector<float> out = rig.Output();
    float worst = 0.0f;
    for (GLuint y = 0; y < rig.h; ++y)
        for (GLuint x = 0; x < rig.w; ++x) {
            const float u = (float(x) + 0.5f) / float(rig.w), v = (float(y) + 0.5f) / float(rig.h);
            Texel e = effect(u, v);
            for (float& c : e) c = std::round(c * 255.0f) / 255.0f;  // as the RGBA8 target holds it
            const float* o = &out[(size_t(y) * rig.w + x) * 4];
            for (int c = 0; c < 3; ++c) worst = std::fmax(worst, std::fabs(o[c] - std::fmin(e[size_t(c)], e[3])));
            worst = std::fmax(worst, std::fabs(o[3] - e[3]));
        }
    EXPECT_LE(worst, 1.0f / 255.0f + 1e-6f);
}

TEST_F(DebrisComposite, PiecesBehindShowOnlyThroughTransparencyPiecesInFrontCover) {
    struct Case {
        float depth;
        bool opaqueEffect;
        bool shows;
    };
    const Case cases[] = {{0.0f, true, false}, {-0.05f, true, false}, {0.0f, false, true},
                          {-0.06f, true, true}, {-0.5f, true, true}, {1.0f, false, true}};
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.in.amount = 0.0f;
    for (const Case& c : cases) {
        rig.SetEffect([&](float, float) { return c.opaqueEffect ? Texel{0.1f, 0.5f, 0.9f, 1.0f} : Clear(0, 0); });
        rig.Seed({{40, Still(0.5f, 0.5f, 0.1f, c.depth)}});
        rig.SetAtlas(Red);
        rig.Step();
        const Texel o = rig.OutputAt(0.5f, 0.5f);
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.opaqueEffect ? " over opaque" : " over clear"));
        if (c.shows) {
            EXPECT_GT(o[3], 0.5f);
            EXPECT_GT(o[0], o[2]) << "red piece";
        } else {
            EXPECT_NEAR(o[0], 0.1f, 1.5f / 255.0f);
            EXPECT_NEAR(o[2], 0.9f, 1.5f / 255.0f);
        }
    }
}

TEST_F(DebrisComposite, FloorShadowOnlyLowInTheFrameUnderLowLivePieces) {
    struct Case {
        float height;  // above the floor line at 0.03
        float life, size;
        float probe;   // uv.y straight below the piece
        bool shadow;
    };
    const Case cases[] = {
        {0.05f, 1.0f, 0.05f, 0.035f, true},  {0.19f, 1.0f, 0.05f, 0.035f, true},
        {0.21f, 1.0f, 0.05f, 0.035f, false}, {0.05f, 0.0f, 0.05f, 0.035f, false},  // too high; dead
        {0.19f, 1.0f, 0.15f, 0.075f, true},  {0.19f, 1.0f, 0.15f, 0.082f, false},  // a wide one: not from 0.08 up
    };
    DebrisRig rig(320, 180);
    ASSERT_TRUE(rig.Ready());
    rig.in.amount = 0.0f;
    rig.in.ground = 0.0f;  // keep them where they are put
    rig.SetEffect(Clear);
    for (const Case& c : cases) {
        Piece p = Still(0.5f, 0.03f + c.height, c.size);
        p.life = c.life;
        rig.Seed({{3, p}});
        rig.SetAtlas(Red);
        rig.Step(1.0f / 240.0f);
        const float under = rig.OutputAt(0.5f, c.probe)[3];
        SCOPED_TRACE(testing::Message() << "height " << c.height << " life " << c.life << " at " << c.probe);
        if (c.shadow) {
            EXPECT_GT(under, 0.005f);
            EXPECT_EQ(rig.OutputAt(0.5f, c.probe)[0], 0.0f) << "a shadow is black";
        } else {
            EXPECT_EQ(under, 0.0f);
        }
    }
}

TEST_F(DebrisComposite, SquarePixelsBlinkIndependentlyAndKeepTheirShadows) {
    DebrisRig rig(320, 180);
    ASSERT_TRUE(rig.Ready());
    rig.in.amount = 0.0f;
    rig.in.materialRow = 9;  // "Digital"
    rig.SetEffect(Clear);
    std::vector<std::pair<int, Piece>> pieces;
    for (int i = 0; i < 48; ++i) {
        // On the grid of their own size, so their centres are where they were put.
        const float q = 0.05f;
        const float x = (float(2 + (i % 16) * 2) + 0.5f) * q / rig.layer.Aspect();
        const float y = (float(i < 16 ? 2 : 8 + (i / 16) * 3) + 0.5f) * q;  // the first row just above the floor
        pieces.push_back({i, Still(x, y, q)});
    }
    rig.Seed(pieces);
    rig.SetAtlas(Red);
    rig.Step(1.0f / 30.0f);  // then every step lands mid-slot
    int samples = 0, blinked = 0, mismatches = 0;
    for (int frame = 0; frame < 8; ++frame) {
        if (frame > 0) rig.Step(1.0f / 15.0f);
        const float slot = std::floor(rig.layer.ParticleTime() * 15.0f);
        const auto s0 = rig.State(0);
        const std::vector<float> out = rig.Output();
        for (int i = 0; i < 48; ++i) {
            const bool visible = DebrisRig::At(out, rig.w, rig.h, s0[size_t(i)][0], s0[size_t(i)][1])[3] > 0.5f;
            const bool expected = fxtest::Hash(float(i), slot) >= 0.18f;
            ++samples;
            blinked += !visible;
            mismatches += visible != expected;
            if (i < 16) {
                EXPECT_GT(DebrisRig::At(out, rig.w, rig.h, s0[size_t(i)][0], 0.035f)[3], 0.01f) << "shadow of " << i;
            }
        }
    }
    EXPECT_LE(mismatches, 2);
    EXPECT_GT(blinked, samples * 8 / 100);
    EXPECT_LT(blinked, samples * 30 / 100);
}

TEST_F(DebrisComposite, StrongGlowNeverExceedsAlpha) {
    DebrisRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.in.amount = 0.0f;
    rig.in.materialRow = 6;  // "Light"
    rig.SetEffect([](float u, float) { return Texel{0.5f * u, 0.2f * u, 0.1f * u, u}; });
    std::vector<std::pair<int, Piece>> pieces;
    for (int i = 0; i < 20; ++i) pieces.push_back({i, Still(0.5f, 0.5f, 0.04f, i < 10 ? -0.3f : 0.2f)});
    rig.Seed(pieces);
    rig.SetAtlas([](float, float) { return Texel{1.0f, 1.0f, 1.0f, 1.0f}; });
    rig.Step();
    const std::vector<float> out = rig.Composite(DebrisLayer::CompositeForm::Binned);
    ExpectValidPremultiplied(out, "ten glowing pieces in front and ten behind");
    EXPECT_GT(DebrisRig::At(out, rig.w, rig.h, 0.5f, 0.5f)[3], 0.9f);
}

TEST_F(DebrisComposite, EveryShapeCoversItsOwnFootprint) {
    struct Point {
        float lx, ly;  // in units of the piece's size, from its centre
    };
    struct Case {
        int row;
        std::vector<Point> inside, outside;
        std::vector<std::pair<Point, Point>> brighter;  // first at least twice the second
    };
    const std::vector<Case> cases = {
        {0, {{0, 0}, {0.4f, 0.3f}}, {{1.0f, 0}, {0, -1.0f}}, {}},               // chip
        {1, {{0, 0}, {0.3f, -0.2f}}, {{0.95f, 0}, {0, 0.95f}}, {}},             // polygon
        {2, {{0, 0}, {0, 0.7f}}, {{0.6f, 0}, {0, 1.1f}}, {}},                   // leaf: narrow, long
        {3, {{0, 0}, {0.5f, 0.5f}}, {{1.05f, 0}, {0.8f, 0.8f}}, {}},            // drop
        {5, {{0, 0}, {0.3f, 0}}, {{3.0f, 3.0f}}, {}},                         // cloud
        {6, {{0, 0}}, {{3.0f, 3.0f}}, {{{0, 1.0f}, {0.7f, 0.7f}}, {{-1.0f, 0}, {-0.7f, -0.7f}}}},  // light: a cross
        {7, {{0, -0.3f}, {0, -0.6f}}, {{0, 0.5f}, {0.9f, -0.4f}}, {}},          // spark: a tail behind it
        {8, {{0, 0}, {0.6f, 0}}, {{1.05f, 0}, {0, 1.05f}}, {}},                 // soft dot
        {9, {{0, 0}, {0.6f, 0.6f}}, {{0.8f, 0}, {0, -0.8f}}, {}},               // square pixel
    };
    const float size = 0.1f;
    DebrisRig rig(320, 180);
    ASSERT_TRUE(rig.Ready());
    rig.in.amount = 0.0f;
    rig.SetEffect(Clear);
    // A piece index that is not blinked out in the first 1/15 s slot.
    int index = 0;
    while (fxtest::Hash(float(index), 0.0f) < 0.3f) ++index;
    for (const Case& c : cases) {
        rig.in.materialRow = c.row;
        rig.Seed({{index, Still(0.5f, 0.5f, size)}});
        rig.SetAtlas(Red);
        rig.Step(1.0f / 240.0f);
        const std::vector<float> out = rig.Output();
        const float aspect = rig.layer.Aspect();
        float cx = 0.5f * aspect, cy = 0.5f;  // true space
        if (kDebrisMaterials[c.row].mQuant > 0.5f) {
            cx = (std::floor(cx / size) + 0.5f) * size;
            cy = (std::floor(cy / size) + 0.5f) * size;
        }
        const auto alphaAt = [&](Point p) {
            return DebrisRig::At(out, rig.w, rig.h, (cx + p.lx * size) / aspect, cy + p.ly * size)[3];
        };
        const float inside = 0.15f, outside = 0.03f;
        for (Point p : c.inside) EXPECT_GT(alphaAt(p), inside) << kDebrisMaterialNames[c.row] << " at " << p.lx << "," << p.ly;
        for (Point p : c.outside) EXPECT_LT(alphaAt(p), outside) << kDebrisMaterialNames[c.row] << " at " << p.lx << "," << p.ly;
        for (const auto& [a, b] : c.brighter) EXPECT_GT(alphaAt(a), 2.0f * alphaAt(b)) << kDebrisMaterialNames[c.row];
    }
}

}  // namespace
