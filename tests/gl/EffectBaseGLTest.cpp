// The effect base on real GL: built-in uniforms, the clock, the input
// texture contract and GL set-up failures.
#include <cmath>

#include "Effect.h"
#include "GLTestSupport.h"
#include "RenderTarget.h"
#include "ScopedBindings.h"
#include "platform.h"

namespace {

// Column 0 shows the clock and beat, column 1 the resolution, the rest the input.
class ProbeEffect : public ffglqs::Effect {
public:
    // Gain is stated with a default of 0.5 in a range of 0 to 4; the probe writes it to the fourth
    // channel of column 1, so the test reads both the default and a later 3.5 back at p[7].
    explicit ProbeEffect(const char* body = kProbeBody) {
        AddParam(ffglqs::ParamRange::Create("Gain", 0.5f, {0.0f, 4.0f}));
        SetFragmentShader(body);
    }
    // The body uses inputTexture, i_uv, fragColor, the built-in uniforms and Gain without
    // declaring them. Pixel x < 1 packs time, deltaTime, frame and bpm, and x < 2 packs phase, the
    // two resolution components and Gain, which gives the eight floats that Frame reads back.
    static constexpr const char* kProbeBody = R"(
void main()
{
	vec4 src = texture( inputTexture, i_uv );
	if( gl_FragCoord.x < 1.0 ) fragColor = vec4( time, deltaTime, float( frame ), bpm );
	else if( gl_FragCoord.x < 2.0 ) fragColor = vec4( phase, resolution, Gain );
	else fragColor = src;
}
)";
};

class EffectBase : public fxtest::GLTest {
protected:
    void SetUp() override {
        fxtest::GLTest::SetUp();
        // A 32-bit float target lets values such as 120, 320 and 640 read back as they are,
        // instead of being clamped to 0..1 as a byte target would.
        ASSERT_TRUE(target.Initialise(8, 4, GL_RGBA32F));
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        // The input texture is 16 x 8 with every byte 200, while Frame describes a picture of only
        // 8 x 4 inside it.
        std::vector<uint8_t> pixels(16 * 8 * 4, 200);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override {
        target.Release();
        glDeleteTextures(1, &input);
    }

    // One frame into the float target; answers columns 0 and 1 of row 0.
    FFUInt32 Frame(ffglqs::Plugin& effect, std::vector<float>* probe, bool withInput = true) {
        // The fields give an 8 x 4 picture held in the 16 x 8 texture.
        FFGLTextureStruct texture{8, 4, 16, 8, input};
        FFGLTextureStruct* textures[1] = {&texture};
        // With withInput false the input count is 0, and the effect answers that with FF_FAIL.
        ProcessOpenGLStruct process{withInput ? 1u : 0u, textures, target.GetFramebufferId()};
        // The binding lasts until the method returns, so the read-back after ProcessOpenGL still
        // reads this target.
        ScopedFramebufferBinding fb(target.GetFramebufferId());
        glViewport(0, 0, 8, 4);
        const FFUInt32 result = effect.ProcessOpenGL(&process);
        *probe = fxtest::ReadFloatPixels(0, 0, 2, 1);
        return result;
    }

    ffglex::RenderTarget target;
    GLuint input = 0;
};

// The viewport stated at InitGL (320 x 180) differs from the 8 x 4 target, so the resolution
// uniform is shown to follow the viewport and not the framebuffer.
TEST_F(EffectBase, BuiltinsReachTheShaderEveryFrame) {
    ProbeEffect effect;
    const FFGLViewportStruct viewport{0, 0, 320, 180};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    std::vector<float> p;
    ASSERT_EQ(Frame(effect, &p), FF_SUCCESS);
    // p[0..3] is column 0 (time, deltaTime, frame, bpm) and p[4..7] is column 1 (phase, resolution
    // x and y, Gain).
    EXPECT_FLOAT_EQ(p[2], 1.0f) << "the first frame uploads frame = 1";
    EXPECT_FLOAT_EQ(p[3], 120.0f) << "bpm before the host sends one";
    EXPECT_FLOAT_EQ(p[4], 0.0f);
    EXPECT_FLOAT_EQ(p[5], 320.0f);
    EXPECT_FLOAT_EQ(p[6], 180.0f);
    EXPECT_FLOAT_EQ(p[7], 0.5f) << "parameter uniform";
    // With FX_DEMO_CLOCK set the clock follows host time instead, so these wall-clock checks apply
    // only without it.
    if (!platform::HasEnv("FX_DEMO_CLOCK")) {
        EXPECT_FLOAT_EQ(p[1], p[0]) << "the first wall-clock delta is the time since construction";
        EXPECT_GE(p[0], 0.0f);
    }

    // Beat, parameter and viewport all change between the two frames, and each must reach the next
    // frame's uniforms.
    effect.SetBeatInfo(128.0f, 0.75f);
    effect.SetFloatParameter(0, 3.5f);
    const FFGLViewportStruct resized{0, 0, 640, 360};
    effect.Resize(&resized);
    ASSERT_EQ(Frame(effect, &p), FF_SUCCESS);
    EXPECT_FLOAT_EQ(p[2], 2.0f);
    EXPECT_FLOAT_EQ(p[3], 128.0f);
    EXPECT_FLOAT_EQ(p[4], 0.75f);
    EXPECT_FLOAT_EQ(p[5], 640.0f);
    EXPECT_FLOAT_EQ(p[7], 3.5f);

    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0) << "no program stays in use after a frame";
    effect.DeInitGL();
}

