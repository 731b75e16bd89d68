// The host's GL world around the plugin: state a host left on, and other
// contexts. Instances clean up with a context of someone else current (hosts
// close an output window first); that context, its objects and its other
// instances must not notice.
#include <algorithm>
#include <cstring>
#include <vector>

#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginTestSupport.h"
#include "SyntheticPerformer.h"

namespace {

using fxtest::kFail64;
using fxtest::Raw;

using fxtest::gDebugErrors;
using fxtest::gFirstDebugError;
using fxtest::OnDebugMessage;

// A context of the host's with its own surface, its own objects and
// instances of the plugin.
struct HostContext {
    std::unique_ptr<fxhost::GLContext> context;
    fxhost::HostSurface surface;
    std::vector<GLuint> textures, framebuffers;

    bool Create(FFUInt32 width, FFUInt32 height) {
        std::string error;
        fxhost::ContextOptions options;
        options.debug = true;
        context = fxhost::GLContext::Create(options, &error);
        if (!context || !context->MakeCurrent()) return false;
        glDebugMessageCallback(OnDebugMessage, nullptr);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        // The host's own objects: their names overlap those of every other context.
        textures.resize(20);
        framebuffers.resize(20);
        glGenTextures(20, textures.data());
        glGenFramebuffers(20, framebuffers.data());
        for (size_t i = 0; i < 20; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return surface.Create(width, height, &error);
    }
    // Every object of the host's still exists. Needs this context current.
    bool HostObjectsAlive() const {
        for (size_t i = 0; i < textures.size(); ++i)
            if (glIsTexture(textures[i]) != GL_TRUE || glIsFramebuffer(framebuffers[i]) != GL_TRUE) return false;
        return true;
    }
    void Release() {
        if (!context) return;
        context->MakeCurrent();
        surface.Release();
        glDeleteTextures(GLsizei(textures.size()), textures.data());
        glDeleteFramebuffers(GLsizei(framebuffers.size()), framebuffers.data());
        glDebugMessageCallback(nullptr, nullptr);
        context.reset();
    }
};

class HostContexts : public ::testing::Test {
protected:
    void SetUp() override {
        library = fxtest::LoadPlugin();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());  // loads our GL entry points
        gDebugErrors = 0;
    }
    void TearDown() override {
        if (library) library->CallValue(FF_DEINITIALISE, 0);
        fxtest::SharedContext().MakeCurrent();
    }

    // An instance with a neutral look (the picture comes back as it went
    // in, whatever the clock), at a "Render_Scale" option.
    FFInstanceID Instantiate(const fxhost::HostSurface& surface, float renderScale) {
        const FFGLViewportStruct viewport = surface.Viewport();
        FFMixed answer = library->CallPointer(FF_INSTANTIATE_GL, &viewport);
        if (Raw(answer) == kFail64) return nullptr;
        const std::pair<FFUInt32, float> settings[] = {{1, 0.0f}, {2, 0.0f}, {20, renderScale}};  // Mosh, Warmth
        for (const auto& [id, value] : settings) {
            SetParameterStruct request{};
            request.ParameterNumber = id;
            request.NewParameterValue.UIntValue = fxtest::FloatBits(value);
            library->CallPointer(FF_SET_PARAMETER, &request, answer.PointerValue);
        }
        return answer.PointerValue;
    }
    void Render(HostContext& host, FFInstanceID instance, int frame, std::vector<uint8_t>* output = nullptr) {
        std::vector<uint8_t> input;
        fxhost::RenderPerformer(frame, 30.0, host.surface.Width(), host.surface.Height(), &input);
        host.surface.UploadInput(input.data());
        const double time = 1.0 + frame / 30.0;
        library->CallPointer(FF_SET_TIME, &time, instance);
        EXPECT_EQ(host.surface.Process(*library, instance), FF_SUCCESS) << "frame " << frame;
        EXPECT_EQ(host.surface.CheckHostState(), "") << "frame " << frame;
        if (output != nullptr) host.surface.ReadOutput(output);
    }

