// Prints every GLSL program the plugin can build (and the test effect's
// capability programs), as the driver compiles them, so compiler messages
// can be matched to lines and a second compiler can check them all:
//   shaderdump [main|vertex]   the Emberlag main program's fragment or vertex stage, numbered
//   shaderdump all             every program's stages, numbered
//   shaderdump list            the programs' names
//   shaderdump NAME            one program's stages, numbered
//   shaderdump --write DIR     every stage as DIR/NAME.vert and DIR/NAME.frag
#include <string>
#include <vector>

#include "AssembledPrograms.h"
#include "FXInspector.h"
#include "ProgramListing.h"
#include "VISO_Emberlag.h"

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "main";
    if ((which == "main" || which == "vertex") && argc <= 2) {
        VISO_Emberlag effect;
        if (which == "main")
            fxcheck::PrintNumbered("main fragment program",
                                   effect.BuildFragmentText(FXInspector(effect).GetMainSource()));
        else
            fxcheck::PrintNumbered("vertex stage", effect.GetVertexShaderText());
        return 0;
    }
    return fxcheck::ListPrograms(fxtest::AssembledPrograms(), std::vector<std::string>(argv + 1, argv + argc),
                                 "usage: shaderdump [main|vertex|all|list|NAME] | shaderdump --write DIR");
}
