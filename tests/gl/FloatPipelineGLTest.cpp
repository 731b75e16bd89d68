// Float host chains: an upstream effect may hand over NaN, infinity or
// colour outside 0..1, and the host may take our output as float. A bad
// input frame is forgotten as the fields' decays say, and every output is a
// valid premultiplied colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "EngineHarness.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

// Wide and flat keeps the fields at 60 rows: fast on llvmpipe.
constexpr GLuint kW = 192, kH = 24;

// A moving, keyed disc on transparency: every field has something to hold.
std::vector<float> Disc(int frame) {
    std::vector<float> p(size_t(kW) * kH * 4, 0.0f);
    const float cx = 40.0f + 1.5f * float(frame), cy = 12.0f, r = 9.0f;
    for (GLuint y = 0; y < kH; ++y)
        for (GLuint x = 0; x < kW; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            const float a = std::clamp(r - d, 0.0f, 1.0f);
            float* px = &p[(size_t(y) * kW + x) * 4];
            px[0] = 0.8f * a, px[1] = 0.5f * a, px[2] = 0.3f * a, px[3] = a;
        }
    return p;
}

size_t NonFinite(const std::vector<float>& values) {
    size_t n = 0;
    for (float v : values) n += !std::isfinite(v);
    return n;
}

float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

class FloatPipeline : public fxtest::GLTest {};

// Three frames with a 16 x 8 block over the disc's edge; `fill` gives the
// block's values.
void Spoil(std::vector<float>& picture, float (*fill)(GLuint x, int c)) {
    for (GLuint y = 8; y < 16; ++y)
        for (GLuint x = 44; x < 60; ++x)
            for (int c = 0; c < 4; ++c) picture[(size_t(y) * kW + x) * 4 + size_t(c)] = fill(x, c);
}

TEST_F(FloatPipeline, AFewFramesOfNonFiniteInputAreForgotten) {
    // One run sees three frames with a block of NaN and infinities; the
    // other sees the clean clip. The bad frames may move the fields as a
    // real picture would, but nothing non-finite may stay, and from then on
    // both fade together as the decays say.
    struct Run {
        PlainEffect effect;
        std::unique_ptr<EngineHarness> host;
    };
    Run clean, poisoned;
    for (Run* run : {&clean, &poisoned}) {
        run->host = std::make_unique<EngineHarness>(run->effect, kW, kH, 0, GL_RGBA32F, GL_RGBA32F);
        ASSERT_TRUE(run->host->Ready());
        run->effect.Set("Scope", 1.0f);        // person: stabilisation and the mask
        run->effect.Set("Studio_3D", 1.0f);    // the output reads the mask field
        run->effect.Set("Motion_Mode", 1.0f);  // and the reveal field
    }
    const struct {
        const char* what;
        GLuint (FXInspector::*texture)() const;
        float tolerance;  // after 52 clean frames
    } fields[] = {{"mask field", &FXInspector::GetMaskFieldTexture, 1e-3f},
                  {"motion field", &FXInspector::GetMotionFieldTexture, 5e-3f},
                  {"physics field", &FXInspector::GetPhysFieldTexture, 0.05f},
                  // the spring's velocity, the slowest to settle
                  {"physics auxiliary field", &FXInspector::GetPhysAuxTexture, 0.25f}};
    for (int frame = 0; frame < 60; ++frame) {
        std::vector<float> picture = Disc(frame);
        clean.host->UploadFloat(picture);
        if (frame >= 5 && frame < 8) Spoil(picture, [](GLuint x, int c) {
            return (x + GLuint(c)) % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                            : ((x % 2) ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
        });
        poisoned.host->UploadFloat(picture);
        const double time = 1.0 + frame / 60.0;
        for (Run* run : {&clean, &poisoned}) ASSERT_EQ(run->host->Frame(time), FF_SUCCESS);
    }
    for (const auto& f : fields) {
        const auto got = poisoned.host->Field((FXInspector(poisoned.effect).*f.texture)());
        EXPECT_EQ(NonFinite(got), 0u) << f.what;
        const float difference = LargestDifference(got, clean.host->Field((FXInspector(clean.effect).*f.texture)()));
        EXPECT_LT(difference, f.tolerance) << f.what;
        std::printf("%-24s 52 frames after: largest difference %.5f\n", f.what, difference);
    }
    const auto output = poisoned.host->OutputFloat(), reference = clean.host->OutputFloat();
    EXPECT_EQ(NonFinite(output), 0u);
    double mean = 0.0;
    for (size_t i = 0; i < output.size(); ++i) mean += std::fabs(double(output[i]) - double(reference[i]));
    mean /= double(output.size());
    std::printf("output                   52 frames after: mean difference %.6f\n", mean);
    EXPECT_LT(mean, 2e-3);
}

// Every pixel finite with 0 <= rgb <= alpha <= 1 (plus the format's rounding).
int InvalidPixels(const std::vector<float>& rgba, float slack) {
    int bad = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const float a = rgba[i + 3];
        bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f;
        for (int c = 0; c < 3; ++c) {
            const float v = rgba[i + size_t(c)];
            ok = ok && std::isfinite(v) && v >= 0.0f && v <= a + slack;
        }
        bad += !ok;
    }
    return bad;
}

TEST_F(FloatPipeline, OutputIsAValidPremultipliedColourWhateverTheLookDoes) {
    struct Case {
        const char* what;
        GLenum output;
        float renderScale, studio3D, motionMode, motion;
        float slack;
    };
    const Case cases[] = {
        {"3D look into a float host", GL_RGBA32F, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {"3D look through the reduced-size target", GL_RGBA8, 3.0f, 1.0f, 0.0f, 1.0f, 1.0f / 255.0f},
        {"reveal driven past its range", GL_RGBA32F, 1.0f, 0.0f, 1.0f, 2.0f, 0.0f},
        {"reveal driven below its range", GL_RGBA32F, 1.0f, 0.5f, 1.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        PlainEffect effect;
        EngineHarness host(effect, kW, kH, 0, GL_RGBA32F, c.output);
        ASSERT_TRUE(host.Ready());
        effect.Set("Scope", 1.0f);
        effect.Set("Render_Scale", c.renderScale);
        effect.Set("Studio_3D", c.studio3D);
        effect.Set("Motion_Mode", c.motionMode);
        effect.Set("Motion", c.motion);
        for (int frame = 0; frame < 6; ++frame) {
            host.UploadFloat(Disc(frame * 4));
            ASSERT_EQ(host.Frame(1.0 + frame / 30.0), FF_SUCCESS) << c.what;
        }
        EXPECT_EQ(InvalidPixels(host.OutputFloat(), c.slack), 0) << c.what;
    }
}

}  // namespace
