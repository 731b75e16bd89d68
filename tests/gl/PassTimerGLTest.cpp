// The pass timings across GL contexts: each context times with queries it
// made itself, and they go with the last instance that rendered there.
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "ContextIdentity.h"
#include "EngineHarness.h"
#include "PassTimer.h"
#include "StderrCapture.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

// Fixture for the pass-timer tests. Each test that switches or destroys contexts makes
// fxtest::SharedContext() current again before it ends, so later tests draw in the context they
// expect.
class PassTimerTest : public fxtest::GLTest {
protected:
    // Creates a fresh context with default options. On failure it records a non-fatal failure
    // carrying the error text and returns null, so each caller still asserts non-null before using
    // it.
    static std::unique_ptr<fxhost::GLContext> MakeContext() {
        std::string error;
        auto context = fxhost::GLContext::Create({}, &error);
        EXPECT_NE(context, nullptr) << error;
        return context;
    }
    // Runs one host frame, expects success and returns glGetError(). GL errors belong to the
    // context that is current, so the caller learns whether this frame left an error in that
    // context.
    static GLenum Frame(EngineHarness& host, double seconds) {
        EXPECT_EQ(host.Frame(seconds), FF_SUCCESS);
        return glGetError();
    }
};

// Needs FX_PASS_TIMES, because only then is the stderr report line written. It fails rather than
// skips when the variable is missing.
TEST_F(PassTimerTest, TwoContextsRenderingInTurnRaiseNoError) {
    ASSERT_TRUE(diagnostics::PassTimesEnabled()) << "run with FX_PASS_TIMES set";
    // Counts are compared against the count at the start, because earlier tests in the process may
    // still have contexts registered with the timer.
    const int contextsBefore = diagnostics::PassTimerContextCount();
    auto other = MakeContext();
    ASSERT_NE(other, nullptr);
    PlainEffect here, there;
    {
        // a is built while the shared context is current; b is built after other is made current.
        // Each instance's GL objects therefore live in a different context.
        EngineHarness a(here, 160, 90);
        ASSERT_TRUE(other->MakeCurrent());
        {
            EngineHarness b(there, 160, 90);
            ASSERT_TRUE(a.Ready() && b.Ready());
            // 30 render calls of both instances: one line, whatever the count before.
            fxhost::StderrCapture capture;
            std::string error, text;
            ASSERT_TRUE(capture.Begin(&error)) << error;
            // The current context alternates on every frame. The timer has to use the queries of
            // whichever context is current; using the other context's query names would show up as
            // a GL error from Frame.
            for (int i = 0; i < 15; ++i) {
                ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
                EXPECT_EQ(Frame(a, i / 60.0), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
                ASSERT_TRUE(other->MakeCurrent());
                EXPECT_EQ(Frame(b, i / 60.0), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
            }
            ASSERT_TRUE(capture.End(&text, &error)) << error;
            // Matches one whole report line with the eight segment names in this order. Counting
            // regex matches, not newlines, means any other stderr output in the capture does not
            // affect the count.
            const std::regex line(
                R"(passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ main [0-9.]+ )"
                R"(blit [0-9.]+ debris [0-9.]+\n)");
            const auto lines = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
            EXPECT_EQ(lines, 1) << text;
            // One timer entry for each of the two contexts that rendered.
            EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore + 2);

            // b is destroyed with other current, the context it rendered in.
            ASSERT_TRUE(other->MakeCurrent());
        }
        // a is destroyed with the shared context current, for the same reason.
        ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    }
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore) << "the last instance took the queries";
}

