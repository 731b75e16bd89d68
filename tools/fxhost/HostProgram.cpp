// Building the host's own GL programs.
#include "HostProgram.h"

#include <GL/glew.h>

namespace fxhost {

namespace {

// Returns the shader name on success; on failure writes `what`, the stage fault and the driver's
// log (at most 1023 characters) into error, deletes the shader and returns 0.
GLuint Compile(GLenum type, const char* source, const std::string& what, std::string* error) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = what + ": shader compile failed: " + log;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GLuint BuildHostProgram(const char* vertexSource, const char* fragmentSource, const std::string& what,
                        std::string* error) {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, what, error);
    // The fragment stage is compiled only when the vertex stage succeeded, so error names the
    // first stage that failed.
    const GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, fragmentSource, what, error) : 0;
    if (!fragment) {
        // vertex may be 0 here, which glDeleteShader ignores; either way no shader is left behind.
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders stay with the program until it is deleted, so they can be flagged for
    // deletion right after linking, whatever the link result.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        *error = what + ": link failed: " + log;
        glDeleteProgram(program);
        program = 0;
    }
    return program;
}

}  // namespace fxhost
