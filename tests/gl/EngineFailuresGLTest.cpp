// What a real driver can refuse: a shader, a framebuffer name, a whole
// field set part-way. Each failure skips or latches its feature as the
// frame rules say, leaves nothing behind, and the next good frame recovers.
// Targets are born cleared, and a sampler whose target is absent reads
// black, never another unit's texture.
#include <optional>
#include <set>

#include "EngineHarness.h"
#include "FieldShaders.h"
#include "PassShaders.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

// An effect whose own look is plain red, so "shown" and "hidden" differ.
class RedEffect : public FXBase {
public:
    RedEffect() { SetupEngine("void main() { fragColor = vec4( 1.0, 0.0, 0.0, 1.0 ); }\n", true, 0, 0); }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
};

// Failing entry points, armed per test.
int gCreateShaderCalls = 0;
int gFailShaderFrom = 0;  // the n-th call (1 = first) and every later one fails; 0 = never
PFNGLCREATESHADERPROC gRealCreateShader = nullptr;
GLuint GLAPIENTRY FailingCreateShader(GLenum type) {
    ++gCreateShaderCalls;
    if (gFailShaderFrom > 0 && gCreateShaderCalls >= gFailShaderFrom) return 0;
    return gRealCreateShader(type);
}

int gGenFramebufferCalls = 0;
int gFailFramebufferAt = 0;  // only the n-th call fails
PFNGLGENFRAMEBUFFERSPROC gRealGenFramebuffers = nullptr;
void GLAPIENTRY FailingGenFramebuffers(GLsizei n, GLuint* names) {
    if (++gGenFramebufferCalls == gFailFramebufferAt) {
        for (GLsizei i = 0; i < n; ++i) names[i] = 0;
        return;
    }
    gRealGenFramebuffers(n, names);
}

std::set<GLuint> gClearedTextures;
PFNGLCLEARBUFFERFVPROC gRealClearBufferfv = nullptr;
void GLAPIENTRY RecordingClearBufferfv(GLenum buffer, GLint drawBuffer, const GLfloat* value) {
    GLint texture = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &texture);
    gClearedTextures.insert(GLuint(texture));
    gRealClearBufferfv(buffer, drawBuffer, value);
}

class EngineFailures : public fxtest::GLTest {
protected:
    void SetUp() override {
        fxtest::GLTest::SetUp();
        gRealCreateShader = __glewCreateShader;
        gRealGenFramebuffers = __glewGenFramebuffers;
        gRealClearBufferfv = __glewClearBufferfv;
        gCreateShaderCalls = gGenFramebufferCalls = 0;
        gFailShaderFrom = gFailFramebufferAt = 0;
    }
};

TEST_F(EngineFailures, StabilisationAndRevealTargetsAreBornCleared) {
    PlainEffect effect;
    EngineHarness host(effect, 160, 20, 3);
    ASSERT_TRUE(host.Ready());
    effect.Set("Scope", 1.0f);
    effect.Set("Motion_Mode", 1.0f);
    host.Upload(host.Flat(200, 150, 100, 255));
    gClearedTextures.clear();
    {
        fxtest::EntryPointSwap<PFNGLCLEARBUFFERFVPROC> swap(__glewClearBufferfv, RecordingClearBufferfv);
        ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
    }
    ASSERT_TRUE(FXInspector(effect).GetFrameReport().stabilised && FXInspector(effect).GetFrameReport().revealed);
    for (int member = 0; member < 2; ++member) {
        EXPECT_EQ(gClearedTextures.count(FXInspector(effect).GetStabTexture(member)), 1u) << "stabilisation member " << member;
        EXPECT_EQ(gClearedTextures.count(FXInspector(effect).GetRevealTexture(member)), 1u) << "reveal member " << member;
    }
}

TEST_F(EngineFailures, AFeatureProgramThatFailsAtSetUpIsLatchedUntilTheNextSetUp) {
    struct Case {
        const char* what;
        const char* source;  // the program's fragment text
        const char* param;
        float value;
        bool FrameReport::*feature;
    };
    const Case cases[] = {
        {"reveal history", kHistFS, "Motion_Mode", 1.0f, &FrameReport::revealed},
        {"reduced-size copy", kBlitFS, "Render_Scale", 3.0f, &FrameReport::scaled},
    };
    for (const Case& c : cases) {
        PlainEffect effect;
        std::optional<fxtest::ShaderBreaker> breaker(c.source);
        EngineHarness host(effect, 160, 20);
        ASSERT_TRUE(host.Ready()) << c.what << ": instantiation succeeds without the feature";
        EXPECT_EQ(fxtest::ShaderBreaker::Broken(), 1) << c.what;
        breaker.reset();
        host.Upload(host.Flat(90, 60, 30, 255));
        ASSERT_EQ(host.Frame(1.0), FF_SUCCESS) << c.what;
        // Latched: the frames that want it, with a driver that would now build it, do not try.
        effect.Set(c.param, c.value);
        fxtest::EntryPointSwap<PFNGLCREATESHADERPROC> swap(__glewCreateShader, FailingCreateShader);
        gCreateShaderCalls = 0;
        for (double t : {1.1, 1.2}) {
            ASSERT_EQ(host.Frame(t), FF_SUCCESS) << c.what;
            EXPECT_FALSE(FXInspector(effect).GetFrameReport().*c.feature) << c.what;
        }
        EXPECT_EQ(gCreateShaderCalls, 0) << c.what;
        // A new set-up tries again.
        effect.DeInitGL();
        const FFGLViewportStruct viewport{0, 0, 160, 20};
        ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        ASSERT_EQ(host.Frame(1.3), FF_SUCCESS) << c.what;
        EXPECT_TRUE(FXInspector(effect).GetFrameReport().*c.feature) << c.what;
    }
}