// Runs in its own test process with FX_DEMO_CLOCK set (see CMake).
TEST_F(EffectBase, HostClockFollowsHostTime) {
    // The environment variable switches the effect to the host clock; without it this test has
    // nothing to check.
    if (!platform::HasEnv("FX_DEMO_CLOCK")) GTEST_SKIP() << "needs FX_DEMO_CLOCK";
    ProbeEffect effect;
    const FFGLViewportStruct viewport{0, 0, 8, 4};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    std::vector<float> p;
    Frame(effect, &p);
    EXPECT_FLOAT_EQ(p[0], 0.0f) << "no host time sent yet";
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    effect.SetTime(10.0);
    Frame(effect, &p);
    effect.SetTime(10.1);
    Frame(effect, &p);
    // Delta is the step between the last two host times: 10.1 - 10.0 = 0.1.
    EXPECT_NEAR(p[0], 10.1f, 1e-4);
    EXPECT_NEAR(p[1], 0.1f, 1e-4);
    effect.SetTime(5000.5);
    Frame(effect, &p);
    // A host time of 5000.5 reaches the shader as 904.5, which is 4096 lower.
    EXPECT_FLOAT_EQ(p[0], 904.5f);
    effect.DeInitGL();
}

TEST_F(EffectBase, MissingInputFailsTheFrameAndLeavesNoProgram) {
    ProbeEffect effect;
    const FFGLViewportStruct viewport{0, 0, 8, 4};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    std::vector<float> p;
    // A frame with no input texture fails, and even then it must leave no program bound.
    EXPECT_EQ(Frame(effect, &p, false), FF_FAIL);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    effect.DeInitGL();
}

TEST_F(EffectBase, FailedSetUpReleasesEverythingAndCanRunTwice) {
    // The census of GL objects is taken before the effect exists, so the last check covers
    // everything the failed set-up made.
    const auto before = fxtest::GLCensus::Take();
    // `time` is declared by the header already.
    ProbeEffect effect("uniform float time;\nvoid main() { fragColor = vec4( time ); }\n");
    // The debug sink is silenced and stdout is captured, because the compile error is looked for
    // in stdout.
    platform::SetDebugOutputSink([](const char*) {});
    testing::internal::CaptureStdout();
    const FFGLViewportStruct viewport{0, 0, 8, 4};
    EXPECT_EQ(effect.InitGL(&viewport), FF_FAIL);
    const std::string out = testing::internal::GetCapturedStdout();
    platform::SetDebugOutputSink(nullptr);
    EXPECT_NE(out.find("Fragment Shader error: "), std::string::npos);
    EXPECT_EQ(effect.GetViewport().width, 0u) << "the viewport is stored only on success";
    // DeInitGL after a failed InitGL still succeeds, so a host may tear down either way.
    EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(fxtest::GLCensus::Take(), before);
}

}  // namespace
