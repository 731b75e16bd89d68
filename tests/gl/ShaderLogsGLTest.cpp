// The assembled programs compile on Mesa with an info log free of warnings.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "AssembledPrograms.h"
#include "GLTestSupport.h"

namespace {

std::string CompileLog(GLenum type, const std::string& text, bool* ok) {
    const GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE, length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(size_t(std::max(length, 0)) + 1, 0);
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    *ok = status == GL_TRUE;
    return log.data();
}

class ShaderLogs : public fxtest::GLTest {
protected:
    // Mesa's shader cache answers repeated compiles without a log.
    void SetUp() override {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        fxtest::GLTest::SetUp();
    }
};

TEST_F(ShaderLogs, AssembledProgramsCompileWithoutWarnings) {
    for (const auto& program : fxtest::AssembledPrograms()) {
        for (const GLenum type : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}) {
            const std::string what = program.name + (type == GL_VERTEX_SHADER ? " vertex" : " fragment");
            bool ok = false;
            std::string log = CompileLog(type, type == GL_VERTEX_SHADER ? program.vertex : program.fragment, &ok);
            EXPECT_TRUE(ok) << what << ":\n" << log;
            std::transform(log.begin(), log.end(), log.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
            EXPECT_EQ(log.find("warning"), std::string::npos) << what << ":\n" << log;
        }
    }
}

}  // namespace
