/*
 * Builds a vertex and fragment program in two steps, Start and Finish, and shares it per context
 * through ProgramCache, keyed by both source texts. Start either takes a cached entry or compiles,
 * links and registers a new one. Finish asks GL for link status, reports the failing log and drops
 * the stages. pending marks a program whose status has not been asked yet. Uniform locations are
 * cached in a recent-name table and a map, both emptied whenever the program changes.
 */
#include "ShaderProgram.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "CompilerLog.h"
#include "DebugPrint.h"
#include "platform.h"

namespace ffglex {

namespace {
// Counts, across the process, Finish calls that found a parallel build still running.
std::atomic<long> gWaits{0};
}  // namespace

long ShaderProgram::Waits() { return gWaits.load(); }

bool ShaderProgram::ParallelBuilds() {
    return GLEW_KHR_parallel_shader_compile == GL_TRUE || GLEW_ARB_parallel_shader_compile == GL_TRUE;
}

bool ShaderProgram::Compile(const std::string& vertexText, const std::string& fragmentText) {
    return Compile(vertexText.c_str(), fragmentText.c_str());
}

bool ShaderProgram::Compile(const char* vertexText, const char* fragmentText) {
    return Start(vertexText, fragmentText) && Finish();
}

bool ShaderProgram::Start(const std::string& vertexText, const std::string& fragmentText) {
    return Start(vertexText.c_str(), fragmentText.c_str());
}

bool ShaderProgram::Start(const char* vertexText, const char* fragmentText) {
    // Null or empty text fails before Release, so the program already held stays as it was.
    if (vertexText == nullptr || vertexText[0] == 0) return false;
    if (fragmentText == nullptr || fragmentText[0] == 0) return false;
    Release();

    context.Capture();
    std::string key = ProgramCache::MakeKey(vertexText, fragmentText);
    ProgramCache& cache = ProgramCache::Instance();
    // No stages are made for a cached program, so ReportFailure stays silent if it failed.
    if (ProgramCache::Entry* entry = cache.Acquire(context.Get(), key)) {
        // Its builder may not have finished it: Finish asks GL.
        sharedEntry = entry;
        program = entry->program;
        pending = true;
        return true;
    }

    // No status is asked for here, so a parallel build is not waited for.
    if (!StartStage(GL_VERTEX_SHADER, vertexText, &vertexStage) ||
        !StartStage(GL_FRAGMENT_SHADER, fragmentText, &fragmentStage) || (program = glCreateProgram()) == 0) {
        Release();
        return false;
    }
    glAttachShader(program, vertexStage);
    glAttachShader(program, fragmentStage);
    glLinkProgram(program);
    // Shared from the start, so another instance in this context builds nothing.
    sharedEntry = cache.Add(context.Get(), std::move(key), program);
    pending = true;
    // Without parallel compile, Finish runs now and blocks on the link; with it, Start returns
    // true and the status waits for a later Finish.
    return ParallelBuilds() || Finish();
}

bool ShaderProgram::StartStage(GLenum type, const char* text, GLuint* stage) {
    *stage = glCreateShader(type);
    if (*stage == 0) return false;
    glShaderSource(*stage, 1, &text, nullptr);
    glCompileShader(*stage);
    return true;
}

bool ShaderProgram::Finish() {
    // A repeat call returns the same outcome without asking GL: true while a program is held,
    // false once a failed build released it.
    if (!pending) return program != 0;
    pending = false;
    if (ParallelBuilds()) {
        GLint done = GL_TRUE;
        // Completion is read first so the wait can be counted; the link status query below blocks
        // until the build ends.
        glGetProgramiv(program, GL_COMPLETION_STATUS_KHR, &done);
        if (done == GL_FALSE) ++gWaits;
    }
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        ReportFailure();
        Release();
        return false;
    }
    // Only a program built here has stages; a linked program no longer needs them attached.
    if (vertexStage != 0 || fragmentStage != 0) {
        glDetachShader(program, vertexStage);
        glDetachShader(program, fragmentStage);
        glDeleteShader(vertexStage);
        glDeleteShader(fragmentStage);
        vertexStage = 0;
        fragmentStage = 0;
    }
    ForgetLocations();
    return true;
}