    std::unique_ptr<fxhost::PluginLibrary> library;
};

TEST_F(HostContexts, CleaningUpWithAnotherContextCurrentTouchesNothingOfIt) {
    HostContext a, b;
    ASSERT_TRUE(a.Create(96, 54));
    ASSERT_TRUE(b.Create(96, 54));

    // Both contexts hold instances, one of each at half scale (the shared pool).
    ASSERT_TRUE(a.context->MakeCurrent());
    FFInstanceID a1 = Instantiate(a.surface, 0.0f), a2 = Instantiate(a.surface, 3.0f);
    ASSERT_TRUE(a1 != nullptr && a2 != nullptr);
    for (int f = 0; f < 3; ++f) Render(a, a1, f), Render(a, a2, f);

    ASSERT_TRUE(b.context->MakeCurrent());
    FFInstanceID b1 = Instantiate(b.surface, 0.0f), b2 = Instantiate(b.surface, 3.0f);
    ASSERT_TRUE(b1 != nullptr && b2 != nullptr);
    for (int f = 0; f < 3; ++f) Render(b, b1, f), Render(b, b2, f);
    const fxtest::GLCensus censusB = fxtest::GLCensus::Take();

    // A's instances go while B is current: nothing of B's may be deleted.
    EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, a1)), FF_SUCCESS);
    EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, a2)), FF_SUCCESS);
    EXPECT_EQ(fxtest::GLCensus::Take(), censusB) << fxtest::GLCensus::Take().Describe();
    EXPECT_TRUE(b.HostObjectsAlive());

    // B's instances go on drawing as before, without a GL error.
    std::vector<uint8_t> expected, got;
    for (int f = 3; f < 6; ++f) Render(b, b1, f), Render(b, b2, f, &got);
    FFInstanceID fresh = Instantiate(b.surface, 3.0f);
    ASSERT_NE(fresh, nullptr);
    for (int f = 3; f < 6; ++f) Render(b, fresh, f, &expected);
    EXPECT_LE(fxtest::MaxDifference(got, expected), 1) << "B's instance after A's clean-up";
    EXPECT_EQ(gDebugErrors, 0) << gFirstDebugError;

    // An instance asked to render in a context it does not live in refuses
    // without touching that context.
    ASSERT_TRUE(a.context->MakeCurrent());
    const fxtest::GLCensus censusA = fxtest::GLCensus::Take();
    EXPECT_EQ(a.surface.Process(*library, b1), FF_FAIL);
    EXPECT_EQ(fxtest::GLCensus::Take(), censusA);

    ASSERT_TRUE(b.context->MakeCurrent());
    for (FFInstanceID i : {b1, b2, fresh}) EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, i)), FF_SUCCESS);
    a.Release();
    b.Release();
}

TEST_F(HostContexts, AProgramOfADestroyedContextIsNeverDeletedInAnother) {
    // X compiles; X goes away with its instance still alive (a window closed).
    auto x = std::make_unique<HostContext>();
    ASSERT_TRUE(x->Create(64, 36));
    FFInstanceID orphan = Instantiate(x->surface, 0.0f);
    ASSERT_NE(orphan, nullptr);
    Render(*x, orphan, 0);

    HostContext y;
    ASSERT_TRUE(y.Create(64, 36));
    x->Release();
    x.reset();

    ASSERT_TRUE(y.context->MakeCurrent());
    FFInstanceID survivor = Instantiate(y.surface, 0.0f);
    ASSERT_NE(survivor, nullptr);
    std::vector<uint8_t> before, after;
    Render(y, survivor, 1, &before);
    const fxtest::GLCensus census = fxtest::GLCensus::Take();
    // The orphan's program and target names are numbers Y uses too.
    EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, orphan)), FF_SUCCESS);
    EXPECT_EQ(fxtest::GLCensus::Take(), census) << fxtest::GLCensus::Take().Describe();
    EXPECT_TRUE(y.HostObjectsAlive());
    Render(y, survivor, 1, &after);
    EXPECT_LE(fxtest::MaxDifference(before, after), 1);
    EXPECT_EQ(gDebugErrors, 0) << gFirstDebugError;
    EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, survivor)), FF_SUCCESS);
    y.Release();
}

// A small program and vertex array of the host's, bound while the plugin runs.
GLuint HostProgram() {
    const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4( 0.0 ); }\n";
    const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4( 1.0 ); }\n";
    GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

TEST_F(HostContexts, StateTheHostLeftOnNeitherReachesThePassesNorIsLost) {
    HostContext host;
    ASSERT_TRUE(host.Create(96, 54));
    FFInstanceID instance = Instantiate(host.surface, 3.0f);  // half scale: an offscreen pass and a copy
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> clean, dirty;
    Render(host, instance, 0);
    Render(host, instance, 1, &clean);

    const GLuint program = HostProgram();
    GLuint vertexArray = 0, sampler = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);

    // The same frame again, with everything a careless host leaves on.
    const double time = 1.0 + 1 / 30.0;
    library->CallPointer(FF_SET_TIME, &time, instance);
    host.surface.PrepareFrame();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, sampler);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE5);
    FFGLTextureStruct texture = host.surface.InputTexture();
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{1, textures, host.surface.HostFramebuffer()};
    EXPECT_EQ(Raw(library->CallPointer(FF_PROCESS_OPENGL, &frame, instance)), FF_SUCCESS);

    // All of it as the host left it.
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    GLint value = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(GLuint(value), program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(GLuint(value), vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE5);
    for (GLuint unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_SAMPLER_BINDING, &value);
        EXPECT_EQ(GLuint(value), sampler) << "unit " << unit;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // And the picture is the one a tidy host gets.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (GLuint unit = 0; unit < 16; ++unit) glBindSampler(unit, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    host.surface.ReadOutput(&dirty);
    EXPECT_LE(fxtest::MaxDifference(dirty, clean), 1);

    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteSamplers(1, &sampler);
    EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, instance)), FF_SUCCESS);
    EXPECT_EQ(gDebugErrors, 0) << gFirstDebugError;
    host.Release();
}

}  // namespace
