// What the GL test programs share: one context per process, a census of
// live GL objects, float read-back and GLEW entry-point swaps.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"

namespace fxtest {

// The process's test context (created on first use), made current.
fxhost::GLContext& SharedContext();

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Counts the GL objects that exist among the first names, per kind.
struct GLCensus {
    int programs = 0, shaders = 0, buffers = 0, vertexArrays = 0, textures = 0, framebuffers = 0,
        transformFeedbacks = 0;
    static GLCensus Take();
    bool operator==(const GLCensus& o) const;
    std::string Describe() const;
};

// Reads a rectangle of the bound read framebuffer as floats, rows bottom-up.
std::vector<float> ReadFloatPixels(GLint x, GLint y, GLsizei w, GLsizei h);
std::vector<uint8_t> ReadBytePixels(GLint x, GLint y, GLsizei w, GLsizei h);

// Replaces a GLEW entry point for the lifetime of the object.
template <typename Fn>
class EntryPointSwap {
public:
    EntryPointSwap(Fn& entry, Fn replacement) : slot(entry), saved(entry) { slot = replacement; }
    ~EntryPointSwap() { slot = saved; }
    Fn original() const { return saved; }
    EntryPointSwap(const EntryPointSwap&) = delete;
    EntryPointSwap& operator=(const EntryPointSwap&) = delete;

private:
    Fn& slot;
    Fn saved;
};

// Shader compiles and program links made through GLEW's entry points while
// it lives (the plugin under test shares the process's GLEW).
class BuildCount {
public:
    BuildCount();
    long Compiles() const;
    long Links() const;
    long Builds() const { return Compiles() + Links(); }

private:
    EntryPointSwap<PFNGLCOMPILESHADERPROC> compile;
    EntryPointSwap<PFNGLLINKPROGRAMPROC> link;
};

// GPU milliseconds of `work`, measured with a GL_TIME_ELAPSED query.
template <typename Work>
double GpuMilliseconds(Work&& work) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_TIME_ELAPSED, query);
    work();
    glEndQuery(GL_TIME_ELAPSED);
    GLuint64 ns = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    glDeleteQueries(1, &query);
    return double(ns) / 1e6;
}

// Resident set size of the process in bytes.
size_t ResidentBytes();

// The end of a test program's main: answers `result`, or, where
// FX_TEST_QUICK_EXIT is set, flushes the output and leaves at once with it,
// running no exit handler.
int LeaveAfterTests(int result);

// While it lives, every shader whose source holds `marker` is handed a
// source that does not compile, so only that program fails to build.
class ShaderBreaker {
public:
    explicit ShaderBreaker(const std::string& marker);
    ~ShaderBreaker();
    ShaderBreaker(const ShaderBreaker&) = delete;
    ShaderBreaker& operator=(const ShaderBreaker&) = delete;
    // Shaders broken so far.
    static int Broken();
};

}  // namespace fxtest