void ShaderProgram::ReportFailure() {
    // A program taken from the cache has no stages here: its builder reports.
    if (vertexStage == 0 || fragmentStage == 0) return;
    // After the stage's prefix: the program's name, and the log with its
    // source numbers named.
    const auto report = [this](const char* prefix, const char* log) {
        std::string message = prefix;
        if (!label.name.empty()) message += "program \"" + label.name + "\": ";
        message += label.sources ? NameSources(log, *label.sources) : std::string(log);
        DebugPrint(message.c_str());
    };
    // Vertex is checked before fragment and only the first failed stage is reported; if both
    // compiled, the link log follows.
    const std::pair<GLenum, GLuint> stages[] = {{GL_VERTEX_SHADER, vertexStage}, {GL_FRAGMENT_SHADER, fragmentStage}};
    for (const auto& [type, stage] : stages) {
        GLint status = GL_FALSE;
        glGetShaderiv(stage, GL_COMPILE_STATUS, &status);
        if (status == GL_TRUE) continue;
        GLint length = 0;
        glGetShaderiv(stage, GL_INFO_LOG_LENGTH, &length);
        if (length < 0) length = 0;
        std::vector<char> log(static_cast<size_t>(length) + 1, 0);
        glGetShaderInfoLog(stage, length, nullptr, log.data());
        report(type == GL_VERTEX_SHADER ? "Vertex Shader error: " : "Fragment Shader error: ", log.data());
        return;
    }
    char log[1024] = {};
    GLsizei written = 0;
    glGetProgramInfoLog(program, 1023, &written, log);
    // written is clamped into the buffer before terminating, so an odd count cannot write past its
    // end.
    log[written >= 0 && written < 1024 ? written : 1023] = 0;
    report("Fragment Shader error: ", log);
}

void ShaderProgram::Release() {
    if (sharedEntry != nullptr) {
        ProgramCache::Entry* entry = sharedEntry;
        sharedEntry = nullptr;
        ProgramCache::Instance().Release(entry);
        program = 0;  // the cache owns shared programs
    }
    // Away from our context, names are only forgotten; deleting would hit whichever context is
    // current.
    if ((vertexStage != 0 || fragmentStage != 0 || program != 0) && context.IsCurrent()) {
        if (vertexStage != 0) glDeleteShader(vertexStage);
        if (fragmentStage != 0) glDeleteShader(fragmentStage);
        if (program != 0) glDeleteProgram(program);
    }
    vertexStage = 0;
    fragmentStage = 0;
    program = 0;
    pending = false;
    context.Clear();
    ForgetLocations();
}

void ShaderProgram::ForgetLocations() {
    recentNames.Clear();
    uniformLocations.clear();
}

GLint ShaderProgram::FindUniform(std::string_view name) {
    // The recent table is tried first; a map hit is also put into it.
    if (const GLint* recent = recentNames.Find(name)) return *recent;
    auto it = uniformLocations.find(name);
    if (it == uniformLocations.end()) {
        // The std::less<> comparator finds by string_view, so a string is built only on a miss. A
        // -1 is stored too, so an absent uniform costs one GL query per program.
        std::string key(name);
        const GLint location = program != 0 ? glGetUniformLocation(program, key.c_str()) : -1;
        it = uniformLocations.emplace(std::move(key), location).first;
    }
    recentNames.Remember(name, it->second);
    return it->second;
}

void ShaderProgram::SetFloat(std::string_view name, float x) {
    GLint location = FindUniform(name);
    // -1 means no active uniform of that name, such as a parameter baked in as a constant; the
    // value is dropped.
    if (location != -1) glUniform1f(location, x);
}

void ShaderProgram::SetVec2(std::string_view name, float x, float y) {
    GLint location = FindUniform(name);
    if (location != -1) glUniform2f(location, x, y);
}

void ShaderProgram::SetVec4(std::string_view name, float x, float y, float z, float w) {
    GLint location = FindUniform(name);
    if (location != -1) glUniform4f(location, x, y, z, w);
}

void ShaderProgram::SetInt(std::string_view name, GLint i) {
    GLint location = FindUniform(name);
    if (location != -1) glUniform1i(location, i);
}

}  // namespace ffglex
