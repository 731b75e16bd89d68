// The lit looks drawn by tiles: a frame with a lit look on draws the tiles
// its terms reach with the lit program and the rest with the flat form.
// Against every tile drawn by the lit program (a tile called flat that a
// term reaches shows) and against the frame drawn whole as before tiles,
// over a figure crossing tile borders, one cut by the frame's edges, a
// reduced scale, debris and a real clip: the same pictures.
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <cstdio>
#include <vector>

#include "Clock.h"
#include "EngineHarness.h"
#include "FXInspector.h"
#include "PassShaders.h"
#include "SyntheticPerformer.h"
#include "TestClips.h"
#include "ValidateHost.h"
#include "VISO_Emberlag.h"

namespace {

using fxtest::Clip;
using fxtest::EngineHarness;
using fxtest::Setting;

class LitTilesTest : public fxtest::GLTest {};

enum class Drawn { ByTiles, AllLit, Whole };

struct TileRun {
    Clip frames;
    int byTiles = 0;                       // frames drawn by tiles
    std::array<size_t, 3> classes = {};  // flat, without the rim tube, whole: tiles over those frames
    double Share(int c) const {
        const size_t all = classes[0] + classes[1] + classes[2];
        return all ? 100.0 * double(classes[size_t(c)]) / double(all) : 0.0;
    }
};

TileRun Render(Drawn drawn, const std::vector<Setting>& settings, GLuint w, GLuint h, const Clip& clip) {
    VISO_Emberlag effect;
    FXInspector inspect(effect);
    inspect.SetAllTilesLit(drawn == Drawn::AllLit);
    inspect.SetTiles(drawn != Drawn::Whole);
    for (const Setting& s : settings) effect.GetParam(s.name)->SetValue(s.value);
    EngineHarness host(effect, w, h);
    EXPECT_TRUE(host.Ready());
    TileRun run;
    for (size_t i = 0; i < clip.size(); ++i) {
        host.Upload(clip[i]);
        EXPECT_EQ(host.Frame(double(i) / 30.0), FF_SUCCESS);
        run.frames.push_back(host.Output());
        if (inspect.GetFrameReport().gated) {
            ++run.byTiles;
            const auto counts = inspect.CountTiles();
            for (size_t c = 0; c < 3; ++c) run.classes[c] += counts[c];
        }
    }
    return run;
}

size_t Differing(const Clip& a, const Clip& b) {
    size_t n = 0;
    for (size_t f = 0; f < a.size(); ++f)
        for (size_t i = 0; i < a[f].size(); ++i) n += a[f][i] != b[f][i] ? 1 : 0;
    return n;
}

// The moving figure twice as wide, cropped to its middle: it runs into the
// left and right edges of the frame.
Clip EdgeFigureClip(GLuint w, GLuint h, int frames) {
    Clip clip;
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> wide = fxtest::MovingFigure(2 * w, h, i * 3);
        std::vector<uint8_t> frame(size_t(w) * h * 4);
        for (GLuint y = 0; y < h; ++y)
            std::copy_n(&wide[(size_t(y) * 2 * w + w / 2) * 4], size_t(w) * 4, &frame[size_t(y) * w * 4]);
        clip.push_back(std::move(frame));
    }
    return clip;
}

struct Case {
    const char* what;
    GLuint w, h;
    std::vector<Setting> settings;
    Clip clip;
};

void ExpectTheSamePictures(const Case& c) {
    SCOPED_TRACE(c.what);
    const TileRun tiles = Render(Drawn::ByTiles, c.settings, c.w, c.h, c.clip);
    const TileRun allLit = Render(Drawn::AllLit, c.settings, c.w, c.h, c.clip);
    const TileRun whole = Render(Drawn::Whole, c.settings, c.w, c.h, c.clip);
    EXPECT_EQ(tiles.byTiles, int(c.clip.size()) - 1) << "every frame but the first is drawn by tiles";
    EXPECT_EQ(whole.byTiles, 0);
    EXPECT_EQ(allLit.classes[2], allLit.classes[0] + allLit.classes[1] + allLit.classes[2]);
    EXPECT_EQ(Differing(tiles.frames, allLit.frames), 0u) << "a tile called flat that a lit term reaches";
    EXPECT_EQ(Differing(tiles.frames, whole.frames), 0u) << "not the picture drawn whole";
    std::printf("[ tiles    ] %s: tiles flat %.1f%%, without the rim tube %.1f%%, whole %.1f%%\n", c.what,
                tiles.Share(0), tiles.Share(1), tiles.Share(2));
}

