// The engine's analysis passes against their straightforward form: over a
// moving clip, one step of each from the same previous state must give the
// same fields within one half-float step. Also, run by hand, a benchmark of
// the passes against a copy pass:
//   gl_tests --gtest_also_run_disabled_tests --gtest_filter='FastAnalysisBench.*'
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "AnalysisFields.h"
#include "Clock.h"
#include "EngineHarness.h"
#include "InputStabiliser.h"
#include "MovingFigure.h"
#include "PassShaders.h"
#include "ReferenceAnalysis.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

// The analysis object on its own, fed from an RGBA8 input texture.
struct AnalysisRig {
    AnalysisRig(GLuint inputWidth, GLuint inputHeight, GLuint fieldRows) : w(inputWidth), h(inputHeight), rows(fieldRows) {
        fields.Configure(true, false);
        bool created = false;
        ready = fields.BuildMaskPrograms() && fields.BuildOtherPrograms() && fields.Ensure(rows, &created) &&
                quad.Initialise();
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~AnalysisRig() {
        fields.Release();
        quad.Release();
        glDeleteTextures(1, &input);
    }
    void Upload(int frame) {
        const std::vector<uint8_t> pixels = fxtest::MovingFigure(w, h, frame);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    AnalysisFields::MaskSettings Settings() const {
        AnalysisFields::MaskSettings s;
        s.input = input;
        s.amin = 0.28f;  // "Edge_Smooth" 0.8 at 60 frames per second
        s.motionSens = 0.5f;
        s.motionDecay = 0.9f;
        return s;
    }
    void Step(float dt) {
        fields.RunMaskAndMotion(Settings(), quad);
        fields.RunPhysics(dt, 1.0f, quad);
    }

    const GLuint w, h, rows;
    AnalysisFields fields;
    ffglex::ScreenQuad quad;
    GLuint input = 0;
    bool ready = false;
};

// The step of a half float at a channel's full-scale value: the largest
// rounding error one 16-bit store can add there.
double HalfStepAt(double fullScale) { return std::ldexp(1.0, int(std::floor(std::log2(fullScale))) - 10); }

struct FieldDifference {
    double worstSteps = 0.0;  // largest |fast - reference| in half-float steps at full scale
    size_t differing = 0;     // values that differ at all
};

// `fullScale`: per channel, the magnitude the channel's values reach.
FieldDifference Compare(GLuint fast, GLuint reference, GLuint rows, const std::array<double, 4>& fullScale) {
    const std::vector<float> a = fxtest::EngineHarness::ReadTexture(fast, 480, rows);
    const std::vector<float> b = fxtest::EngineHarness::ReadTexture(reference, 480, rows);
    FieldDifference d;
    for (size_t i = 0; i < a.size(); ++i) {
        const double steps = std::fabs(double(a[i]) - double(b[i])) / HalfStepAt(fullScale[i % 4]);
        d.worstSteps = std::max(d.worstSteps, steps);
        d.differing += a[i] != b[i] ? 1 : 0;
    }
    return d;
}

class FastAnalysis : public fxtest::GLTest {};

// Tolerances, in half-float steps at each channel's full scale: one for
// motion and physics; three for the mask, whose straightforward form reads
// the mask through three chained filtered taps at interpolated texel
// centres (the horizontal blur's centre, the vertical blur's centre, the
// smoothing's), each of which llvmpipe may round to a neighbouring half
// float, where the faster passes read the texels themselves.
TEST_F(FastAnalysis, EveryFieldMatchesTheStraightforwardPassesWithinHalfFloatRounding) {
    constexpr GLuint kRows = 136;
    AnalysisRig rig(640, 180, kRows);
    ASSERT_TRUE(rig.ready);
    fxtest::ReferenceAnalysis reference;
    ASSERT_TRUE(reference.Create(kRows));
    const float dt = 1.0f / 60.0f;
    struct Worst {
        const char* name;
        double limit;
        FieldDifference worst;
    } worst[4] = {{"mask", 3.0, {}}, {"motion", 1.0, {}}, {"physics", 1.0, {}}, {"auxiliary", 1.0, {}}};
    for (int frame = 0; frame < 60; ++frame) {
        rig.Upload(frame);
        reference.TakeState(rig.fields.View());
        fxtest::ReferenceSettings settings;
        settings.input = rig.input;
        settings.amin = 0.28f;
        settings.dt = dt;
        // The first two frames after the set is made ignore the history.
        settings.maskWarm = settings.motionWarm = settings.physWarm = frame >= 2 ? 1.0f : 0.0f;
        rig.Step(dt);
        const FieldsView view = rig.fields.View();
        // The physics of both from the same mask field: the flow solve
        // magnifies any difference in its input.
        settings.physicsMask = view.mask;
        reference.Step(settings);
        // Mask, motion and the signal copies span 0..1; the body's and the
        // spring's velocities reach 4 texture units per second, the
        // displacement 0.08.
        const FieldDifference now[4] = {
            Compare(view.mask, reference.outMask.GetTextureId(), kRows, {1, 1, 1, 1}),
            Compare(view.motion, reference.outMotion.GetTextureId(), kRows, {1, 1, 1, 1}),
            Compare(view.phys, reference.outPhys.GetTextureId(), kRows, {4, 4, 0.08, 0.08}),
            Compare(view.physAux, reference.outAux.GetTextureId(), kRows, {4, 4, 1, 1})};
        for (int k = 0; k < 4; ++k) {
            EXPECT_LE(now[k].worstSteps, worst[k].limit) << worst[k].name << " field, frame " << frame;
            if (now[k].worstSteps >= worst[k].worst.worstSteps) worst[k].worst = now[k];
        }
    }
    for (const Worst& w : worst)
        std::printf("%-9s worst %.2f half-float steps (%zu values differ in that frame)\n", w.name,
                    w.worst.worstSteps, w.worst.differing);
    // The clip moved: the body velocity is not zero everywhere.
    const std::vector<float> phys = fxtest::EngineHarness::ReadTexture(rig.fields.View().phys, 480, kRows);
    float fastest = 0.0f;
    for (size_t i = 0; i < phys.size(); i += 4) fastest = std::max(fastest, std::hypot(phys[i], phys[i + 1]));
    EXPECT_GT(fastest, 0.05f);
    reference.Release();
}

TEST_F(FastAnalysis, StabilisationAndRevealMatchTheStraightforwardPasses) {
    constexpr GLuint kW = 160, kH = 90;
    GLuint input = 0;
    glGenTextures(1, &input);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    const FFGLTextureStruct texture{kW, kH, kW, kH, input};
    InputStabiliser stabiliser;
    ffglex::ScreenQuad quad;
    fxtest::ReferenceStabiliser reference;
    ASSERT_TRUE(stabiliser.BuildProgram(true) && quad.Initialise() && reference.Create(kW, kH));
    InputStabiliser::Settings settings;
    settings.input = &texture;
    settings.smoothing = true;
    settings.reveal = true;
    settings.edgeKeep = 0.72f;
    settings.revealSens = 0.6f;
    settings.revealDecay = 0.92f;
    size_t revealed = 0;
    for (int frame = 0; frame < 24; ++frame) {
        const std::vector<uint8_t> pixels = fxtest::MovingFigure(kW, kH, frame * 3);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        if (frame > 0) reference.TakeState(stabiliser.StabilisedTexture(), stabiliser.RevealCurrent());
        const InputStabiliser::Result result = stabiliser.Run(settings, quad);
        ASSERT_TRUE(result.stabilised && result.revealed);
        if (frame == 0) continue;  // the pairs were made this frame: nothing to take over
        const float warm = frame >= 2 ? 1.0f : 0.0f;
        reference.Step(input, 1.0f - settings.edgeKeep, warm, 0.14f - 0.11f * settings.revealSens, settings.revealDecay);
        const auto read = [](GLuint t) { return fxtest::EngineHarness::ReadTexture(t, kW, kH); };
        EXPECT_EQ(read(stabiliser.StabilisedTexture()), read(reference.outStab.GetTextureId())) << "frame " << frame;
        // The raw motion is the same; the fading trail may round the other
        // way where its product lands on a half step (the two programs order
        // their arithmetic differently): one 8-bit step, rarely.
        const std::vector<float> reveal = read(stabiliser.RevealCurrent());
        const std::vector<float> expected = read(reference.outReveal.GetTextureId());
        size_t rounded = 0;
        for (size_t i = 0; i < reveal.size(); ++i) {
            if (i % 4 != 0) {
                EXPECT_EQ(reveal[i], expected[i]) << "frame " << frame << ", value " << i;
                continue;
            }
            EXPECT_LE(std::fabs(reveal[i] - expected[i]), 1.0f / 255.0f + 1e-6f) << "frame " << frame;
            rounded += reveal[i] != expected[i] ? 1 : 0;
        }
        EXPECT_LE(rounded, 4u) << "frame " << frame;
        for (size_t i = 1; i < reveal.size(); i += 4) revealed += reveal[i] > 0.0f ? 1 : 0;
    }
    EXPECT_GT(revealed, 100u) << "the figure's movement shows in the raw reveal";
    reference.Release();
    stabiliser.Release();
    quad.Release();
    glDeleteTextures(1, &input);
}

// Every frame drawn twice over: the engine's analysis runs as usual, but
// the main pass draws over the fields one step of the straightforward
// passes computes from the same previous fields; afterwards the engine's own
// fields are put back, so its state goes on as it would.
class ReferenceFieldsEmberlag : public VISO_Emberlag {
public:
    void OnFieldsReady() override {
        const FieldsView view = FXInspector(*this).GetFields().View();
        if (!created) {
            ASSERT_TRUE(reference.Create(view.height));
            created = true;
        }
        const FrameReport& frame = FXInspector(*this).GetFrameReport();
        fxtest::ReferenceSettings settings;
        settings.input = frame.stabilised ? FXInspector(*this).GetStabilisedTexture() : hostInput;
        settings.amin = 1.0f - std::pow(0.9f * 0.8f, 60.0f * previousDt);  // "Edge_Smooth" 0.8
        settings.sens = 0.6f;
        settings.decay = float(std::pow(0.92, 60.0 * double(previousDt)));
        settings.dt = frame.frameDt;
        settings.maskWarm = settings.motionWarm = settings.physWarm = frames >= 2 ? 1.0f : 0.0f;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        reference.Step(settings);      // from the engine's previous fields
        reference.TakeState(view);     // the engine's new fields, kept
        reference.WriteInto(view);     // drawn over instead
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        previousDt = frame.frameDt;
        ++frames;
    }
    void OnMainDrawn() override { reference.RestoreInto(FXInspector(*this).GetFields().View()); }
    ~ReferenceFieldsEmberlag() override { reference.Release(); }

    GLuint hostInput = 0;

private:
    fxtest::ReferenceAnalysis reference;
    bool created = false;
    int frames = 0;
    float previousDt = 1.0f / 60.0f;
};

TEST_F(FastAnalysis, TheEffectLooksTheSameOverAMovingClip) {
    // The block pattern follows the clock: only the host's clock makes two
    // runs see the same times.
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    constexpr GLuint kW = 384, kH = 108;  // 32:9, so the fields have 135 rows
    constexpr int kFrames = 60;
    auto render = [&](VISO_Emberlag& effect, GLuint* input) {
        effect.GetParam("Scope")->SetValue(1.0f);
        effect.GetParam("Block")->SetValue(0.15f);  // mosaic cells of 4 pixels at this height
        fxtest::EngineHarness host(effect, kW, kH);
        EXPECT_TRUE(host.Ready());
        if (input) *input = host.InputTexture();
        std::vector<uint8_t> all;
        for (int i = 0; i < kFrames; ++i) {
            host.Upload(fxtest::MovingFigure(kW, kH, i));
            EXPECT_EQ(host.Frame(i / 60.0), FF_SUCCESS);
            const std::vector<uint8_t> out = host.Output();
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    VISO_Emberlag fast;
    const std::vector<uint8_t> a = render(fast, nullptr);
    ReferenceFieldsEmberlag straightforward;
    const std::vector<uint8_t> b = render(straightforward, &straightforward.hostInput);
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
    // Moshed blocks choose their mosaic cell with floor() of an offset that
    // follows the body velocity: a half-float step there moves the pixels
    // next to a cell edge across it. Bound: 0.1% of the values.
    std::printf("%zu of %zu output values differ (%.4f%%)\n", differing, a.size(),
                100.0 * double(differing) / double(a.size()));
    EXPECT_LE(double(differing), 1e-3 * double(a.size()));
}

class FastAnalysisBench : public fxtest::GLTest {};

TEST_F(FastAnalysisBench, DISABLED_PassesAgainstACopyPassAt1080p) {
    AnalysisRig rig(1920, 1080, 270);
    ASSERT_TRUE(rig.ready);
    rig.Upload(0);
    fxtest::ReferenceAnalysis reference;
    ASSERT_TRUE(reference.Create(270));
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.Initialise(1920, 1080, GL_RGBA8));
    ffglex::ShaderProgram copy;
    ASSERT_TRUE(copy.Compile(kPassVS, kBlitFS));
    auto timed = [](auto&& work) { return fxtest::GpuMilliseconds(work); };
    fxtest::ReferenceSettings settings;
    settings.input = rig.input;
    double maskMs = 0, physMs = 0, refMs = 0, copyMs = 0;
    const int rounds = 10;
    for (int round = 0; round < rounds + 2; ++round) {
        rig.Upload(round);
        const double m = timed([&] { rig.fields.RunMaskAndMotion(rig.Settings(), rig.quad); });
        const double p = timed([&] { rig.fields.RunPhysics(1.0f / 60.0f, 1.0f, rig.quad); });
        const double r = timed([&] { reference.Step(settings); });
        const double c = timed([&] {
            ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
            glViewport(0, 0, 1920, 1080);
            ffglex::ScopedProgramBinding use(copy.GetProgramId());
            glBindTexture(GL_TEXTURE_2D, rig.input);
            copy.SetInt("src", 0);
            rig.quad.Draw();
            glBindTexture(GL_TEXTURE_2D, 0);
        });
        if (round >= 2) maskMs += m, physMs += p, refMs += r, copyMs += c;
    }
    copyMs /= rounds;
    std::printf("copy pass 1920x1080 %.3f ms\n", copyMs);
    std::printf("mask, motion, blurs, smoothing %.3f ms (%.2f copies)\n", maskMs / rounds, maskMs / rounds / copyMs);
    std::printf("flow and physics %.3f ms (%.2f copies)\n", physMs / rounds, physMs / rounds / copyMs);
    std::printf("straightforward passes %.3f ms (%.2f copies)\n", refMs / rounds, refMs / rounds / copyMs);
    copy.Release();
    target.Release();
    reference.Release();
}

}  // namespace
