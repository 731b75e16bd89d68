// The pass timings across GL contexts: each context times with queries it
// made itself, and they go with the last instance that rendered there.
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "EngineHarness.h"
#include "PassTimer.h"
#include "StderrCapture.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

class PassTimerTest : public fxtest::GLTest {
protected:
    static std::unique_ptr<fxhost::GLContext> MakeContext() {
        std::string error;
        auto context = fxhost::GLContext::Create({}, &error);
        EXPECT_NE(context, nullptr) << error;
        return context;
    }
    static GLenum Frame(EngineHarness& host, double seconds) {
        EXPECT_EQ(host.Frame(seconds), FF_SUCCESS);
        return glGetError();
    }
};

TEST_F(PassTimerTest, TwoContextsRenderingInTurnRaiseNoError) {
    ASSERT_TRUE(diagnostics::PassTimesEnabled()) << "run with FX_PASS_TIMES set";
    const int contextsBefore = diagnostics::PassTimerContextCount();
    auto other = MakeContext();
    ASSERT_NE(other, nullptr);
    PlainEffect here, there;
    {
        EngineHarness a(here, 160, 90);
        ASSERT_TRUE(other->MakeCurrent());
        {
            EngineHarness b(there, 160, 90);
            ASSERT_TRUE(a.Ready() && b.Ready());
            // 30 render calls of both instances: one line, whatever the count before.
            fxhost::StderrCapture capture;
            std::string error, text;
            ASSERT_TRUE(capture.Begin(&error)) << error;
            for (int i = 0; i < 15; ++i) {
                ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
                EXPECT_EQ(Frame(a, i / 60.0), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
                ASSERT_TRUE(other->MakeCurrent());
                EXPECT_EQ(Frame(b, i / 60.0), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
            }
            ASSERT_TRUE(capture.End(&text, &error)) << error;
            const std::regex line(
                R"(passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ main [0-9.]+ )"
                R"(blit [0-9.]+ debris [0-9.]+\n)");
            const auto lines = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
            EXPECT_EQ(lines, 1) << text;
            EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore + 2);

            ASSERT_TRUE(other->MakeCurrent());
        }
        ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    }
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore) << "the last instance took the queries";
}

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
            GLint running = -1;
            glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
            EXPECT_EQ(running, 0) << "no segment left running after the frame";
        }
        context.reset();
    }
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
}

TEST_F(PassTimerTest, ReleasedWhileAnotherContextIsCurrentTouchesNeither) {
    const int contextsBefore = diagnostics::PassTimerContextCount();
    auto other = MakeContext();
    ASSERT_NE(other, nullptr);
    diagnostics::PassTimerHold here, there;
    here.Hold();
    diagnostics::BeginPassSegment(diagnostics::kMain);
    ASSERT_TRUE(other->MakeCurrent());
    there.Hold();
    diagnostics::BeginPassSegment(diagnostics::kMain);
    diagnostics::ReportPassTimes();
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    there.Release();  // its queries are forgotten, not deleted here
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore + 1);
    diagnostics::ReportPassTimes();  // ends this context's running segment
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    here.Release();
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore);
    here.Release();  // twice is harmless
}

TEST_F(PassTimerTest, TwoInstancesOfOneContextShareItsQueries) {
    const int contextsBefore = diagnostics::PassTimerContextCount();
    PlainEffect first, second;
    EngineHarness a(first, 160, 90), b(second, 160, 90);
    EXPECT_EQ(Frame(a, 0.0), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Frame(b, 0.0), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore + 1);
    first.DeInitGL();
    EXPECT_EQ(Frame(b, 0.1), static_cast<GLenum>(GL_NO_ERROR)) << "the other instance's queries stay";
    second.DeInitGL();
    EXPECT_EQ(diagnostics::PassTimerContextCount(), contextsBefore);
    second.DeInitGL();  // twice is harmless
    const FFGLViewportStruct viewport{0, 0, 160, 90};
    ASSERT_EQ(first.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(second.InitGL(&viewport), FF_SUCCESS);
}

}  // namespace
