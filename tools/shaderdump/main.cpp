// Prints every GLSL program the plugin can build (and the test effect's
// capability programs), as the driver compiles them, so compiler messages
// can be matched to lines and a second compiler can check them all:
//   shaderdump [main|vertex]   the Emberlag main program's fragment or vertex stage, numbered
//   shaderdump all             every program's stages, numbered
//   shaderdump list            the programs' names
//   shaderdump NAME            one program's stages, numbered
//   shaderdump --write DIR     every stage as DIR/NAME.vert and DIR/NAME.frag
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AssembledPrograms.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

void PrintNumbered(const std::string& title, const std::string& text) {
    std::printf("// ---- %s ----\n", title.c_str());
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) std::printf("%5d  %s\n", number, line.c_str());
}

void PrintProgram(const fxtest::AssembledProgram& p) {
    PrintNumbered(p.name + " vertex stage", p.vertex);
    PrintNumbered(p.name + " fragment stage", p.fragment);
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (file) return true;
    std::fprintf(stderr, "shaderdump: cannot write %s\n", path.c_str());
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: shaderdump [main|vertex|all|list|NAME] | shaderdump --write DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "main";
    if (which == "main" || which == "vertex") {
        VISO_Emberlag effect;
        if (which == "main")
            PrintNumbered("main fragment program", effect.BuildFragmentText(FXInspector(effect).GetMainSource()));
        else
            PrintNumbered("vertex stage", effect.GetVertexShaderText());
        return 0;
    }
    const std::vector<fxtest::AssembledProgram> programs = fxtest::AssembledPrograms();
    if (which == "--write") {
        if (argc != 3) return Usage();
        for (const fxtest::AssembledProgram& p : programs)
            if (!WriteFile(std::string(argv[2]) + "/" + p.name + ".vert", p.vertex) ||
                !WriteFile(std::string(argv[2]) + "/" + p.name + ".frag", p.fragment))
                return 1;
        std::printf("%zu programs written to %s\n", programs.size(), argv[2]);
        return 0;
    }
    if (argc > 2) return Usage();
    bool found = false;
    for (const fxtest::AssembledProgram& p : programs) {
        if (which == "list") {
            std::printf("%s\n", p.name.c_str());
        } else if (which == "all" || which == p.name) {
            PrintProgram(p);
            found = true;
        }
    }
    return which == "list" || found ? 0 : Usage();
}
