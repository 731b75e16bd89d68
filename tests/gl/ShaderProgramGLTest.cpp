// Programs shared through the cache, compile errors, the location cache.
#include <string>

#include "DebugPrint.h"
#include "GLTestSupport.h"
#include "ProgramCache.h"
#include "RenderTarget.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"
#include "platform.h"

namespace {

using ffglex::ProgramCache;
using ffglex::ShaderProgram;

// Vertex stage for most tests: it reads the position from attribute location 0 and the texture
// coordinate from location 1, and passes both through unchanged.
const char* kVertex = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
void main() { gl_Position = vPosition; uv = vUV; }
)";

// Fragment stage that paints every pixel with the `colour` uniform, so DrawWith can set red and
// read it back from a single pixel.
const char* kFragment = R"(#version 410 core
uniform vec4 colour;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = colour; }
)";

// Counts calls to glCreateShader. A compile that builds a fresh program raises the count by two
// (vertex and fragment), while a cache hit leaves it unchanged.
int gCreatedShaders = 0;
PFNGLCREATESHADERPROC gRealCreateShader = nullptr;
// Replaces the loader's entry point while an EntryPointSwap is alive, then forwards to the real
// function saved in SetUp, so GL still does the work.
GLuint GLAPIENTRY CountingCreateShader(GLenum type) {
    ++gCreatedShaders;
    return gRealCreateShader(type);
}

// Counts calls to glGetUniformLocation. Unlike gRealCreateShader, the real pointer is saved inside
// the test that swaps it in, not in SetUp.
int gLocationQueries = 0;
PFNGLGETUNIFORMLOCATIONPROC gRealGetUniformLocation = nullptr;
GLint GLAPIENTRY CountingGetUniformLocation(GLuint program, const GLchar* name) {
    ++gLocationQueries;
    return gRealGetUniformLocation(program, name);
}

// Collects every text passed to the debug output sink; each compile-error case clears it first.
std::string gDebugOutput;
void CaptureDebugOutput(const char* text) { gDebugOutput += text; }

class ShaderProgramTest : public fxtest::GLTest {
protected:
    // Saves the real glCreateShader before any test swaps it, and resets the counter so each test
    // counts from zero.
    void SetUp() override {
        fxtest::GLTest::SetUp();
        gRealCreateShader = __glewCreateShader;
        gCreatedShaders = 0;
    }

    // Draws `program` with `colour` into a 4x4 target and answers the centre pixel.
    std::vector<uint8_t> DrawWith(ShaderProgram& program, float r) {
        // The target and quad are created and released on every call, and both bindings end before
        // the releases, so neither object is still bound when it is deleted.
        ffglex::RenderTarget target;
        ffglex::ScreenQuad quad;
        EXPECT_TRUE(target.Initialise(4, 4, GL_RGBA8));
        EXPECT_TRUE(quad.Initialise());
        ScopedFramebufferBinding fb(target.GetFramebufferId());
        glViewport(0, 0, 4, 4);
        ScopedProgramBinding use(program.GetProgramId());
        // The program is bound by the scope above when the uniform is set.
        program.SetVec4("colour", r, 0.0f, 0.0f, 1.0f);
        quad.Draw();
        // Reads one pixel at (2, 2), the centre of the 4x4 target; byte [0] is red, so r = 1.0
        // reads back as 255.
        auto pixels = fxtest::ReadBytePixels(2, 2, 1, 1);
        use.EndScope();
        fb.EndScope();
        quad.Release();
        target.Release();
        return pixels;
    }
};