TEST_F(EngineFailures, AnAbsentRevealFieldReadsBlackNotTheInput) {
    RedEffect effect;
    std::optional<fxtest::ShaderBreaker> breaker(kHistFS);
    EngineHarness host(effect, 160, 20);
    ASSERT_TRUE(host.Ready());
    breaker.reset();
    effect.Set("Motion_Mode", 1.0f);
    host.Upload(host.Flat(240, 240, 240, 255));  // bright and still
    ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
    ASSERT_FALSE(FXInspector(effect).GetFrameReport().revealed);
    // Nothing moved, so the effect stays hidden: the input shows, not red.
    const auto out = host.Output();
    const uint8_t* centre = &out[(size_t(10) * 160 + 80) * 4];
    EXPECT_NEAR(centre[0], 240, 1);
    EXPECT_NEAR(centre[1], 240, 1);
}

TEST_F(EngineFailures, ATargetThatCannotBeMadeSkipsItsFeatureForOneFrame) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> before, after;
        bool FrameReport::*feature;
        int targets;  // framebuffer names the feature asks for
    };
    const Case cases[] = {
        {"shared reduced-size target", {{"Scope", 0.0f}}, {{"Render_Scale", 3.0f}}, &FrameReport::scaled, 1},
        {"stabilisation pair", {{"Scope", 0.0f}}, {{"Scope", 1.0f}}, &FrameReport::stabilised, 2},
        {"reveal pair", {{"Scope", 1.0f}}, {{"Motion_Mode", 1.0f}}, &FrameReport::revealed, 2},
    };
    for (const Case& c : cases) {
        PlainEffect effect;
        EngineHarness host(effect, 160, 20);
        ASSERT_TRUE(host.Ready());
        host.Upload(host.Flat(90, 60, 30, 255));
        for (const auto& [name, value] : c.before) effect.Set(name, value);
        ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
        for (const auto& [name, value] : c.after) effect.Set(name, value);
        // Any pass programs built lazily come first, so no framebuffer name is
        // asked for before the failing target's.
        const fxtest::GLCensus before = fxtest::GLCensus::Take();
        for (int at = 1; at <= c.targets; ++at) {
            fxtest::EntryPointSwap<PFNGLGENFRAMEBUFFERSPROC> swap(__glewGenFramebuffers, FailingGenFramebuffers);
            gGenFramebufferCalls = 0;
            gFailFramebufferAt = at;
            ASSERT_EQ(host.Frame(1.1), FF_SUCCESS) << c.what << ", name " << at;
            EXPECT_FALSE(FXInspector(effect).GetFrameReport().*c.feature) << c.what << ", name " << at;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        }
        const fxtest::GLCensus afterFailures = fxtest::GLCensus::Take();
        EXPECT_LE(afterFailures.framebuffers, before.framebuffers + 1) << c.what << ": at most a built program's worth";
        ASSERT_EQ(host.Frame(1.2), FF_SUCCESS) << c.what;
        EXPECT_TRUE(FXInspector(effect).GetFrameReport().*c.feature) << c.what << " comes back the next frame";
    }
}

TEST_F(EngineFailures, AFieldSetFailingPartWayLeavesNothingAndTheNextFrameRecovers) {
    // Raw, blur, two mask, two motion, physics and auxiliary halves, inertia: 11 targets.
    for (int at = 1; at <= 11; ++at) {
        PlainEffect effect;
        const fxtest::GLCensus empty = fxtest::GLCensus::Take();
        {
            EngineHarness host(effect, 160, 20);
            ASSERT_TRUE(host.Ready());
            host.Upload(host.Flat(90, 60, 30, 255));
            {
                fxtest::EntryPointSwap<PFNGLGENFRAMEBUFFERSPROC> swap(__glewGenFramebuffers, FailingGenFramebuffers);
                gGenFramebufferCalls = 0;
                gFailFramebufferAt = at;
                EXPECT_EQ(host.Frame(1.0), FF_FAIL) << "target " << at;
            }
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "target " << at;
            ASSERT_EQ(host.Frame(1.1), FF_SUCCESS) << "target " << at;
            EXPECT_NE(FXInspector(effect).GetPhysFieldTexture(), 0u) << "target " << at;
        }
        EXPECT_EQ(fxtest::GLCensus::Take(), empty) << "target " << at << ": " << fxtest::GLCensus::Take().Describe();
    }
}

}  // namespace
