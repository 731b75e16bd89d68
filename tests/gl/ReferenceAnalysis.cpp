// The analysis passes in their straightforward form: mask and motion as
// separate draws reading the input, blurs and smoothing as filtered taps, the
// physics as two draws that each evaluate the whole flow window from the
// mask field. The faster passes the engine runs are compared against these.
#include "ReferenceAnalysis.h"

#include "FieldPass.h"
#include "FieldShaders.h"
#include "PassShaders.h"
#include "ScopedBindings.h"

namespace fxtest {

namespace {

// Mask field from the input: four taps a quarter field texel diagonally around uv (k's low bit
// picks the x sign, k < 2 the negative y sign), averaged. Per tap, mode 0 takes alpha as coverage.
// Mode 1 keys unpremultiplied luma with a ramp of ±0.04 around lumaKey and gives zero where alpha
// is under 1e-4; with lumaKey 0.12, luma 0.08 gives 0 and luma 0.16 gives 1. Mode 2 takes full
// coverage. Red holds coverage and alpha holds alpha-weighted luma; green and blue stay 0 for the
// blur to fill.
const char* const kReferenceMaskFS = "#version 410 core\n" FX_INPUT_SAMPLER R"(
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

// Separable double blur. Pass 0 (horizontal) reads red for both blurs; pass 1 (vertical) reads
// green for the small blur and blue for the large one, which pass 0 wrote, so the passes must run
// in that order. Small: 9 taps one texel apart, weights exp(-i²/8). Large: 15 taps three texels
// apart, reaching ±21 texels, weights exp(-i²/32). Each sum is divided by its weights, so a flat
// field stays flat. Red and alpha pass through unchanged.
const char* const kReferenceBlurFS = "#version 410 core\n" FX_FINITE R"(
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

// Per-channel temporal smoothing of the mask field. The blend toward the current value starts at
// amin and rises by up to 1 as the change goes from 0.06 to 0.35, clamped to 1. With amin 1, the
// settings' default, the output is the current field; with amin 0.2, a change of 0.05 keeps 80% of
// the previous value. When warm is 0.5 or below, the current field is taken as is.
const char* const kReferenceFieldSmoothFS = "#version 410 core\n" FX_FINITE R"(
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

// Motion history. lc averages the luma of four quarter-texel taps, from the input's rgb as read
// and not unpremultiplied. It is stored in blue, so the next frame compares against the previous
// lc in prevTex's blue. The threshold runs from 0.14 at sens 0 to 0.012 at sens 1; at sens 0.5 it
// is 0.076, and raw reaches 1 at a change of 0.21. History keeps the larger of raw and the decayed
// mean of the previous history and its four neighbours' average.
const char* const kReferenceMotionFS = "#version 410 core\n" FX_INPUT_SAMPLER R"(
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

// Flow and spring physics on the mask signal 0.75·green + 0.25·alpha. Over 5×5 taps 1.5 texels
// apart, weighted exp(-(i²+j²)/4), it sums gradient products and gradient times time change. The
// previous signal comes from physVTex's blue and alpha, which stage 0 writes. The 2×2 system,
// damped by lambda = 0.02·trace + 0.001, is solved in closed form, clamped to ±4 and faded out
// between lengths 0.03 and 0.09. A spring with k 101 and gamma 0.7·√101 ≈ 7.04 then drives the
// displacement, clamped to ±0.08.
const char* const kReferencePhysFS = "#version 410 core\n" FX_FINITE R"(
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

const char* const kReferenceStabFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec4 c = fxFinite( texture( inputTexture, uv ) );
	vec4 p = texture( prevTex, uv );
	float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float alpha = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
	// Colour from this frame, except where it is nearly transparent.
	vec3 colour = c.a > 0.02 ? c.rgb / c.a : ( p.a > 0.001 ? p.rgb / p.a : vec3( 0.0 ) );
	fragColor = vec4( colour * alpha, alpha );
}
)";

// Reveal history. A texel counts as changed when its luma change, or 0.8 times its alpha change,
// reaches thr; n counts the changed texels in the 3×3 block, 0 to 9. raw is 0 for n of 2 or less
// and 1 from 5; n = 3 gives smoothstep at 0.2, about 0.10. History keeps the larger of raw and the
// decayed sum of half the previous centre plus an eighth of each neighbour two texels away. Red
// holds that value and green holds raw.
const char* const kReferenceHistFS = R"(#version 410 core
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