// Two objects compiled from the same texts on one context share one GL program and one cache
// entry. The program outlives the first Release and is deleted only on the last.
TEST_F(ShaderProgramTest, IdenticalTextsOnOneContextShareOneProgram) {
    fxtest::EntryPointSwap<PFNGLCREATESHADERPROC> swap(__glewCreateShader, CountingCreateShader);
    const size_t entriesBefore = ProgramCache::Instance().EntryCount();
    ShaderProgram first, second;
    ASSERT_TRUE(first.Compile(kVertex, kFragment));
    EXPECT_EQ(gCreatedShaders, 2);
    ASSERT_TRUE(second.Compile(kVertex, kFragment));
    EXPECT_EQ(gCreatedShaders, 2) << "the second build must reuse the first program";
    EXPECT_EQ(first.GetProgramId(), second.GetProgramId());
    // The cache is a process-wide singleton that other tests may already have filled, so counts
    // are checked relative to the value before the test.
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore + 1);

    const GLuint shared = second.GetProgramId();
    first.Release();
    EXPECT_EQ(first.GetProgramId(), 0u);
    // This is an ASSERT because the draw below would otherwise use a deleted program.
    ASSERT_EQ(glIsProgram(shared), GL_TRUE);
    EXPECT_EQ(DrawWith(second, 1.0f)[0], 255) << "the survivor still renders";

    second.Release();
    EXPECT_EQ(glIsProgram(shared), GL_FALSE);
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore);
}

// The cache keys on the current context as well, so the same texts on a second context add a
// second entry. Each Release runs while its own context is current.
TEST_F(ShaderProgramTest, SecondContextGetsItsOwnProgram) {
    std::string error;
    auto other = fxhost::GLContext::Create({}, &error);
    ASSERT_NE(other, nullptr) << error;
    const size_t entriesBefore = ProgramCache::Instance().EntryCount();

    ShaderProgram here, there;
    ASSERT_TRUE(here.Compile(kVertex, kFragment));
    // Switches to the new context before the second compile; `here` belongs to the shared context.
    ASSERT_TRUE(other->MakeCurrent());
    ASSERT_TRUE(there.Compile(kVertex, kFragment));
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore + 2);
    EXPECT_EQ(glIsProgram(there.GetProgramId()), GL_TRUE);
    there.Release();
    // Returns to the shared context so that `here` is checked and released on the context that
    // owns it.
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    EXPECT_EQ(glIsProgram(here.GetProgramId()), GL_TRUE);
    here.Release();
    EXPECT_EQ(ProgramCache::Instance().EntryCount(), entriesBefore);
}

// Compiling again on the same object first drops its own share. As the sole user it empties the
// entry, so the second compile builds from scratch: 2 + 2 = 4 shaders.
TEST_F(ShaderProgramTest, CompilingAgainReleasesFirstSoASoleUserRebuilds) {
    fxtest::EntryPointSwap<PFNGLCREATESHADERPROC> swap(__glewCreateShader, CountingCreateShader);
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, kFragment));
    ASSERT_TRUE(program.Compile(kVertex, kFragment));
    EXPECT_EQ(gCreatedShaders, 4);
    EXPECT_TRUE(program.IsReady());
    program.Release();
}

// An empty vertex text and a null fragment text are refused before the existing program is
// touched, so the id stays the same and is still a live program.
TEST_F(ShaderProgramTest, EmptyTextsFailAndKeepTheProgram) {
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, kFragment));
    const GLuint id = program.GetProgramId();
    EXPECT_FALSE(program.Compile("", kFragment));
    EXPECT_FALSE(program.Compile(kVertex, nullptr));
    EXPECT_EQ(program.GetProgramId(), id);
    EXPECT_EQ(glIsProgram(id), GL_TRUE);
    program.Release();
    program.Release();  // twice is harmless
    EXPECT_FALSE(program.IsReady());
}

// Each failing compile must put one prefixed message on the debug sink and the same text once on
// standard output, and must leave no GL objects behind. The third case also expects the fragment
// prefix.
TEST_F(ShaderProgramTest, CompileErrorsGoToBothOutputsOnceAndLeaveNothing) {
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* prefix;
    };
    const Case cases[] = {
        {"fragment syntax", kVertex, "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = ; }\n",
         "Fragment Shader error: "},
        {"vertex syntax", "#version 410 core\nvoid main() { gl_Position = vec4(1) }\n", kFragment,
         "Vertex Shader error: "},
        {"link: missing main", kVertex, "#version 410 core\nout vec4 fragColor;\nvoid notMain() {}\n",
         "Fragment Shader error: "},
    };
    // The census is taken once before the loop, so a case that leaks a shader or program fails its
    // own check and every later one.
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    for (const Case& c : cases) {
        gDebugOutput.clear();
        // The sink is installed and stdout captured only around Compile; the sink is removed
        // before any assertion runs.
        platform::SetDebugOutputSink(CaptureDebugOutput);
        testing::internal::CaptureStdout();
        ShaderProgram program;
        EXPECT_FALSE(program.Compile(c.vertex, c.fragment)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        platform::SetDebugOutputSink(nullptr);

        EXPECT_FALSE(program.IsReady()) << c.what;
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(gDebugOutput.rfind(c.prefix, 0), 0u) << c.what << ": " << gDebugOutput;
        // Requires at least three characters beyond the prefix, so a compiler log must follow it.
        EXPECT_GT(gDebugOutput.size(), std::string(c.prefix).size() + 2) << "the compiler's log follows";
        EXPECT_EQ(out, gDebugOutput) << "the same text, once, on standard output";
        // Searching from position 1 finds any second copy of the prefix after the start.
        EXPECT_EQ(out.find(c.prefix, 1), std::string::npos) << "reported once";
        EXPECT_EQ(fxtest::GLCensus::Take(), before) << c.what;
    }
}

