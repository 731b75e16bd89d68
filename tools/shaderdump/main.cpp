// Prints the Emberlag effect's assembled GLSL programs with line numbers, as
// the driver compiles them, so compiler messages can be matched to lines.
//   shaderdump [main|vertex]
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "VISO_Emberlag.h"

namespace {

void PrintNumbered(const char* title, const std::string& text) {
    std::printf("// ---- %s ----\n", title);
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) std::printf("%5d  %s\n", number, line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const char* which = argc > 1 ? argv[1] : "main";
    VISO_Emberlag effect;
    if (std::strcmp(which, "main") == 0) {
        PrintNumbered("main fragment program", effect.BuildFragmentText(effect.GetMainSource()));
    } else if (std::strcmp(which, "vertex") == 0) {
        PrintNumbered("vertex stage", effect.GetVertexShaderText());
    } else {
        std::fprintf(stderr, "usage: shaderdump [main|vertex]\n");
        return 2;
    }
    return 0;
}