// The engine's own way of drawing a pass, into a whole target.
template <typename SetUniforms>
void Pass(ffglex::ShaderProgram& program, ffglex::RenderTarget& target, std::initializer_list<ffglex::PassInput> inputs,
          const ffglex::ScreenQuad& quad, SetUniforms&& setUniforms) {
    // Hands over the target's framebuffer with its full width and height, so each pass covers the
    // whole target.
    RunFieldPass(program, target.GetFramebufferId(), target.GetWidth(), target.GetHeight(), inputs, quad, setUniforms);
}

void CopyTexture(GLuint from, GLuint to, GLuint width, GLuint height) {
    // Raw copy of mip level 0 from the origin, width by height, with no filtering. Both must be 2D
    // textures at least that size, with formats glCopyImageSubData accepts as compatible.
    glCopyImageSubData(from, GL_TEXTURE_2D, 0, 0, 0, 0, to, GL_TEXTURE_2D, 0, 0, 0, 0, GLsizei(width),
                       GLsizei(height), 1);
}

// The size comes from the destination, so the source must be at least as large.
void Copy(GLuint from, ffglex::RenderTarget& to) { CopyTexture(from, to.GetTextureId(), to.GetWidth(), to.GetHeight()); }

}  // namespace

// Fields are 480 wide and height tall. The && chain stops at the first failure: later programs are
// not compiled, later targets are not created, and false is returned.
bool ReferenceAnalysis::Create(GLuint height) {
    fieldHeight = height;
    bool ok = mask.Compile(kPassVS, kReferenceMaskFS) && blur.Compile(kPassVS, kReferenceBlurFS) &&
              smooth.Compile(kPassVS, kReferenceFieldSmoothFS) && motion.Compile(kPassVS, kReferenceMotionFS) &&
              phys.Compile(kPassVS, kReferencePhysFS) && quad.Initialise();
    // Cleared, as the engine's fields are born.
    for (ffglex::RenderTarget* t : {&raw, &scratch, &prevMask, &prevMotion, &prevPhys, &prevAux, &outMask, &outMotion,
                                    &outPhys, &outAux})
        ok = ok && ffglex::InitialiseCleared(*t, 480, height, GL_RGBA16F);
    return ok;
}

void ReferenceAnalysis::Release() {
    for (ffglex::ShaderProgram* p : {&mask, &blur, &smooth, &motion, &phys}) p->Release();
    for (ffglex::RenderTarget* t : {&raw, &scratch, &prevMask, &prevMotion, &prevPhys, &prevAux, &outMask, &outMotion,
                                    &outPhys, &outAux})
        t->Release();
    quad.Release();
}

// Sizes come from the reference's own targets, so the engine's fields must be 480 by fieldHeight.
// Without a motion field, prevMotion keeps what it held before.
void ReferenceAnalysis::TakeState(const FieldsView& view) {
    Copy(view.mask, prevMask);
    if (view.motion) Copy(view.motion, prevMotion);
    Copy(view.phys, prevPhys);
    Copy(view.physAux, prevAux);
}

void ReferenceAnalysis::WriteInto(const FieldsView& view) const {
    // Fixed at 480 by fieldHeight, the size Create gave every target.
    CopyTexture(outMask.GetTextureId(), view.mask, 480, fieldHeight);
    if (view.motion) CopyTexture(outMotion.GetTextureId(), view.motion, 480, fieldHeight);
    CopyTexture(outPhys.GetTextureId(), view.phys, 480, fieldHeight);
    CopyTexture(outAux.GetTextureId(), view.physAux, 480, fieldHeight);
}

void ReferenceAnalysis::RestoreInto(const FieldsView& view) const {
    // Puts back exactly what TakeState copied, since Step reads the prev* targets but never writes
    // them.
    CopyTexture(prevMask.GetTextureId(), view.mask, 480, fieldHeight);
    if (view.motion) CopyTexture(prevMotion.GetTextureId(), view.motion, 480, fieldHeight);
    CopyTexture(prevPhys.GetTextureId(), view.phys, 480, fieldHeight);
    CopyTexture(prevAux.GetTextureId(), view.physAux, 480, fieldHeight);
}