const std::vector<Setting> kEveryLook = {
    {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Motion_Mode", 1.0f}, {"Scope", 1.0f}};

std::vector<Setting> With(std::vector<Setting> settings, std::initializer_list<Setting> more) {
    settings.insert(settings.end(), more);
    return settings;
}

TEST_F(LitTilesTest, TheTilesDrawWhatTheLitProgramDrawsEverywhere) {
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    const Case cases[] = {
        {"every look on, the figure crossing tile borders", 480, 270, kEveryLook,
         fxtest::MovingFigureClip(480, 270, 8)},
        {"the 3D look alone, at half", 480, 270, {{"Studio_3D", 0.5f}, {"Scope", 1.0f}},
         fxtest::MovingFigureClip(480, 270, 6)},
        {"the volume look alone", 480, 270, {{"Volume_3D", 1.0f}, {"Scope", 1.0f}},
         fxtest::MovingFigureClip(480, 270, 6)},
        {"every look on, the figure cut by the frame's edges", 480, 270, kEveryLook, EdgeFigureClip(480, 270, 8)},
        {"every look on at half scale", 480, 270, With(kEveryLook, {{"Render_Scale", 3.0f}}),
         fxtest::MovingFigureClip(480, 270, 6)},
        {"every look on with debris", 480, 270, With(kEveryLook, {{"Material", 1.0f}, {"Debris", 1.0f}}),
         fxtest::MovingFigureClip(480, 270, 6)},
        // Finer than the field: several pixels per field texel, as at 1080p.
        {"every look on, wide", 1440, 270, kEveryLook, fxtest::MovingFigureClip(1440, 270, 4)},
    };
    for (const Case& c : cases) ExpectTheSamePictures(c);
}

// People walking in a real video, keyed by luma.
TEST_F(LitTilesTest, TheTilesDrawWhatTheLitProgramDrawsOverARealClip) {
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    Clip clip = fxtest::RealClip(FX_REAL_CLIP_PATH, 960, 540);
    if (clip.empty()) GTEST_SKIP() << "no frames at " << FX_REAL_CLIP_PATH << ": run scripts/real-clip";
    clip.resize(std::min<size_t>(clip.size(), 6));
    ExpectTheSamePictures({"every look on, luma keyed", 960, 540,
                           With(kEveryLook, {{"Mask_Source", 1.0f}, {"Luma_Key", 0.35f}}), clip});
}

}  // namespace

// A host that leaves a stencil test on, writes masked off and odd stencil
// settings: the tiles draw the same picture, and the host finds every
// stencil setting as it left it.
TEST_F(LitTilesTest, AHostsStencilStateIsNeitherUsedNorChanged) {
    const Clip clip = fxtest::MovingFigureClip(160, 90, 4);
    Clip frames[2];
    for (int withDecoys = 0; withDecoys < 2; ++withDecoys) {
        VISO_Emberlag effect;
        for (const Setting& s : kEveryLook) effect.GetParam(s.name)->SetValue(s.value);
        EngineHarness host(effect, 160, 90);
        ASSERT_TRUE(host.Ready());
        for (size_t i = 0; i < clip.size(); ++i) {
            host.Upload(clip[i]);
            if (withDecoys) fxhost::validate::SetStencilDecoys();
            ASSERT_EQ(host.Frame(double(i) / 30.0, 160, 90), FF_SUCCESS);
            if (withDecoys) {
                EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
                for (const auto& d : fxhost::validate::StencilDecoys()) {
                    GLint seen = 0;
                    glGetIntegerv(d.name, &seen);
                    EXPECT_EQ(seen, d.set) << d.what << " after frame " << i;
                }
                glDisable(GL_STENCIL_TEST);
            }
            frames[withDecoys].push_back(host.Output());
        }
        EXPECT_TRUE(FXInspector(effect).GetFrameReport().gated);
    }
    // The effect's clock: the same pictures only on the host's.
    if (ffglqs::HostClockEnabled()) {
        EXPECT_EQ(Differing(frames[0], frames[1]), 0u);
    }
}

// A driver whose framebuffers refuse a stencil-only attachment gets packed
// depth and stencil; one that refuses both draws every frame whole, and
// leaves no renderbuffer behind.
GLenum gRefused[2] = {};
GLenum gStored = 0;  // the last renderbuffer storage since a completeness check
PFNGLRENDERBUFFERSTORAGEPROC gRealStorage = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC gRealStatus = nullptr;
void GLAPIENTRY RecordingStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    gStored = format;
    gRealStorage(target, format, w, h);
}
GLenum GLAPIENTRY RefusingStatus(GLenum target) {
    const GLenum stored = gStored;
    gStored = 0;
    if (stored != 0 && (stored == gRefused[0] || stored == gRefused[1])) return GL_FRAMEBUFFER_UNSUPPORTED;
    return gRealStatus(target);
}

