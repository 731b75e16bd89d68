// Body physics: regularised optical flow of the soft mask gives the body's
// velocity; a damped spring driven by its acceleration gives the inertial
// lag and overshoot. Optionally the spring's displacement low-passed once
// per frame for large outputs.
#include "FieldShaders.h"
#include "PassRunner.h"

const char* const kPhysFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;
in vec2 uv;
out vec4 fragColor;
float sig( vec2 q )
{
	vec4 f = fxFinite( texture( fieldTex, q ) );
	return 0.75 * f.g + 0.25 * f.a;
}
void main()
{
	vec2 e = fieldTexel;
	vec4 F = fxFinite( texture( fieldTex, uv ) );
	vec4 P = fxFinite( texture( physTex, uv ) );
	vec4 V = fxFinite( texture( physVTex, uv ) );
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for( int j = -2; j <= 2; j++ )
		for( int i = -2; i <= 2; i++ )
		{
			vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
			vec2 g = vec2( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ),
			               sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e );
			vec4 pv = fxFinite( texture( physVTex, q ) );
			float t = ( sig( q ) - ( 0.75 * pv.b + 0.25 * pv.a ) ) / dt;
			float w = exp( -float( i * i + j * j ) * 0.25 );
			sxx += g.x * g.x * w;
			sxy += g.x * g.y * w;
			syy += g.y * g.y * w;
			sxt += g.x * t * w;
			syt += g.y * t * w;
		}
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
	vec2 vn = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
	vn = clamp( vn, -4.0, 4.0 );
	vn *= smoothstep( 0.03, 0.09, length( vn ) );
	float confidence = smoothstep( 20.0, 200.0, tr ) * warm;
	vec2 nbr = vec2( 0.0 );
	float weights = 0.0;
	for( int k = 0; k < 8; k++ )
	{
		float an = 6.28318530718 * float( k ) / 8.0;
		vec2 q = uv + vec2( cos( an ), sin( an ) ) * e * 2.5;
		float wm = 0.3 + fxFinite( texture( fieldTex, q ) ).g;
		nbr += fxFinite( texture( physTex, q ) ).rg * wm;
		weights += wm;
	}
	nbr /= weights;
	float keep = exp( -dt * mix( 4.0, 1.5, smoothstep( 0.3, 0.7, F.g ) ) );
	vec2 vel = mix( mix( nbr, P.rg, 0.35 ) * keep, vn, 0.6 * confidence ) * warm;
	vec2 acc = clamp( ( vel - P.rg ) / dt, -6.0, 6.0 );
	const float k = 101.0;
	float gamma = 2.0 * 0.35 * sqrt( k );
	vec2 sv = V.rg + ( -k * P.ba - gamma * V.rg - 3.0 * inertia * acc ) * dt;
	vec2 D = clamp( P.ba + sv * dt, -0.08, 0.08 );
	fragColor = stage < 0.5 ? vec4( sv * warm, F.g, F.a ) : vec4( vel, D * warm );
}
)";

const char* const kInertiaFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D physTex;
uniform float aspYX;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec2 sum = vec2( 0.0 );
	float weights = 0.0;
	for( int k = 0; k < 9; k++ )
	{
		float an = 2.39996 * float( k );
		float r = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
		vec2 o = vec2( cos( an ) * r * aspYX, sin( an ) * r );
		float w = k == 0 ? 2.0 : 1.0;
		sum += fxFinite( texture( physTex, clamp( uv + o, 0.0, 1.0 ) ) ).ba * w;
		weights += w;
	}
	fragColor = vec4( sum / weights, 0.0, 1.0 );
}
)";

void FXBase::RunPhysicsPasses(const Frame& frame) {
    const float inertia = ParamOr("Inertia", 1.0f);
    const GLuint field = maskFieldPair.Current().GetTextureId();
    const GLuint phys = physFieldPair.Current().GetTextureId();
    const GLuint aux = physAuxPair.Current().GetTextureId();
    for (int stage = 0; stage < 2; ++stage) {
        ffglex::RenderTarget& target = stage == 0 ? physAuxPair.Next() : physFieldPair.Next();
        RunPass(physProgram, target, {{"fieldTex", 0, field}, {"physTex", 1, phys}, {"physVTex", 2, aux}},
                [&](ffglex::ShaderProgram& p) {
                    p.SetVec2("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
                    p.SetFloat("dt", frameDt);
                    p.SetFloat("warm", physWarm.Warm());
                    p.SetFloat("inertia", inertia);
                    p.SetFloat("stage", static_cast<float>(stage));
                });
    }
    // Both pairs share one index.
    physFieldPair.Flip();
    physAuxPair.Flip();
    physWarm.Ran();
}

void FXBase::RunInertiaPass(const Frame& frame) {
    const float aspYX =
        static_cast<float>(frame.hostViewport[3]) / static_cast<float>(std::max(1, frame.hostViewport[2]));
    RunPass(inertiaProgram, inertiaTarget, {{"physTex", 0, physFieldPair.Current().GetTextureId()}},
            [&](ffglex::ShaderProgram& p) { p.SetFloat("aspYX", aspYX); });
}