// The same effect object renders in two contexts made one after the other, and the first is
// destroyed before the second exists. The second round must time without touching anything left
// from the first.
TEST_F(PassTimerTest, ANewContextAfterTheOldOneIsDestroyedTimesAgain) {
    PlainEffect effect;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto context = MakeContext();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->MakeCurrent());
        {
            EngineHarness host(effect, 160, 90);
            ASSERT_TRUE(host.Ready());
            for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(host, i / 60.0), static_cast<GLenum>(GL_NO_ERROR));
            // running starts at -1, so a query call that writes nothing also fails the check. Zero
            // means no GL_TIME_ELAPSED query is active, so every segment begun in the frame was
            // ended.
            GLint running = -1;
            glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
            EXPECT_EQ(running, 0) << "no segment left running after the frame";
        }
        // The context is reset only after the harness scope has closed, so the instance's clean-up
        // ran while its context was still alive.
        context.reset();
    }
    // The destroyed context was the current one, so the shared context is made current again.
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
}

// The handle a new context may inherit from a destroyed one; GLX cannot be
// made to reuse one, so the test reports it through the identity's seam.
void* gReportedHandle = nullptr;
// Handle source installed below. While any context is current it reports the destroyed context's
// handle, so a successor looks like the old one. With none current it reports null.
void* ReportedHandle() {
    return fxhost::GLContext::CurrentNativeHandle() != nullptr ? gReportedHandle : nullptr;
}

// Counts glDeleteQueries calls by name count. The wrapper forwards to the real entry point, which
// is saved in gRealDeleteQueries before the swap.
int gQueryDeletes = 0;
PFNGLDELETEQUERIESPROC gRealDeleteQueries = nullptr;
void GLAPIENTRY CountingDeleteQueries(GLsizei n, const GLuint* names) {
    gQueryDeletes += n;
    gRealDeleteQueries(n, names);
}

// The successor shares the destroyed context's handle, and the host has made queries under the
// same names the old timer used. The stale instance must neither render with those names nor
// delete them.
TEST_F(PassTimerTest, AContextUnderTheHandleOfADestroyedOneNeitherUsesNorDeletesItsQueries) {
    auto old = MakeContext();
    ASSERT_TRUE(old && old->MakeCurrent());
    // The handle is read before old is destroyed; afterwards it can only come from this global.
    gReportedHandle = old->NativeHandle();
    ffglex::SetContextHandleSource(&ReportedHandle);

    // An instance renders in the old context, which then goes without a
    // clean-up; the instance's own input and output go with it.
    PlainEffect abandoned;
    // abandoned is driven by hand, not through EngineHarness, so nothing cleans it up when old
    // goes. Its input texture and output framebuffer are made in old and vanish with it.
    const FFGLViewportStruct viewport{0, 0, 160, 90};
    ASSERT_EQ(abandoned.InitGL(&viewport), FF_SUCCESS);
    GLuint input = 0, output = 0, outputTexture = 0;
    glGenTextures(1, &input);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 160, 90, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenTextures(1, &outputTexture);
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 160, 90, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &output);
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    // FFGL texture layout: width, height, hardware width, hardware height, then the GL texture
    // name.
    FFGLTextureStruct texture{160, 90, 160, 90, input};
    FFGLTextureStruct* textures[1] = {&texture};
    // One input texture, drawn into the output framebuffer as the host FBO.
    ProcessOpenGLStruct process{1, textures, output};
    // Two frames, so the timer made queries in old and used them.
    for (int i = 0; i < 2; ++i) {
        abandoned.SetTime(i / 60.0);
        ASSERT_EQ(abandoned.ProcessOpenGL(&process), FF_SUCCESS);
    }
    // Taken after abandoned rendered, so it includes old's entry.
    const int contexts = diagnostics::PassTimerContextCount();
    // Cleared before old is destroyed, so no destroyed context stays current.
    fxhost::GLContext::ClearCurrent();
    old.reset();

    auto successor = MakeContext();
    ASSERT_TRUE(successor && successor->MakeCurrent());
    // The host's own queries, under the names the old context's had.
    std::vector<GLuint> hostQueries(3 * diagnostics::kSegmentCount);
    glGenQueries(GLsizei(hostQueries.size()), hostQueries.data());
    for (GLuint query : hostQueries) {
        glBeginQuery(GL_TIME_ELAPSED, query);
        glEndQuery(GL_TIME_ELAPSED);
    }
    // Binding 0 leaves the successor's default framebuffer bound; the output name belonged to old.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    EXPECT_EQ(abandoned.ProcessOpenGL(&process), FF_FAIL) << "rendered with another context's objects";
    {
        // A new instance rendering under the reused handle must be counted as a new context:
        // contexts + 1, not a reuse of old's entry.
        PlainEffect effect;
        EngineHarness host(effect, 160, 90);
        ASSERT_TRUE(host.Ready());
        EXPECT_EQ(Frame(host, 0.0), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(diagnostics::PassTimerContextCount(), contexts + 1) << "timed with the old context's queries";

        // The real pointer is saved before the swap replaces it; CountingDeleteQueries forwards
        // through it.
        gRealDeleteQueries = __glewDeleteQueries;
        fxtest::EntryPointSwap<PFNGLDELETEQUERIESPROC> swap(__glewDeleteQueries, &CountingDeleteQueries);
        gQueryDeletes = 0;
        // abandoned cleans up while the successor is current. Zero deletes and the host's queries
        // still existing show it forgot old's queries without deleting names in this context.
        abandoned.DeInitGL();
        EXPECT_EQ(gQueryDeletes, 0);
        for (GLuint query : hostQueries) EXPECT_EQ(glIsQuery(query), GL_TRUE) << "host query " << query << " deleted";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Minus one from the count taken after abandoned rendered: both old's entry and the
    // successor's entry are gone once both instances are cleaned up.
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contexts - 1);
    glDeleteQueries(GLsizei(hostQueries.size()), hostQueries.data());
    // Restores the real handle source for later tests.
    ffglex::SetContextHandleSource(nullptr);
    fxhost::GLContext::ClearCurrent();
    successor.reset();
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
}

