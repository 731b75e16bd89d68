// Contexts, the display behind them and GL debug output, on real GL.
#include "DebugMessages.h"
#include "DisplayServer.h"
#include "GLContext.h"
#include "TestSupport.h"

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>

namespace fxhost {
namespace {

// A failed creation is recorded with its message through EXPECT, but the caller still receives the
// null pointer and decides whether to stop.
std::unique_ptr<GLContext> MakeContext(const ContextOptions& options = ContextOptions()) {
    std::string error;
    auto context = GLContext::Create(options, &error);
    EXPECT_TRUE(context) << error;
    return context;
}

TEST(GLContext, IsACoreProfileOfAtLeastTheAskedVersion) {
    auto context = MakeContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->MakeCurrent());
    std::string error;
    ASSERT_TRUE(LoadGLFunctions(&error)) << error;
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // The version is packed as major * 10 + minor, so 4.1 gives 41, 4.6 gives 46, and 3.3 gives 33
    // and fails. This holds while minor stays below 10.
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // Loading leaves no error behind for the first call of a plugin to trip on.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // After ClearCurrent no context is current, and CurrentNativeHandle reports that as null.
    GLContext::ClearCurrent();
    EXPECT_EQ(GLContext::CurrentNativeHandle(), nullptr);
}

TEST(GLContext, TwoContextsAreDistinctAndDestroyingTheCurrentOneLeavesNoneCurrent) {
    auto first = MakeContext(), second = MakeContext();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->NativeHandle(), second->NativeHandle());
    ASSERT_TRUE(first->MakeCurrent());
    EXPECT_EQ(GLContext::CurrentNativeHandle(), first->NativeHandle());
    ASSERT_TRUE(second->MakeCurrent());
    EXPECT_EQ(GLContext::CurrentNativeHandle(), second->NativeHandle());
    // Destroying the current context must also unbind it, leaving none current.
    second.reset();
    EXPECT_EQ(GLContext::CurrentNativeHandle(), nullptr);
    // The other context is unaffected.
    ASSERT_TRUE(first->MakeCurrent());
    EXPECT_EQ(GLContext::CurrentNativeHandle(), first->NativeHandle());
    first.reset();
}

TEST(GLContext, AnImpossibleVersionFailsWithAMessageInsteadOfEndingTheProcess) {
    ContextOptions options;
    options.major = 9;
    options.minor = 9;
    std::string error;
    // Creation at 9.9 must return null with the asked version in the message. The process keeps
    // running, as the following MakeContext shows.
    EXPECT_FALSE(GLContext::Create(options, &error));
    EXPECT_NE(error.find("9.9"), std::string::npos) << error;
    // Creation still works afterwards.
    EXPECT_TRUE(MakeContext());
}

TEST(DebugMessages, CollectsErrorsOnADebugContextOnly) {
    ContextOptions options;
    options.debug = true;
    auto debugContext = MakeContext(options);
    ASSERT_TRUE(debugContext && debugContext->MakeCurrent());
    std::string error;
    ASSERT_TRUE(LoadGLFunctions(&error)) << error;
    DebugMessages messages;
    ASSERT_TRUE(messages.Install(&error)) << error;
    // The test expects this call to raise a GL error for the debug callback to collect. glGetError
    // then clears the error flag so it does not linger.
    glEnable(GLenum(0x1234));
    glGetError();
    // TakeErrors hands over what was collected and empties the list, so the next call returns
    // nothing.
    const std::vector<std::string> errors = messages.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("GL error"), std::string::npos);
    EXPECT_TRUE(messages.TakeErrors().empty());
    messages.Uninstall();

    auto plain = MakeContext();
    ASSERT_TRUE(plain && plain->MakeCurrent());
    DebugMessages quiet;
    // On a context created without the debug flag, Install fails and says why.
    EXPECT_FALSE(quiet.Install(&error));
    EXPECT_NE(error.find("debug"), std::string::npos);
}

// Runs in a fresh process (re-executed test binary), so that the display
// server is started here and not inherited from an earlier test.
void StartOwnServerThenExit(const std::string& pidFile) {
    // With DISPLAY unset, DisplayServer::Get must start a server itself, which StartedServer
    // confirms.
    unsetenv("DISPLAY");
    std::string error;
    DisplayServer* server = DisplayServer::Get(&error);
    if (!server || !server->StartedServer()) {
        std::fprintf(stderr, "no server: %s\n", error.c_str());
        // Exit codes 2, 3 and 4 tell the parent which check failed.
        std::exit(2);
    }
    const char* exported = std::getenv("DISPLAY");
    // The started server must have exported its own name as DISPLAY.
    if (!exported || server->Name() != exported) std::exit(3);
    auto context = GLContext::Create(ContextOptions(), &error);
    if (!context || !context->MakeCurrent()) std::exit(4);
    GLContext::ClearCurrent();
    context.reset();
    // The first character of the display name is dropped, so ":5" gives /tmp/.X11-unix/X5.
    const std::string socket = "/tmp/.X11-unix/X" + server->Name().substr(1);
    // The pid and socket path are written for the parent, which checks them after this process has
    // ended.
    std::ofstream(pidFile) << server->ServerProcessId() << " " << socket;
    std::exit(0);  // the server goes with the process
}

TEST(DisplayServer, StartsItsOwnXvfbWithoutDisplayAndStopsItAtExit) {
    // The threadsafe style runs the death test in a re-executed test binary, giving the child the
    // fresh process the server check needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string pidFile = test::TempPath("xvfb.pid");
    // Removing an old report keeps a stale pid from passing. With no file, pid stays 0 and the
    // ASSERT below fails.
    std::remove(pidFile.c_str());
    EXPECT_EXIT(StartOwnServerThenExit(pidFile), ::testing::ExitedWithCode(0), "");
    std::ifstream in(pidFile);
    long pid = 0;
    std::string socket;
    in >> pid >> socket;
    ASSERT_GT(pid, 0) << "the child did not report its server";
    // Signal 0 only tests whether the process exists, so a nonzero return means the server ended
    // with the child.
    EXPECT_NE(kill(pid_t(pid), 0), 0) << "Xvfb " << pid << " still runs";
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket << " left behind";
}

}  // namespace
}  // namespace fxhost
