// The assembled programs compile on Mesa with an info log free of warnings.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "VISO_Emberlag.h"

namespace {

class StagesEffect : public FXBase {
public:
    StagesEffect() {
        EnablePre();
        EnableState();
        EnableHistory(2);
        SetupEngine("vec4 fxPre( vec2 p ) { return vec4( p, pow( p.x, 2.0 ), 1.0 ); }\n"
                    "vec4 fxState( vec2 p ) { return stateAt( p ) * 0.5 + preAt( p ); }\n"
                    "void main() { fragColor = texture( inputTexture, i_uv ) + echoAt( 2, fxUV0 / maxUV ); }\n",
                    false, 0, 1);
    }
};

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
    VISO_Emberlag emberlag;
    StagesEffect stages;
    struct Case {
        const char* what;
        GLenum type;
        std::string text;
    };
    const Case cases[] = {
        {"Emberlag main program", GL_FRAGMENT_SHADER, emberlag.BuildFragmentText(emberlag.GetMainSource())},
        {"effect vertex stage", GL_VERTEX_SHADER, emberlag.GetVertexShaderText()},
        {"main program without 3D or reveal", GL_FRAGMENT_SHADER, stages.BuildFragmentText(stages.GetMainSource())},
        {"pre program", GL_FRAGMENT_SHADER, stages.BuildFragmentText(stages.GetPreSource())},
        {"state program", GL_FRAGMENT_SHADER, stages.BuildFragmentText(stages.GetStateSource())},
    };
    for (const Case& c : cases) {
        bool ok = false;
        std::string log = CompileLog(c.type, c.text, &ok);
        EXPECT_TRUE(ok) << c.what << ":\n" << log;
        std::transform(log.begin(), log.end(), log.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        EXPECT_EQ(log.find("warning"), std::string::npos) << c.what << ":\n" << log;
    }
}

}  // namespace
