#include "ShaderProgram.h"

#include <string>
#include <vector>

#include "DebugPrint.h"
#include "platform.h"

namespace ffglex {

bool ShaderProgram::Compile(const std::string& vertexText, const std::string& fragmentText) {
    return Compile(vertexText.c_str(), fragmentText.c_str());
}

bool ShaderProgram::Compile(const char* vertexText, const char* fragmentText) {
    if (vertexText == nullptr || vertexText[0] == 0) return false;
    if (fragmentText == nullptr || fragmentText[0] == 0) return false;
    Release();

    context.Capture();
    std::string key = ProgramCache::MakeKey(vertexText, fragmentText);
    ProgramCache& cache = ProgramCache::Instance();
    if (ProgramCache::Entry* entry = cache.Acquire(context.Get(), key)) {
        sharedEntry = entry;
        program = entry->program;
        ForgetLocations();
        return true;
    }

    // Built without the cache's lock held: compiling can take long.
    if (!CompileStage(GL_VERTEX_SHADER, vertexText, &vertexStage) ||
        !CompileStage(GL_FRAGMENT_SHADER, fragmentText, &fragmentStage) || !Link()) {
        Release();
        return false;
    }
    glDetachShader(program, vertexStage);
    glDetachShader(program, fragmentStage);
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
    vertexStage = 0;
    fragmentStage = 0;
    sharedEntry = cache.Add(context.Get(), std::move(key), program);
    return true;
}

bool ShaderProgram::CompileStage(GLenum type, const char* text, GLuint* stage) {
    *stage = glCreateShader(type);
    if (*stage == 0) return false;
    glShaderSource(*stage, 1, &text, nullptr);
    glCompileShader(*stage);
    GLint status = GL_FALSE;
    glGetShaderiv(*stage, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return true;

    GLint length = 0;
    glGetShaderiv(*stage, GL_INFO_LOG_LENGTH, &length);
    if (length < 0) length = 0;
    std::vector<char> log(static_cast<size_t>(length) + 1, 0);
    glGetShaderInfoLog(*stage, length, nullptr, log.data());
    std::string message = type == GL_VERTEX_SHADER ? "Vertex Shader error: " : "Fragment Shader error: ";
    message += log.data();
    DebugPrint(message.c_str());
    return false;
}

bool ShaderProgram::Link() {
    ForgetLocations();
    program = glCreateProgram();
    if (program == 0) return false;
    glAttachShader(program, vertexStage);
    glAttachShader(program, fragmentStage);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return true;

    char log[1024] = {};
    GLsizei written = 0;
    glGetProgramInfoLog(program, 1023, &written, log);
    log[written >= 0 && written < 1024 ? written : 1023] = 0;
    std::string message = "Fragment Shader error: ";
    message += log;
    DebugPrint(message.c_str());
    return false;
}

void ShaderProgram::Release() {
    if (sharedEntry != nullptr) {
        ProgramCache::Entry* entry = sharedEntry;
        sharedEntry = nullptr;
        ProgramCache::Instance().Release(entry);
        program = 0;  // the cache owns shared programs
    }
    if ((vertexStage != 0 || fragmentStage != 0 || program != 0) && context.IsCurrent()) {
        if (vertexStage != 0) glDeleteShader(vertexStage);
        if (fragmentStage != 0) glDeleteShader(fragmentStage);
        if (program != 0) glDeleteProgram(program);
    }
    vertexStage = 0;
    fragmentStage = 0;
    program = 0;
    context.Clear();
    ForgetLocations();
}

void ShaderProgram::ForgetLocations() {
    recentNames.Clear();
    uniformLocations.clear();
}

GLint ShaderProgram::FindUniform(std::string_view name) {
    if (const GLint* recent = recentNames.Find(name)) return *recent;
    auto it = uniformLocations.find(name);
    if (it == uniformLocations.end()) {
        std::string key(name);
        const GLint location = program != 0 ? glGetUniformLocation(program, key.c_str()) : -1;
        it = uniformLocations.emplace(std::move(key), location).first;
    }
    recentNames.Remember(name, it->second);
    return it->second;
}

void ShaderProgram::SetFloat(std::string_view name, float x) {
    GLint location = FindUniform(name);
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
