// Shared pieces of the fxhost tests: a GL fixture, pixel reads, decoding
// files back with the ffmpeg command, and where to find a plugin.
#pragma once

#include "ChildProcess.h"
#include "GLContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fxhost::test {

// One context for the whole suite, current on the test thread.
class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        context_ = GLContext::Create(ContextOptions(), &error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(context_->MakeCurrent());
        ASSERT_TRUE(LoadGLFunctions(&error)) << error;
    }
    static void TearDownTestSuite() { context_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(context_) << "no GL context";
        ASSERT_TRUE(context_->MakeCurrent());
    }

    static inline std::unique_ptr<GLContext> context_;
};

// RGBA8 texels of a texture, rows bottom-up as GL stores them.
inline std::vector<uint8_t> ReadTexture(GLuint texture, int x, int y, int width, int height) {
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// Decodes a file with ffmpeg into raw pixels of the given format; `bytes` is
// how many to expect. Empty on failure.
inline std::vector<uint8_t> DecodeWithFFmpeg(const std::string& path, const std::string& pixelFormat, size_t bytes) {
    std::string error;
    auto decoder = ChildProcess::Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path,
                                        "-f", "rawvideo", "-pix_fmt", pixelFormat, "pipe:1"},
                                       ChildProcess::Pipe::FromChild, &error);
    if (!decoder) return {};
    std::vector<uint8_t> data(bytes);
    const bool read = decoder->ReadExact(data.data(), data.size());
    uint8_t extra = 0;
    const bool more = decoder->ReadExact(&extra, 1);
    if (decoder->Finish() != 0 || !read || more) return {};
    return data;
}

inline std::string TempPath(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : unique)
        if (c == '/') c = '_';
    return ::testing::TempDir() + "fxhost_" + unique + "_" + name;
}

// The plugin the tests drive: ours when it is part of the build, else the
// library named by FXHOST_TEST_PLUGIN. Empty when there is none.
inline std::string TestPluginPath() {
#ifdef FXHOST_TEST_PLUGIN
    return FXHOST_TEST_PLUGIN;
#else
    const char* path = std::getenv("FXHOST_TEST_PLUGIN");
    return path ? path : "";
#endif
}

}  // namespace fxhost::test