int Renderbuffers() {
    int n = 0;
    for (GLuint name = 1; name <= 256; ++name) n += glIsRenderbuffer(name) == GL_TRUE;
    return n;
}

TEST_F(LitTilesTest, AStencilTheDriverRefusesFallsBackThenLeavesTheFrameWhole) {
    const struct {
        const char* what;
        GLenum refused[2];
        bool byTiles;
    } cases[] = {
        {"stencil-only refused", {GL_STENCIL_INDEX8, 0}, true},
        {"both refused", {GL_STENCIL_INDEX8, GL_DEPTH24_STENCIL8}, false},
    };
    const int before = Renderbuffers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gRefused[0] = c.refused[0];
        gRefused[1] = c.refused[1];
        VISO_Emberlag effect;
        for (const Setting& s : kEveryLook) effect.GetParam(s.name)->SetValue(s.value);
        {
            EngineHarness host(effect, 160, 90);
            ASSERT_TRUE(host.Ready());
            fxtest::EntryPointSwap<PFNGLRENDERBUFFERSTORAGEPROC> storage(__glewRenderbufferStorage, &RecordingStorage);
            fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> status(__glewCheckFramebufferStatus,
                                                                           &RefusingStatus);
            gRealStorage = storage.original();
            gRealStatus = status.original();
            for (int i = 0; i < 3; ++i) {
                host.Upload(fxtest::MovingFigure(160, 90, i));
                EXPECT_EQ(host.Frame(i / 30.0), FF_SUCCESS);
            }
            EXPECT_EQ(FXInspector(effect).GetFrameReport().gated, c.byTiles);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        EXPECT_EQ(Renderbuffers(), before);
    }
}

// By hand: the share of tiles the lit looks reach on the synthetic
// performer at 1080p and 4K (30 frames of its dance) and on the real clip.
//   gl_tests --gtest_also_run_disabled_tests --gtest_filter='LitTilesBench.*'
TEST(LitTilesBench, DISABLED_ShareOfLitTiles) {
    fxtest::SharedContext();
    struct Size {
        GLuint w, h;
    } sizes[] = {{1920, 1080}, {3840, 2160}};
    const std::vector<std::pair<const char*, std::vector<Setting>>> configs = {
        {"features", kEveryLook}, {"the volume look alone", {{"Volume_3D", 1.0f}, {"Scope", 1.0f}}},
        {"the 3D look alone", {{"Studio_3D", 1.0f}, {"Scope", 1.0f}}}};
    for (const Size& s : sizes)
        for (const auto& [what, settings] : configs) {
            Clip clip;
            for (int i = 0; i < 30; i += 3) {
                std::vector<uint8_t> rgba;
                fxhost::RenderPerformer(i, 30.0, s.w, s.h, &rgba);
                std::vector<uint8_t> up(rgba.size());  // rows bottom-up
                const size_t row = size_t(s.w) * 4;
                for (GLuint y = 0; y < s.h; ++y)
                    std::copy_n(&rgba[size_t(s.h - 1 - y) * row], row, &up[size_t(y) * row]);
                clip.push_back(std::move(up));
            }
            const TileRun run = Render(Drawn::ByTiles, settings, s.w, s.h, clip);
            std::printf("synthetic performer %ux%u, %s: tiles flat %.1f%%, without the rim tube %.1f%%, whole %.1f%%\n",
                        s.w, s.h, what, run.Share(0), run.Share(1), run.Share(2));
        }
    const Clip real = fxtest::RealClip(FX_REAL_CLIP_PATH, 960, 540);
    for (const auto& [what, settings] : configs) {
        if (real.empty()) break;
        const TileRun run =
            Render(Drawn::ByTiles, With(settings, {{"Mask_Source", 1.0f}, {"Luma_Key", 0.35f}}), 960, 540, real);
        std::printf("real clip 960x540, %s: tiles flat %.1f%%, without the rim tube %.1f%%, whole %.1f%%\n", what,
                    run.Share(0), run.Share(1), run.Share(2));
    }
}