void ReferenceAnalysis::Step(const ReferenceSettings& s) {
    // One field texel in uv units; for example, a height of 270 gives ey ≈ 0.0037.
    const float ex = 1.0f / 480.0f, ey = 1.0f / float(fieldHeight);
    Pass(mask, raw, {{"inputTexture", 0, s.input}}, quad, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("maxUV", s.maxU, s.maxV);
        p.SetVec2("fieldTexel", ex, ey);
        p.SetFloat("maskMode", s.maskMode);
        p.SetFloat("lumaKey", s.lumaKey);
    });
    // Horizontal then vertical, through scratch, because a pass cannot read the target it draws
    // into. Afterwards raw holds coverage, small blur, large blur and luma.
    Pass(blur, scratch, {{"src", 0, raw.GetTextureId()}}, quad, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("dir", ex, 0.0f);
        p.SetFloat("passIndex", 0.0f);
    });
    Pass(blur, raw, {{"src", 0, scratch.GetTextureId()}}, quad, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("dir", 0.0f, ey);
        p.SetFloat("passIndex", 1.0f);
    });
    // Reads raw and prevMask, never outMask, so repeated steps all start from the taken state.
    Pass(smooth, outMask, {{"curTex", 0, raw.GetTextureId()}, {"prevTex", 1, prevMask.GetTextureId()}}, quad,
         [&](ffglex::ShaderProgram& p) {
             p.SetFloat("amin", s.amin);
             p.SetFloat("warm", s.maskWarm);
         });
    // When motion is off, outMotion keeps its earlier contents, and WriteInto still copies them if
    // the view has a motion field.
    if (s.motion)
        Pass(motion, outMotion, {{"inputTexture", 0, s.input}, {"prevTex", 1, prevMotion.GetTextureId()}}, quad,
             [&](ffglex::ShaderProgram& p) {
                 p.SetVec2("maxUV", s.maxU, s.maxV);
                 p.SetVec2("fieldTexel", ex, ey);
                 p.SetFloat("sens", s.sens);
                 p.SetFloat("decay", s.decay);
                 p.SetFloat("warm", s.motionWarm);
             });
    // Both stages compute everything from prevPhys and prevAux and differ only in what they write.
    // Stage 0 writes the spring velocity and this step's signal into outAux; stage 1 writes the
    // flow velocity and displacement into outPhys. Their order therefore does not matter. Without
    // physicsMask they read this step's outMask, so the smoothing pass must come first.
    for (int stage = 0; stage < 2; ++stage)
        Pass(phys, stage == 0 ? outAux : outPhys,
             {{"fieldTex", 0, s.physicsMask ? s.physicsMask : outMask.GetTextureId()},
              {"physTex", 1, prevPhys.GetTextureId()},
              {"physVTex", 2, prevAux.GetTextureId()}},
             quad, [&](ffglex::ShaderProgram& p) {
                 p.SetVec2("fieldTexel", ex, ey);
                 p.SetFloat("dt", s.dt);
                 p.SetFloat("warm", s.physWarm);
                 p.SetFloat("inertia", s.inertia);
                 p.SetFloat("stage", float(stage));
             });
}

// Targets are RGBA8 at the given size, and the texel spacing in Step is derived from that size.
bool ReferenceStabiliser::Create(GLuint width, GLuint height) {
    bool ok = stab.Compile(kPassVS, kReferenceStabFS) && hist.Compile(kPassVS, kReferenceHistFS) && quad.Initialise();
    for (ffglex::RenderTarget* t : {&prevStab, &prevReveal, &outStab, &outReveal})
        ok = ok && ffglex::InitialiseCleared(*t, width, height, GL_RGBA8);
    return ok;
}

void ReferenceStabiliser::Release() {
    stab.Release();
    hist.Release();
    for (ffglex::RenderTarget* t : {&prevStab, &prevReveal, &outStab, &outReveal}) t->Release();
    quad.Release();
}

// Copy takes its size from prevStab and prevReveal, so both textures must be at least width by
// height.
void ReferenceStabiliser::TakeState(GLuint stabilised, GLuint reveal) {
    Copy(stabilised, prevStab);
    Copy(reveal, prevReveal);
}

// The stabiliser pass must run first, because the reveal pass compares its output, outStab, with
// prevStab.
void ReferenceStabiliser::Step(GLuint input, float amin, float warm, float thr, float decay) {
    Pass(stab, outStab, {{"inputTexture", 0, input}, {"prevTex", 1, prevStab.GetTextureId()}}, quad,
         [&](ffglex::ShaderProgram& p) {
             p.SetFloat("amin", amin);
             p.SetFloat("warm", warm);
         });
    Pass(hist, outReveal,
         {{"curTex", 0, outStab.GetTextureId()},
          {"prevTex", 1, prevStab.GetTextureId()},
          {"histTex", 2, prevReveal.GetTextureId()}},
         quad, [&](ffglex::ShaderProgram& p) {
             // One texel of the input-sized targets; for example, 1/320 for a width of 320.
             p.SetVec2("texel", 1.0f / float(outStab.GetWidth()), 1.0f / float(outStab.GetHeight()));
             p.SetFloat("thr", thr);
             p.SetFloat("decay", decay);
             p.SetFloat("warm", warm);
         });
}

}  // namespace fxtest
