// Body physics: regularised optical flow of the soft mask gives the body's
// velocity; a damped spring driven by its acceleration gives the inertial
// lag and overshoot. Optionally the spring's displacement low-passed once
// per frame for large outputs.
//
// The flow solve takes 25 window taps of the tracked signal's gradient and
// time derivative. Bilinear interpolation commutes with the one-texel
// central differences and with the frame difference, so both are computed
// once per field texel into a float flow field that the taps read directly.
// The field is kFlowMargin texels wider on every side and each of its texels
// uses the clamped neighbours a direct tap would have read, so taps beyond
// the field's edge still see what they saw before.
#include <algorithm>

#include "AnalysisFields.h"
#include "FieldPass.h"
#include "FieldShaders.h"

// Per flow texel: (gradient x, gradient y, time derivative) of the tracked
// signal sig = 0.75 g + 0.25 a; and the neighbour taps' inputs packed into
// one texel: (stored velocity x, y, small-blur mask).
const char* const kFlowFS = FX_FINITE R"(
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
layout( location = 0 ) out vec4 flowColor;
layout( location = 1 ) out vec4 neighbourColor;
ivec2 at( ivec2 p ) { return clamp( p, ivec2( 0 ), textureSize( fieldTex, 0 ) - 1 ); }
float sig( ivec2 p )
{
	vec4 f = fxFinite( texelFetch( fieldTex, at( p ), 0 ) );
	return 0.75 * f.g + 0.25 * f.a;
}
void main()
{
	ivec2 c = ivec2( gl_FragCoord.xy ) - ivec2( FX_FLOW_MARGIN );
	vec2 g = vec2( sig( c + ivec2( 1, 0 ) ) - sig( c - ivec2( 1, 0 ) ),
	               sig( c + ivec2( 0, 1 ) ) - sig( c - ivec2( 0, 1 ) ) ) / ( 2.0 * fieldTexel );
	vec4 pv = fxFinite( texelFetch( physVTex, at( c ), 0 ) );
	float t = ( sig( c ) - ( 0.75 * pv.b + 0.25 * pv.a ) ) / dt;
	flowColor = vec4( g, t, 0.0 );
	neighbourColor = vec4( fxFinite( texelFetch( physTex, at( c ), 0 ) ).rg, fxFinite( texelFetch( fieldTex, at( c ), 0 ) ).g, 0.0 );
}
)";

// Both stages in one draw: the spring velocity and signal into the
// auxiliary field (output 0), velocity and displacement into the physics
// field (output 1).
const char* const kPhysFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D flowTex;
uniform sampler2D neighbourTex;
uniform vec2 fieldTexel;
uniform vec2 flowScale;
uniform vec2 flowOffset;
uniform float dt;
uniform float warm;
uniform float inertia;
in vec2 uv;
layout( location = 0 ) out vec4 auxColor;
layout( location = 1 ) out vec4 physColor;
void main()
{
	vec2 e = fieldTexel;
	ivec2 texel = ivec2( gl_FragCoord.xy );
	vec4 F = fxFinite( texelFetch( fieldTex, texel, 0 ) );
	vec4 P = fxFinite( texelFetch( physTex, texel, 0 ) );
	vec4 V = fxFinite( texelFetch( physVTex, texel, 0 ) );
	float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
	for( int j = -2; j <= 2; j++ )
		for( int i = -2; i <= 2; i++ )
		{
			vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
			vec3 d = texture( flowTex, q * flowScale + flowOffset ).xyz;
			vec2 g = d.xy;
			float t = d.z;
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
		vec3 n = texture( neighbourTex, q * flowScale + flowOffset ).xyz;
		float wm = 0.3 + n.z;
		nbr += n.xy * wm;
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
	auxColor = vec4( sv * warm, F.g, F.a );
	physColor = vec4( vel, D * warm );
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

void AnalysisFields::RunPhysics(float dt, float inertia, const ffglex::ScreenQuad& quad) {
    const GLuint field = maskFieldPair.Current().GetTextureId();
    const GLuint phys = physFieldPair.Current().GetTextureId();
    const GLuint aux = physAuxPair.Current().GetTextureId();
    const float texelY = 1.0f / static_cast<float>(setHeight);
    RunFieldPass(flowProgram, flowOutputs.GetFramebufferId(), flowOutputs.GetWidth(), flowOutputs.GetHeight(),
                 {{"fieldTex", 0, field}, {"physTex", 1, phys}, {"physVTex", 2, aux}}, quad,
                 [&](ffglex::ShaderProgram& p) {
                     p.SetVec2("fieldTexel", 1.0f / kWidth, texelY);
                     p.SetFloat("dt", dt);
                 });
    // Field coordinates to flow-field coordinates.
    const float flowW = static_cast<float>(kWidth + 2 * kFlowMargin);
    const float flowH = static_cast<float>(setHeight + 2 * kFlowMargin);
    const float margin = static_cast<float>(kFlowMargin);
    // Both pairs share one index: the members written are the same side.
    RunFieldPass(physProgram, physOutputs[1 - physFieldPair.cur].GetFramebufferId(), kWidth, setHeight,
                 {{"fieldTex", 0, field},
                  {"physTex", 1, phys},
                  {"physVTex", 2, aux},
                  {"flowTex", 3, flowField.GetTextureId()},
                  {"neighbourTex", 4, neighbourField.GetTextureId()}},
                 quad, [&](ffglex::ShaderProgram& p) {
                     p.SetVec2("fieldTexel", 1.0f / kWidth, texelY);
                     p.SetVec2("flowScale", static_cast<float>(kWidth) / flowW,
                               static_cast<float>(setHeight) / flowH);
                     p.SetVec2("flowOffset", margin / flowW, margin / flowH);
                     p.SetFloat("dt", dt);
                     p.SetFloat("warm", physWarm.Warm());
                     p.SetFloat("inertia", inertia);
                 });
    physFieldPair.Flip();
    physAuxPair.Flip();
    physWarm.Ran();
}

void AnalysisFields::RunInertia(float aspYX, const ffglex::ScreenQuad& quad) {
    RunFieldPass(inertiaProgram, inertiaTarget.GetFramebufferId(), kWidth, setHeight,
                 {{"physTex", 0, physFieldPair.Current().GetTextureId()}}, quad,
                 [&](ffglex::ShaderProgram& p) { p.SetFloat("aspYX", aspYX); });
}
