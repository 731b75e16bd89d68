// An engine effect with every optional program: pre and state passes and
// echoes, and a main program without the 3D look or motion reveal. Tests
// compile its texts with more than one compiler.
#pragma once

#include "FXBase.h"
#include "Param.h"

namespace fxtest {

class StagesEffect : public FXBase {
public:
    StagesEffect() {
        EnablePre();
        EnableState();
        EnableHistory(2);
        AddParam(ffglqs::ParamRange::Create("Level", 0.25f, {0.0f, 1.0f}));
        // The pre and state targets show what their programs were given:
        // the resolution, "Level" (the state's plus the pre target's copy)
        // and the bar clock. The state's own memory is read but weighs
        // nothing, so that every frame shows that frame's values.
        SetupEngine("vec4 fxPre( vec2 p ) { return vec4( resolution, Level, beatClock ); }\n"
                    "vec4 fxState( vec2 p ) { return vec4( resolution, Level + preAt( p ).z, beatClock ) + stateAt( p ) * 0.0; }\n"
                    "void main() { fragColor = texture( inputTexture, i_uv ) + echoAt( 2, fxUV0 / maxUV ); }\n",
                    false, 0, 1);
    }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
};

}  // namespace fxtest