// Holds and segments are driven directly, with no engine, one in each context.
TEST_F(PassTimerTest, ReleasedWhileAnotherContextIsCurrentTouchesNeither) {
    const int contextsBefore = diagnostics::PassTimerContextCount();
    auto other = MakeContext();
    ASSERT_NE(other, nullptr);
    diagnostics::PassTimerHold here, there;
    here.Hold();
    // Begins a segment in the shared context, so it has a running query.
    diagnostics::BeginPassSegment(diagnostics::kMain);
    ASSERT_TRUE(other->MakeCurrent());
    there.Hold();
    diagnostics::BeginPassSegment(diagnostics::kMain);
    // Run in other, so it ends other's running segment.
    diagnostics::ReportPassTimes();
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    there.Release();  // its queries are forgotten, not deleted here
    // Only here's entry is left.
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore + 1);
    diagnostics::ReportPassTimes();  // ends this context's running segment
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    here.Release();
    // Releasing the last hold drops the shared context's entry.
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore);
    here.Release();  // twice is harmless
}

// Both instances render in the shared context: one entry between them.
TEST_F(PassTimerTest, TwoInstancesOfOneContextShareItsQueries) {
    const int contextsBefore = diagnostics::PassTimerContextCount();
    PlainEffect first, second;
    EngineHarness a(first, 160, 90), b(second, 160, 90);
    EXPECT_EQ(Frame(a, 0.0), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Frame(b, 0.0), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore + 1);
    // The entry outlives the first instance's clean-up, so the second instance still renders
    // without error.
    first.DeInitGL();
    EXPECT_EQ(Frame(b, 0.1), static_cast<GLenum>(GL_NO_ERROR)) << "the other instance's queries stay";
    second.DeInitGL();
    // The second instance's clean-up drops the entry.
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore);
    second.DeInitGL();  // twice is harmless
    // Both are initialised again, so the test ends with the instances as the harnesses set them
    // up.
    const FFGLViewportStruct viewport{0, 0, 160, 90};
    ASSERT_EQ(first.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(second.InitGL(&viewport), FF_SUCCESS);
}

}  // namespace
