// Motion: the 480-wide motion field with its fading history, and the
// per-pixel reveal field that shows the effect only where things move.
#include <algorithm>
#include <cmath>

#include "FieldShaders.h"
#include "PassRunner.h"

const char* const kMotionFS = "#version 410 core\n" FX_INPUT_SAMPLER R"(
uniform sampler2D prevTex;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec2 o = fieldTexel * 0.25;
	float lc = 0.0;
	for( int k = 0; k < 4; k++ )
	{
		vec2 tap = uv + vec2( ( k & 1 ) == 0 ? -o.x : o.x, k < 2 ? -o.y : o.y );
		lc += dot( fxInput( tap ).rgb, vec3( 0.299, 0.587, 0.114 ) );
	}
	lc *= 0.25;
	vec4 p = fxFinite( texture( prevTex, uv ) );
	float thr = mix( 0.14, 0.012, sens );
	float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - p.b ) ) * warm;
	float nb = 0.25 * ( fxFinite( texture( prevTex, uv + vec2( fieldTexel.x, 0.0 ) ) ).r + fxFinite( texture( prevTex, uv - vec2( fieldTexel.x, 0.0 ) ) ).r
	                  + fxFinite( texture( prevTex, uv + vec2( 0.0, fieldTexel.y ) ) ).r + fxFinite( texture( prevTex, uv - vec2( 0.0, fieldTexel.y ) ) ).r );
	float hist = max( raw, mix( p.r, nb, 0.5 ) * decay );
	fragColor = vec4( hist, raw, lc, 1.0 );
}
)";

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
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
float changed( vec2 q )
{
	vec4 c = texture( curTex, q );
	vec4 p = texture( prevTex, q );
	return step( thr, max( abs( luma( c.rgb ) - luma( p.rgb ) ), 0.8 * abs( c.a - p.a ) ) );
}
void main()
{
	float n = 0.0;
	for( int j = -1; j <= 1; j++ )
		for( int i = -1; i <= 1; i++ )
			n += changed( uv + vec2( float( i ), float( j ) ) * texel );
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	float hb = 0.5 * texture( histTex, uv ).r
	         + 0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r
	                   + texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
	fragColor = vec4( max( raw, hb * decay ), raw, 0.0, 1.0 );
}
)";

double FXBase::DecayFactor(float fallback) const {
    const double d = std::clamp(static_cast<double>(ParamOr("Motion_Decay", fallback)), 0.0, 0.999);
    return std::pow(d, 60.0 * static_cast<double>(frameDt));
}

void FXBase::RunMotionPass(const Frame& frame) {
    const float sens = ParamOr("Motion_Sens", 0.5f);
    const float decay = static_cast<float>(DecayFactor(0.9f));
    RunPass(motionProgram, motionFieldPair.Next(),
            {{"inputTexture", 0, frame.currentInput}, {"prevTex", 1, motionFieldPair.Current().GetTextureId()}},
            [&](ffglex::ShaderProgram& p) {
                p.SetVec2("maxUV", frame.maxU, frame.maxV);
                p.SetVec2("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
                p.SetFloat("sens", sens);
                p.SetFloat("decay", decay);
                p.SetFloat("warm", motionWarm.Warm());
            });
    motionFieldPair.Flip();
    motionWarm.Ran();
}

void FXBase::RunRevealPass(float decayBase) {
    const float sens = ParamOr("Motion_Sens", 0.6f);
    const float decay = static_cast<float>(DecayFactor(decayBase));
    // The stabilisation pass has just flipped: Current() is this frame's copy.
    const float warm = revealWarm.count < 1 && stabWarm.count < 1 ? 1.0f : 0.0f;
    RunPass(histProgram, revealPair.Next(),
            {{"curTex", 0, stabPair.Current().GetTextureId()},
             {"prevTex", 1, stabPair.Next().GetTextureId()},
             {"histTex", 2, revealPair.Current().GetTextureId()}},
            [&](ffglex::ShaderProgram& p) {
                p.SetVec2("texel", 1.0f / static_cast<float>(stabWidth), 1.0f / static_cast<float>(stabHeight));
                p.SetFloat("thr", 0.14f - 0.11f * sens);
                p.SetFloat("decay", decay);
                p.SetFloat("warm", warm);
            });
    revealPair.Flip();
    revealWarm.Ran();
}
