// Every assembled program also passes a second, strict GLSL compiler
// without warnings: drivers other than Mesa's are less lenient.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "FXBase.h"
#include "VISO_Emberlag.h"

namespace {

class StagesEffect : public FXBase {
public:
    StagesEffect() {
        EnablePre();
        EnableState();
        SetupEngine("vec4 fxPre( vec2 p ) { return vec4( p, pow( p.x, 2.0 ), 1.0 ); }\n"
                    "vec4 fxState( vec2 p ) { return stateAt( p ) * 0.5 + preAt( p ); }\n"
                    "void main() { fragColor = texture( inputTexture, i_uv ) + echoAt( 2, fxUV0 / maxUV ); }\n",
                    false, 0, 1);
    }
};

// Runs glslangValidator on the text and answers its output; *ok is its verdict.
std::string Validate(const std::string& text, const char* stage, bool* ok) {
    const std::string path = std::string(::testing::TempDir()) + "/fx_validate." + stage;
    std::ofstream(path) << text;
    const std::string command = "glslangValidator " + path + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *ok = false;
        return "cannot run glslangValidator";
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    *ok = pclose(pipe) == 0;
    std::remove(path.c_str());
    return output;
}

TEST(ShaderValidation, AssembledProgramsPassGlslangWithoutWarnings) {
    VISO_Emberlag emberlag;
    StagesEffect stages;
    struct Case {
        const char* what;
        std::string text;
        const char* stage;
    };
    const Case cases[] = {
        {"Emberlag main program", emberlag.BuildFragmentText(emberlag.GetMainSource()), "frag"},
        {"effect vertex stage", emberlag.GetVertexShaderText(), "vert"},
        {"main program without 3D or reveal", stages.BuildFragmentText(stages.GetMainSource()), "frag"},
        {"pre program", stages.BuildFragmentText(stages.GetPreSource()), "frag"},
        {"state program", stages.BuildFragmentText(stages.GetStateSource()), "frag"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const std::string output = Validate(c.text, c.stage, &ok);
        EXPECT_TRUE(ok) << c.what << ":\n" << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << c.what << ":\n" << output;
    }
}

}  // namespace
