// Motion's per-pixel reveal field, which shows the effect only where things
// move, and the decay factor it shares with the 480-wide motion field (whose
// pass is the mask pass's second output).
#include <algorithm>
#include <cmath>

#include "FieldPass.h"
#include "FieldShaders.h"
#include "InputStabiliser.h"

// Every tap is a whole texel of a target of this pass's size: single texel
// reads, the edge repeated beyond the border.
const char* const kHistFS = R"(#version 410 core
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
ivec2 hi;
ivec2 at( ivec2 p ) { return clamp( p, ivec2( 0 ), hi ); }
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
float changed( ivec2 q )
{
	vec4 c = texelFetch( curTex, at( q ), 0 );
	vec4 p = texelFetch( prevTex, at( q ), 0 );
	return step( thr, max( abs( luma( c.rgb ) - luma( p.rgb ) ), 0.8 * abs( c.a - p.a ) ) );
}
void main()
{
	hi = textureSize( curTex, 0 ) - 1;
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
    // The stabilisation pass has just flipped: Current() is this frame's copy.
    const float warm = revealWarm.count < 1 && stabWarm.count < 1 ? 1.0f : 0.0f;
    RunFieldPass(histProgram, revealPair.Next().GetFramebufferId(), stabWidth, stabHeight,
                 {{"curTex", 0, stabPair.Current().GetTextureId()},
                  {"prevTex", 1, stabPair.Next().GetTextureId()},
                  {"histTex", 2, revealPair.Current().GetTextureId()}},
                 quad, [&](ffglex::ShaderProgram& p) {
                     p.SetVec2("texel", 1.0f / static_cast<float>(stabWidth), 1.0f / static_cast<float>(stabHeight));
                     p.SetFloat("thr", 0.14f - 0.11f * s.revealSens);
                     p.SetFloat("decay", s.revealDecay);
                     p.SetFloat("warm", warm);
                 });
    revealPair.Flip();
    revealWarm.Ran();
}
