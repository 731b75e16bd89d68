// The person mask: coverage and luma from the input, two Gaussian blurs of
// the coverage, and temporal smoothing against keying flicker.
#include "FieldShaders.h"
#include "PassRunner.h"

const char* const kMaskFS = "#version 410 core\n" FX_INPUT_SAMPLER R"(
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec2 o = fieldTexel * 0.25;
	int mode = int( maskMode + 0.5 );
	float m = 0.0;
	float l = 0.0;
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
	}
	fragColor = vec4( m * 0.25, 0.0, 0.0, l * 0.25 );
}
)";

const char* const kBlurFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec4 c = fxFinite( texture( src, uv ) );
	bool horizontal = passIndex < 0.5;
	float small = 0.0;
	float smallWeights = 0.0;
	for( int i = -4; i <= 4; i++ )
	{
		float w = exp( -float( i * i ) / 8.0 );
		vec4 t = fxFinite( texture( src, uv + dir * float( i ) ) );
		small += w * ( horizontal ? t.r : t.g );
		smallWeights += w;
	}
	float large = 0.0;
	float largeWeights = 0.0;
	for( int i = -7; i <= 7; i++ )
	{
		float w = exp( -float( i * i ) / 32.0 );
		vec4 t = fxFinite( texture( src, uv + dir * float( 3 * i ) ) );
		large += w * ( horizontal ? t.r : t.b );
		largeWeights += w;
	}
	fragColor = vec4( c.r, small / smallWeights, large / largeWeights, c.a );
}
)";

const char* const kFieldSmoothFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec4 c = fxFinite( texture( curTex, uv ) );
	vec4 p = fxFinite( texture( prevTex, uv ) );
	vec4 a = clamp( amin + smoothstep( 0.06, 0.35, abs( c - p ) ), 0.0, 1.0 );
	fragColor = warm > 0.5 ? mix( p, c, a ) : c;
}
)";

void FXBase::RunMaskPasses(const Frame& frame) {
    RunPass(maskProgram, rawField, {{"inputTexture", 0, frame.currentInput}}, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("maxUV", frame.maxU, frame.maxV);
        p.SetVec2("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
        p.SetFloat("maskMode", frame.maskMode);
        p.SetFloat("lumaKey", frame.lumaKey);
    });
    RunPass(blurProgram, blurScratch, {{"src", 0, rawField.GetTextureId()}}, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("dir", frame.fieldTexelX, 0.0f);
        p.SetFloat("passIndex", 0.0f);
    });
    RunPass(blurProgram, rawField, {{"src", 0, blurScratch.GetTextureId()}}, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("dir", 0.0f, frame.fieldTexelY);
        p.SetFloat("passIndex", 1.0f);
    });
    const float amin = frame.edgeSmoothing ? 1.0f - frame.edgeKeep : 1.0f;
    RunPass(fieldSmoothProgram, maskFieldPair.Next(),
            {{"curTex", 0, rawField.GetTextureId()}, {"prevTex", 1, maskFieldPair.Current().GetTextureId()}},
            [&](ffglex::ShaderProgram& p) {
                p.SetFloat("amin", amin);
                p.SetFloat("warm", maskWarm.Warm());
            });
    maskFieldPair.Flip();
    maskWarm.Ran();
}
