// Every assembled program also passes a second, strict GLSL compiler
// without warnings: drivers other than Mesa's are less lenient.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "FXBase.h"
#include "StagesEffect.h"

namespace {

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
    for (const auto& c : fxtest::AssembledPrograms()) {
        bool ok = false;
        const std::string output = Validate(c.text, c.vertex ? "vert" : "frag", &ok);
        EXPECT_TRUE(ok) << c.what << ":\n" << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << c.what << ":\n" << output;
    }
}

}  // namespace
