// The assembled programs compile on Mesa with an info log free of warnings;
// an effect's broken line is reported at the line of the author's file, with
// the program named.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "AssembledPrograms.h"
#include "FXBase.h"
#include "GLTestSupport.h"
#include "platform.h"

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

// An effect whose text (line 30 of its file onwards) has a misspelt call on
// line 33 of the file in the programs that define `define`.
class BrokenEffect : public FXBase {
public:
    explicit BrokenEffect(const char* define) {
        text = std::string("\nvec4 fxPre( vec2 p ) { return vec4( p, 0.0, 1.0 ); }\n#ifdef ") + define +
               "\nfloat broken( vec2 p ) { return lenght( p ); }\n#endif\n"
               "vec4 fxState( vec2 p ) { return vec4( p, 0.0, 1.0 ); }\n"
               "void main() { fragColor = srcPM( i_uv / maxUV ); }\n";
        EnablePre();
        EnableState();
        SetupEngine(GLSLText{"fx/Broken.cpp", 30, text.c_str()}, false, 0, 0);
    }

private:
    std::string text;
};

TEST_F(ShaderLogs, ABrokenEffectLineIsReportedAtTheAuthorsLineWithTheProgramNamed) {
    struct Case {
        const char* define;  // of the programs the broken line is in
        const char* program;
    };
    // Only the main program's header defines FX_GENERIC_INERTIA.
    const Case cases[] = {{"FX_GENERIC_INERTIA", "main"}, {"FX_PRE", "pre"}, {"FX_STATE", "state"}};
    for (const Case& c : cases) {
        BrokenEffect effect(c.define);
        platform::SetDebugOutputSink([](const char*) {});
        testing::internal::CaptureStdout();
        const FFGLViewportStruct viewport{0, 0, 16, 16};
        EXPECT_EQ(effect.InitGL(&viewport), FF_FAIL) << c.program;
        const std::string out = testing::internal::GetCapturedStdout();
        platform::SetDebugOutputSink(nullptr);
        effect.DeInitGL();
        const std::string expected =
            std::string("Fragment Shader error: program \"") + c.program + "\": fx/Broken.cpp:33(";
        EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
        EXPECT_NE(out.find("lenght"), std::string::npos) << out;
    }
}

}  // namespace
