// An engine effect with every optional program: pre and state passes and
// echoes, and a main program without the 3D look or motion reveal. Tests
// compile its texts with more than one compiler.
#pragma once

#include <string>
#include <vector>

#include "FXBase.h"
#include "VISO_Emberlag.h"

namespace fxtest {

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

// Every program text the engine assembles, for the shader-compiler tests.
struct AssembledProgram {
    const char* what;
    bool vertex;
    std::string text;
};

inline std::vector<AssembledProgram> AssembledPrograms() {
    VISO_Emberlag emberlag;
    StagesEffect stages;
    return {
        {"Emberlag main program", false, emberlag.BuildFragmentText(emberlag.GetMainSource())},
        {"effect vertex stage", true, emberlag.GetVertexShaderText()},
        {"main program without 3D or reveal", false, stages.BuildFragmentText(stages.GetMainSource())},
        {"pre program", false, stages.BuildFragmentText(stages.GetPreSource())},
        {"state program", false, stages.BuildFragmentText(stages.GetStateSource())},
    };
}

}  // namespace fxtest
