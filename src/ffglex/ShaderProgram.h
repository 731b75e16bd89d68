// One linked vertex + fragment program, shared through the ProgramCache,
// with a per-program cache of uniform locations.
#pragma once

#include <GL/glew.h>

#include <map>
#include <string>
#include <string_view>

#include "ContextTag.h"
#include "ProgramCache.h"
#include "RecentNames.h"

namespace ffglex {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    // No GL here: release explicitly while the context is current.
    ~ShaderProgram() = default;

    bool Compile(const char* vertexText, const char* fragmentText);
    bool Compile(const std::string& vertexText, const std::string& fragmentText);
    void Release();

    bool IsReady() const { return program != 0; }
    GLuint GetProgramId() const { return program; }

    // Cached location; a miss asks GL once and remembers the answer, -1 included.
    GLint FindUniform(std::string_view name);

    // Act on the program in use, which must be this one.
    void SetFloat(std::string_view name, float x);
    void SetVec2(std::string_view name, float x, float y);
    void SetVec4(std::string_view name, float x, float y, float z, float w);
    void SetInt(std::string_view name, GLint i);

private:
    bool CompileStage(GLenum type, const char* text, GLuint* stage);
    bool Link();
    void ForgetLocations();

    GLuint vertexStage = 0;
    GLuint fragmentStage = 0;
    GLuint program = 0;
    std::map<std::string, GLint, std::less<>> uniformLocations;
    RecentNames<GLint, 64> recentNames;
    ProgramCache::Entry* sharedEntry = nullptr;
    ContextTag context;  // of the stages and of a program not yet shared
};

}  // namespace ffglex
