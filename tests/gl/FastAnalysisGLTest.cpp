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
#include "EngineHarness.h"
#include "PassShaders.h"
#include "ReferenceAnalysis.h"

namespace {

// A keyed figure crossing the frame: a soft-edged ellipse with stripes and a
// shaded interior, so the mask, its luminance and the flow all have structure.
std::vector<uint8_t> Figure(GLuint w, GLuint h, int frame) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    const double cx = 0.25 + 0.5 * (0.5 + 0.5 * std::sin(frame * 0.21)), cy = 0.5 + 0.12 * std::sin(frame * 0.37);
    for (GLuint y = 0; y < h; ++y)
        for (GLuint x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const double d = std::hypot((u - cx) / 0.16, (v - cy) / 0.34);
            const double a = std::clamp((1.0 - d) * 12.0, 0.0, 1.0);
            const double stripe = 0.5 + 0.5 * std::sin(u * 60.0 + frame * 0.5);
            const double r = 0.3 + 0.5 * stripe, g = 0.2 + 0.6 * v, b = 0.6 - 0.3 * stripe;
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(std::lround(r * a * 255)), p[1] = uint8_t(std::lround(g * a * 255));
            p[2] = uint8_t(std::lround(b * a * 255)), p[3] = uint8_t(std::lround(a * 255));
        }
    return rgba;
}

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
        const std::vector<uint8_t> pixels = Figure(w, h, frame);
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
