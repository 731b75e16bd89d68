// Every assembled program also passes a second, strict GLSL compiler
// without warnings: drivers other than Mesa's are less lenient.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "FXBase.h"
#include "AssembledPrograms.h"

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
    for (const auto& program : fxtest::AssembledPrograms()) {
        for (const char* stage : {"vert", "frag"}) {
            bool ok = false;
            const std::string output = Validate(stage[0] == 'v' ? program.vertex : program.fragment, stage, &ok);
            EXPECT_TRUE(ok) << program.name << " " << stage << ":\n" << output;
            EXPECT_EQ(output.find("WARNING"), std::string::npos) << program.name << " " << stage << ":\n" << output;
        }
    }
}

}  // namespace