// A missing uniform's location of -1 is cached like any other. Three rounds of two names, plus
// FindUniform, make only two real queries.
TEST_F(ShaderProgramTest, MissingUniformIsQueriedOnceAndIgnored) {
    // The real pointer is saved here, before the swap below replaces it.
    gRealGetUniformLocation = __glewGetUniformLocation;
    gLocationQueries = 0;
    fxtest::EntryPointSwap<PFNGLGETUNIFORMLOCATIONPROC> swap(__glewGetUniformLocation, CountingGetUniformLocation);
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, kFragment));
    ScopedProgramBinding use(program.GetProgramId());
    for (int i = 0; i < 3; ++i) {
        program.SetFloat("notDeclared", 1.0f);
        program.SetVec4("colour", 1.0f, 0.0f, 0.0f, 1.0f);
    }
    EXPECT_EQ(program.FindUniform("notDeclared"), -1);
    // One query per distinct name across six setter calls and the FindUniform call.
    EXPECT_EQ(gLocationQueries, 2);
    // Setting the missing uniform must raise no GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    use.EndScope();
    program.Release();
}

// The location cache must key on a name's characters, not on the address of its buffer. The same
// std::string keeps its buffer and length, and only its last character changes.
TEST_F(ShaderProgramTest, ABufferReusedForAnotherNameFindsThatName) {
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, R"(#version 410 core
uniform float a_rather_long_uniform_name_1;
uniform float a_rather_long_uniform_name_2;
out vec4 fragColor;
void main() { fragColor = vec4( a_rather_long_uniform_name_1, a_rather_long_uniform_name_2, 0.0, 1.0 ); }
)"));
    // These reference locations come straight from GL and bypass the program's cache.
    const GLint first = glGetUniformLocation(program.GetProgramId(), "a_rather_long_uniform_name_1");
    const GLint second = glGetUniformLocation(program.GetProgramId(), "a_rather_long_uniform_name_2");
    ASSERT_NE(first, second);
    // One buffer, the same length, a different last character.
    std::string name = "a_rather_long_uniform_name_1";
    // The second round hits entries filled in the first, so a cache keyed by pointer would return
    // the wrong location there.
    for (int round = 0; round < 2; ++round) {
        name.back() = '1';
        EXPECT_EQ(program.FindUniform(name), first);
        name.back() = '2';
        EXPECT_EQ(program.FindUniform(name), second);
    }
    program.Release();
}

// DebugPrint sends the text and then a separate newline to the sink, and only afterwards writes
// "hello\n" once to standard output. The sink's two calls are recorded as they happen, and the
// captured output is appended afterwards.
TEST(DebugPrint, DebuggerOutputFirstThenStandardOutput) {
    static std::string order;
    order.clear();
    // `order` is static so that this capture-less lambda can reach it and still convert to a plain
    // function pointer.
    platform::SetDebugOutputSink([](const char* text) { order += std::string("[dbg:") + text + "]"; });
    testing::internal::CaptureStdout();
    DebugPrint("hello");
    order += "[out:" + testing::internal::GetCapturedStdout() + "]";
    platform::SetDebugOutputSink(nullptr);
    EXPECT_EQ(order, "[dbg:hello][dbg:\n][out:hello\n]");
}

}  // namespace
