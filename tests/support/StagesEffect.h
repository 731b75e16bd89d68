// An engine effect with every optional program: pre and state passes and
// echoes, and a main program without the 3D look or motion reveal. Tests
// compile its texts with more than one compiler.
#pragma once

#include "FXBase.h"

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

}  // namespace fxtest
