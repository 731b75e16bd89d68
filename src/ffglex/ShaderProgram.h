// One linked vertex + fragment program, shared through the ProgramCache,
// with a per-program cache of uniform locations. A build can be started
// and finished apart: with the driver's parallel compile
// (GL_KHR/ARB_parallel_shader_compile) it goes on in the driver's threads
// in between; without it, Start finishes at once.
#pragma once

#include <GL/glew.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // Start and Finish in one.
    bool Compile(const char* vertexText, const char* fragmentText);
    bool Compile(const std::string& vertexText, const std::string& fragmentText);
    // false when the build cannot even begin; a program that does not
    // compile or link is found out by Finish.
    bool Start(const char* vertexText, const char* fragmentText);
    bool Start(const std::string& vertexText, const std::string& fragmentText);
    // Whether the started build produced a program, asked once: true at once
    // for a finished one, false for one never started. Waits for the driver
    // when it is still building (counted in Waits). A failure releases it.
    bool Finish();
    void Release();

    bool IsReady() const { return program != 0 && !pending; }
    bool IsPending() const { return pending; }
    // Finish calls, process-wide, that found the driver still building.
    static long Waits();
    // Whether the current context's driver builds in parallel.
    static bool ParallelBuilds();
    GLuint GetProgramId() const { return program; }

    // What a failed build's report names: the program ("main", "pre"), and
    // the files the source numbers of its #line lines stand for.
    struct Label {
        std::string name;
        std::shared_ptr<const std::vector<std::string>> sources;
    };
    void SetLabel(Label newLabel) { label = std::move(newLabel); }
    const Label& GetLabel() const { return label; }

    // Cached location; a miss asks GL once and remembers the answer, -1 included.
    GLint FindUniform(std::string_view name);

    // Act on the program in use, which must be this one.
    void SetFloat(std::string_view name, float x);
    void SetVec2(std::string_view name, float x, float y);
    void SetVec4(std::string_view name, float x, float y, float z, float w);
    void SetInt(std::string_view name, GLint i);

private:
    bool StartStage(GLenum type, const char* text, GLuint* stage);
    // The failed stage's log, else the link's.
    void ReportFailure();
    void ForgetLocations();

    GLuint vertexStage = 0;
    GLuint fragmentStage = 0;
    GLuint program = 0;
    bool pending = false;  // started, not yet asked whether it built
    std::map<std::string, GLint, std::less<>> uniformLocations;
    RecentNames<GLint, 64> recentNames;
    ProgramCache::Entry* sharedEntry = nullptr;
    ContextTag context;  // of the stages and of a program not yet shared
    Label label;
};

}  // namespace ffglex
