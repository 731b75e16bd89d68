// The person mask: coverage and luma from the input, two Gaussian blurs of
// the coverage, and temporal smoothing against keying flicker. With motion
// enabled the same draw also writes the motion field: both read the same
// four input taps.
#include "AnalysisFields.h"
#include "FieldPass.h"
#include "FieldShaders.h"

// FX_WITH_MOTION selects the second output.
const char* const kMaskFS = FX_INPUT_SAMPLER R"(
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
#if FX_WITH_MOTION
uniform sampler2D prevTex;
uniform float sens;
uniform float decay;
uniform float warm;
layout( location = 1 ) out vec4 motionColor;
#endif
void main()
{
	vec2 o = fieldTexel * 0.25;
	int mode = int( maskMode + 0.5 );
	float m = 0.0;
	float l = 0.0;
	float lc = 0.0;
	for( int k = 0; k < 4; k++ )
	{
		vec2 tap = uv + vec2( ( k & 1 ) == 0 ? -o.x : o.x, k < 2 ? -o.y : o.y );
		vec4 c = fxInput( tap );
		vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
		float y = dot( s, vec3( 0.299, 0.587, 0.114 ) );
		float coverage = c.a;
		if( mode == 1 ) coverage = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * step( 1e-4, c.a );
		else if( mode == 2 ) coverage = 1.0;
		m += coverage;
		l += y * c.a;
		lc += dot( c.rgb, vec3( 0.299, 0.587, 0.114 ) );
	}
	fragColor = vec4( m * 0.25, l * 0.25, 0.0, 0.0 );
#if FX_WITH_MOTION
	// Motion: this frame's luminance against the previous one, and a
	// history that diffuses into its neighbours and fades.
	lc *= 0.25;
	// The history's taps are whole texels: single reads, edges repeated.
	ivec2 texel = ivec2( gl_FragCoord.xy );
	ivec2 hi = textureSize( prevTex, 0 ) - 1;
	vec4 p = fxFinite( texelFetch( prevTex, texel, 0 ) );
	float thr = mix( 0.14, 0.012, sens );
	float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - p.b ) ) * warm;
	float nb = 0.25 * ( fxFinite( texelFetch( prevTex, min( texel + ivec2( 1, 0 ), hi ), 0 ) ).r + fxFinite( texelFetch( prevTex, max( texel - ivec2( 1, 0 ), ivec2( 0 ) ), 0 ) ).r
	                  + fxFinite( texelFetch( prevTex, min( texel + ivec2( 0, 1 ), hi ), 0 ) ).r + fxFinite( texelFetch( prevTex, max( texel - ivec2( 0, 1 ), ivec2( 0 ) ), 0 ) ).r );
	float hist = max( raw, mix( p.r, nb, 0.5 ) * decay );
	motionColor = vec4( hist, raw, lc, 1.0 );
#endif
}
)";

// The blurs step whole texels, so their taps are single texel reads with
// the edge repeated (as clamp-to-edge filtering at texel centres gives).
// The horizontal pass (FX_HORIZONTAL 1) reads the coverage and writes only
// its two blurs, (small, large), into a two-channel field. The vertical
// pass reads those two channels and takes the coverage and the luma from
// the mask pass's field: (mask, small, large, luma). It also smooths that
// over time against keying flicker, where the field moved little, against
// the previous mask field, and writes the result.
const char* const kBlurFS = FX_FINITE R"(
uniform sampler2D src;
uniform sampler2D centreTex;
#if !FX_HORIZONTAL
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
#endif
in vec2 uv;
out vec4 fragColor;
vec4 at( ivec2 p ) { return fxFinite( texelFetch( src, clamp( p, ivec2( 0 ), textureSize( src, 0 ) - 1 ), 0 ) ); }
void main()
{
	ivec2 texel = ivec2( gl_FragCoord.xy );
#if FX_HORIZONTAL
	ivec2 axis = ivec2( 1, 0 );
#else
	ivec2 axis = ivec2( 0, 1 );
#endif
	float small = 0.0;
	float smallWeights = 0.0;
	for( int i = -4; i <= 4; i++ )
	{
		float w = exp( -float( i * i ) / 8.0 );
		small += w * at( texel + axis * i ).r;
		smallWeights += w;
	}
	float large = 0.0;
	float largeWeights = 0.0;
	for( int i = -7; i <= 7; i++ )
	{
		float w = exp( -float( i * i ) / 32.0 );
		vec4 t = at( texel + axis * ( 3 * i ) );
#if FX_HORIZONTAL
		large += w * t.r;
#else
		large += w * t.g;
#endif
		largeWeights += w;
	}
#if FX_HORIZONTAL
	fragColor = vec4( small / smallWeights, large / largeWeights, 0.0, 0.0 );
#else
	vec4 centre = fxFinite( texelFetch( centreTex, texel, 0 ) );
	vec4 c = vec4( centre.r, small / smallWeights, large / largeWeights, centre.g );
	vec4 p = fxFinite( texelFetch( prevTex, texel, 0 ) );
	vec4 a = clamp( amin + smoothstep( 0.06, 0.35, abs( c - p ) ), 0.0, 1.0 );
	fragColor = warm > 0.5 ? mix( p, c, a ) : c;
#endif
}
)";

void AnalysisFields::RunMaskAndMotion(const MaskSettings& s, const ffglex::ScreenQuad& quad) {
    const float texelY = 1.0f / static_cast<float>(setHeight);
    const GLuint framebuffer =
        motionEnabled ? maskMotionOutputs[1 - motionFieldPair.cur].GetFramebufferId() : rawField.GetFramebufferId();
    const GLuint previousMotion = motionEnabled ? motionFieldPair.Current().GetTextureId() : 0;
    RunFieldPass(maskProgram, framebuffer, kWidth, setHeight, {{"inputTexture", 0, s.input}, {"prevTex", 1, previousMotion}},
                 quad, [&](ffglex::ShaderProgram& p) {
                     p.SetVec2("maxUV", s.maxU, s.maxV);
                     p.SetVec2("fieldTexel", 1.0f / kWidth, texelY);
                     p.SetFloat("maskMode", s.maskMode);
                     p.SetFloat("lumaKey", s.lumaKey);
                     if (!motionEnabled) return;
                     p.SetFloat("sens", s.motionSens);
                     p.SetFloat("decay", s.motionDecay);
                     p.SetFloat("warm", motionWarm.Warm());
                 });
    if (motionEnabled) {
        motionFieldPair.Flip();
        motionWarm.Ran();
    }
    RunFieldPass(horizontalBlurProgram, blurScratch.GetFramebufferId(), kWidth, setHeight,
                 {{"src", 0, rawField.GetTextureId()}}, quad, [](ffglex::ShaderProgram&) {});
    RunFieldPass(verticalBlurProgram, maskFieldPair.Next().GetFramebufferId(), kWidth, setHeight,
                 {{"src", 0, blurScratch.GetTextureId()},
                  {"centreTex", 1, rawField.GetTextureId()},
                  {"prevTex", 2, maskFieldPair.Current().GetTextureId()}},
                 quad, [&](ffglex::ShaderProgram& p) {
                     p.SetFloat("amin", s.amin);
                     p.SetFloat("warm", maskWarm.Warm());
                 });
    maskFieldPair.Flip();
    maskWarm.Ran();
}
