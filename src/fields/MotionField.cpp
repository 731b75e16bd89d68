// Motion's per-pixel reveal field, which shows the effect only where things
// move, and the decay factor it shares with the 480-wide motion field (whose
// pass is the mask pass's second output).
#include <algorithm>
#include <cmath>

#include "FieldPass.h"
#include "FieldShaders.h"
#include "InputStabiliser.h"

// A texel changed when its luma or (weighted) alpha moved by the threshold
// since the previous copy; the stabilisation draw writes that flag per
// texel. Every tap is a whole texel of a target of this pass's size: single
// texel reads, the edge repeated beyond the border.
const char* const kHistFS = R"(#version 410 core
uniform sampler2D changeTex;
uniform sampler2D histTex;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
ivec2 at( ivec2 p ) { return clamp( p, ivec2( 0 ), textureSize( changeTex, 0 ) - 1 ); }
float changed( ivec2 q ) { return texelFetch( changeTex, at( q ), 0 ).r; }
void main()
{
	ivec2 t = ivec2( gl_FragCoord.xy );
	float n = 0.0;
	for( int j = -1; j <= 1; j++ )
		for( int i = -1; i <= 1; i++ )
			n += changed( t + ivec2( i, j ) );
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	float hb = 0.5 * texelFetch( histTex, t, 0 ).r
	         + 0.125 * ( texelFetch( histTex, at( t + ivec2( 2, 0 ) ), 0 ).r + texelFetch( histTex, at( t - ivec2( 2, 0 ) ), 0 ).r
	                   + texelFetch( histTex, at( t + ivec2( 0, 2 ) ), 0 ).r + texelFetch( histTex, at( t - ivec2( 0, 2 ) ), 0 ).r );
	fragColor = vec4( max( raw, hb * decay ), raw, 0.0, 1.0 );
}
)";

double MotionDecayFactor(float motionDecay, float frameDt) {
    const double d = std::clamp(static_cast<double>(motionDecay), 0.0, 0.999);
    return std::pow(d, 60.0 * static_cast<double>(frameDt));
}

void InputStabiliser::RunReveal(const Settings& s, const ffglex::ScreenQuad& quad) {
    const float warm = revealWarm.count < 1 && stabWarm.count < 1 ? 1.0f : 0.0f;
    RunFieldPass(histProgram, revealPair.Next().GetFramebufferId(), stabWidth, stabHeight,
                 {{"changeTex", 0, changeField.GetTextureId()}, {"histTex", 1, revealPair.Current().GetTextureId()}},
                 quad, [&](ffglex::ShaderProgram& p) {
                     p.SetFloat("decay", s.revealDecay);
                     p.SetFloat("warm", warm);
                 });
    revealPair.Flip();
    revealWarm.Ran();
}