// By hand: the frame's cost drawn whole, by tiles and with every tile lit
// (the bound on the tiles' overhead), in copy passes of the same size,
// taking turns frame by frame, wall clock around glFinish.
//   gl_tests --gtest_also_run_disabled_tests --gtest_filter='LitTilesBench.*Cost*'
TEST(LitTilesBench, DISABLED_CostAgainstACopyPass) {
    fxtest::SharedContext();
    const std::pair<GLuint, GLuint> sizes[] = {{1920, 1080}, {3840, 2160}};
    for (const auto& [w, h] : sizes) {
        Clip clip;
        for (int i = 0; i < 8; ++i) {
            std::vector<uint8_t> rgba;
            fxhost::RenderPerformer(i * 3, 30.0, w, h, &rgba);
            clip.push_back(std::move(rgba));  // upside down: the same work
        }
        VISO_Emberlag effects[3];
        std::vector<std::unique_ptr<EngineHarness>> hosts;
        for (int m = 0; m < 3; ++m) {
            FXInspector inspect(effects[m]);
            inspect.SetTiles(m != 0);
            inspect.SetAllTilesLit(m == 2);
            for (const Setting& s : kEveryLook) effects[m].GetParam(s.name)->SetValue(s.value);
            hosts.push_back(std::make_unique<EngineHarness>(effects[m], w, h));
        }
        ffglex::RenderTarget source, target;
        ASSERT_TRUE(source.Initialise(w, h, GL_RGBA8) && target.Initialise(w, h, GL_RGBA8));
        ffglex::ShaderProgram copy;
        ffglex::ScreenQuad quad;
        ASSERT_TRUE(copy.Compile(kPassVS, kBlitFS) && quad.Initialise());
        auto wall = [](auto&& work) {
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            work();
            glFinish();
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        std::vector<double> ms[4];
        const int rounds = 8;
        for (int round = 0; round < rounds + 2; ++round) {
            for (int m = 0; m < 3; ++m) {
                hosts[size_t(m)]->Upload(clip[size_t(round) % clip.size()]);
                const double t = wall([&] { hosts[size_t(m)]->Frame(round / 30.0); });
                if (round >= 2) ms[m].push_back(t);  // the first frames prime the programs
            }
            const double c = wall([&] {
                ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
                glViewport(0, 0, GLsizei(w), GLsizei(h));
                ffglex::ScopedProgramBinding use(copy.GetProgramId());
                glBindTexture(GL_TEXTURE_2D, source.GetTextureId());
                copy.SetInt("src", 0);
                quad.Draw();
                glBindTexture(GL_TEXTURE_2D, 0);
            });
            if (round >= 2) ms[3].push_back(c);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double copyMs = median(ms[3]);
        std::printf("%ux%u features, frame in copy passes (copy %.1f ms): whole %.2f, by tiles %.2f, "
                    "every tile lit %.2f\n",
                    w, h, copyMs, median(ms[0]) / copyMs, median(ms[1]) / copyMs, median(ms[2]) / copyMs);
        copy.Release();
        quad.Release();
        source.Release();
        target.Release();
    }
}
