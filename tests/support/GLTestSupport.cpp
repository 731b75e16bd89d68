/*
 * Backs the GL test helpers: one debug context per process created on first use, a count of live
 * GL objects by kind, pixel and resident-memory read-back, and hooks that swap GLEW's function
 * pointers. ShaderBreaker and BuildCount keep their state in file-level globals that their
 * replacement entry points read, because those plain function pointers carry no object.
 * LeaveAfterTests decides how the process ends once the test results are in.
 */
#include "GLTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fxtest {

fxhost::GLContext& SharedContext() {
    // Built once in a function-local static. Without a context or GL entry points no test can run,
    // so the process aborts with the reason on stderr.
    static std::unique_ptr<fxhost::GLContext> context = [] {
        std::string error;
        fxhost::ContextOptions options;
        options.debug = true;
        auto created = fxhost::GLContext::Create(options, &error);
        if (!created) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::abort();
        }
        // The new context is made current before the GL entry points are loaded.
        created->MakeCurrent();
        if (!fxhost::LoadGLFunctions(&error)) {
            std::fprintf(stderr, "no GL entry points: %s\n", error.c_str());
            std::abort();
        }
        return created;
    }();
    return *context;
}

void GLTest::SetUp() {
    ASSERT_TRUE(SharedContext().MakeCurrent());
    // glGetError hands back one error flag per call, so the loop drains every error that earlier
    // code left behind before the test starts.
    while (glGetError() != GL_NO_ERROR) {
    }
}

GLCensus GLCensus::Take() {
    GLCensus c;
    // Only names 1 to 4096 are probed, so objects with higher names are not counted.
    for (GLuint name = 1; name <= 4096; ++name) {
        c.programs += glIsProgram(name) == GL_TRUE;
        c.shaders += glIsShader(name) == GL_TRUE;
        c.buffers += glIsBuffer(name) == GL_TRUE;
        c.vertexArrays += glIsVertexArray(name) == GL_TRUE;
        c.textures += glIsTexture(name) == GL_TRUE;
        c.framebuffers += glIsFramebuffer(name) == GL_TRUE;
        c.transformFeedbacks += glIsTransformFeedback(name) == GL_TRUE;
    }
    return c;
}

bool GLCensus::operator==(const GLCensus& o) const {
    return programs == o.programs && shaders == o.shaders && buffers == o.buffers &&
           vertexArrays == o.vertexArrays && textures == o.textures && framebuffers == o.framebuffers &&
           transformFeedbacks == o.transformFeedbacks;
}

std::string GLCensus::Describe() const {
    std::ostringstream s;
    s << "programs " << programs << ", shaders " << shaders << ", buffers " << buffers << ", vertex arrays "
      << vertexArrays << ", textures " << textures << ", framebuffers " << framebuffers << ", transform feedbacks "
      << transformFeedbacks;
    return s.str();
}

std::vector<float> ReadFloatPixels(GLint x, GLint y, GLsizei w, GLsizei h) {
    std::vector<float> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Pack alignment 1 writes rows without padding, matching the vector's w*h*4 size. The setting
    // stays in effect after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::vector<uint8_t> ReadBytePixels(GLint x, GLint y, GLsizei w, GLsizei h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    // The first two fields of statm are the total and resident sizes in pages. If the file cannot
    // be opened or parsed, this reports 0 bytes.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    // For example, 25,000 resident pages of 4096 bytes give 102,400,000 bytes.
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

namespace {
std::string gMarker;
int gBroken = 0;
PFNGLSHADERSOURCEPROC gRealShaderSource = nullptr;
void GLAPIENTRY BreakingShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths) {
    static const GLchar* const kBroken = "#version 410 core\nnot a shader\n";
    for (GLsizei i = 0; i < count; ++i)
        if (texts[i] != nullptr && std::strstr(texts[i], gMarker.c_str()) != nullptr) {
            ++gBroken;
            gRealShaderSource(shader, 1, &kBroken, nullptr);
            return;
        }
    gRealShaderSource(shader, count, texts, lengths);
}
}  // namespace

ShaderBreaker::ShaderBreaker(const std::string& marker) {
    gMarker = marker;
    gBroken = 0;
    // The real pointer is kept for forwarding and is put back by the destructor. Because the state
    // is global, only the latest breaker's marker applies.
    gRealShaderSource = __glewShaderSource;
    __glewShaderSource = BreakingShaderSource;
}

ShaderBreaker::~ShaderBreaker() { __glewShaderSource = gRealShaderSource; }

int ShaderBreaker::Broken() { return gBroken; }

namespace {
long gCompiles = 0, gLinks = 0;
PFNGLCOMPILESHADERPROC gRealCompile = nullptr;
PFNGLLINKPROGRAMPROC gRealLink = nullptr;
void GLAPIENTRY CountingCompile(GLuint shader) {
    ++gCompiles;
    gRealCompile(shader);
}
void GLAPIENTRY CountingLink(GLuint program) {
    ++gLinks;
    gRealLink(program);
}
}  // namespace

// The swaps install the counting functions on construction. Their saved originals go into globals
// because the counting functions are plain function pointers. Both counts restart at zero with
// each BuildCount.
BuildCount::BuildCount() : compile(__glewCompileShader, CountingCompile), link(__glewLinkProgram, CountingLink) {
    gRealCompile = compile.original();
    gRealLink = link.original();
    gCompiles = gLinks = 0;
}

long BuildCount::Compiles() const { return gCompiles; }
long BuildCount::Links() const { return gLinks; }

int LeaveAfterTests(int result) {
    if (std::getenv("FX_TEST_QUICK_EXIT") == nullptr) return result;
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and may drop buffered output, so stdout
    // and stderr are flushed first.
    std::_Exit(result);
}

}  // namespace fxtest
