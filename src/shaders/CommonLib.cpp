/*
 * Holds two GLSL texts, each a GLSLText tagged with this file and the line its text starts on. The
 * first is a shared library: field and memory samplers, coordinate helpers, hashes, value and
 * simplex noise, mask and premultiplied-colour helpers, and the lit volume, rim-tube and 3D looks.
 * The second is a main() that wraps an effect's fxMainZed. The library uses resolution, time,
 * inputTexture, Scope, Mask_Source, Luma_Key and Inertia without declaring them, and the wrapper
 * calls fxMainZed and reads i_uv, fxUV, fxUV0 and fragColor the same way. An assembled program
 * must therefore declare those names before the text that uses them.
 */
#include "CommonLib.h"

// Calls of smoothstep, normalize, sqrt, pow, atan, log2 and log below are
// renamed onto the guarded versions when programs are assembled.
constexpr GLSLText kCommonLibText = {__FILE__, __LINE__, R"(// engine common library
uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
// The echo slots' masks, slot s in channel s; row i picks echo i's channel.
uniform sampler2D echoMask;
uniform vec4 fxEchoMaskPick[4];
uniform sampler2D preTex;
uniform vec2 preTexel;
// The lit looks' field-rate inputs; only programs that define
// FX_LOOK_FIELD 1 read them, the others tap the mask field themselves.
#ifndef FX_LOOK_FIELD
#define FX_LOOK_FIELD 0
#endif
uniform sampler2D lookGrad;
uniform sampler2D lookRelief;
uniform sampler2D lookRim;
// The lit looks' forms by tile. 0: every term. 1: the 3D look without
// its rim tube, for tiles the tube does not reach. 2: flat, for tiles where
// the mask field is flat and empty for every read of the looks: the volume
// look leaves those pixels as they are, and the 3D look lights them as a
// flat field (no relief, no occlusion, no rim tube, no drop shadow). Each
// gives the same results as 0 where it is drawn, without the reads and the
// work that come to nothing there.
#ifndef FX_TILE_FORM
#define FX_TILE_FORM 0
#endif
// Where a place on the fields lies in a look target: one texel of margin all round.
vec2 fxLookAt( vec2 p ) { return ( p + fieldTexel ) / ( 1.0 + 2.0 * fieldTexel ); }

#define PI  3.14159265359
#define TAU 6.28318530718

// ---- fields and memory ----
vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }
vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }
vec4 echoAt( int i, vec2 p )
{
	vec2 c = clamp( p, 0.0, 1.0 );
	if( i == 0 ) return texture( echoTex0, c );
	if( i == 1 ) return texture( echoTex1, c );
	if( i == 2 ) return texture( echoTex2, c );
	return texture( echoTex3, c );
}
// The performer's mask in echo i, as maskAt found it when the echo was captured.
float echoMaskAt( int i, vec2 p )
{
	vec4 m = texture( echoMask, clamp( p, 0.0, 1.0 ) );
	return dot( m, fxEchoMaskPick[ i >= 0 && i < 3 ? i : 3 ] );
}
vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }
vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }
vec4 stateCell( vec2 p )
{
	ivec2 s = textureSize( stateTex, 0 );
	return texelFetch( stateTex, clamp( ivec2( p * vec2( s ) ), ivec2( 0 ), s - 1 ), 0 );
}
vec4 preCell( vec2 p )
{
	ivec2 s = textureSize( preTex, 0 );
	return texelFetch( preTex, clamp( ivec2( p * vec2( s ) ), ivec2( 0 ), s - 1 ), 0 );
}

// ---- coordinates ----
float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }
vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }
mat2 rot2( float a )
{
	float c = cos( a );
	float s = sin( a );
	return mat2( c, s, -s, c );
}

// ---- hashes ----
float hash11( float p )
{
	p = fract( p * 0.1031 );
	p = p * ( p + 33.33 );
	p = p * ( p + p );
	return fract( p );
}
float hash21( vec2 p )
{
	vec3 p3 = fract( p.xyx * 0.1031 );
	p3 = p3 + dot( p3, p3.yzx + 33.33 );
	return fract( ( p3.x + p3.y ) * p3.z );
}
vec2 hash22( vec2 p )
{
	vec3 p3 = fract( p.xyx * vec3( 0.1031, 0.1030, 0.0973 ) );
	p3 = p3 + dot( p3, p3.yzx + 33.33 );
	return fract( ( p3.xx + p3.yz ) * p3.zy );
}
vec3 hash32( vec2 p )
{
	vec3 p3 = fract( p.xyx * vec3( 0.1031, 0.1030, 0.0973 ) );
	p3 = p3 + dot( p3, p3.yxz + 33.33 );
	return fract( ( p3.xxy + p3.yzz ) * p3.zyx );
}

// ---- noise ----
float vnoise( vec2 p )
{
	vec2 i = floor( p );
	vec2 f = fract( p );
	vec2 u = f * f * ( 3.0 - 2.0 * f );
	return mix( mix( hash21( i ), hash21( i + vec2( 1.0, 0.0 ) ), u.x ),
	            mix( hash21( i + vec2( 0.0, 1.0 ) ), hash21( i + vec2( 1.0, 1.0 ) ), u.x ), u.y );
}
vec3 fxM289( vec3 x ) { return x - floor( x / 289.0 ) * 289.0; }
vec4 fxM289( vec4 x ) { return x - floor( x / 289.0 ) * 289.0; }
vec4 fxPerm( vec4 x ) { return fxM289( ( 34.0 * x + 1.0 ) * x ); }
float snoise( vec3 v )
{
	const vec2 k = vec2( 1.0 / 6.0, 1.0 / 3.0 );
	const vec4 D = vec4( 0.0, 0.5, 1.0, 2.0 );
	vec3 i = floor( v + dot( v, k.yyy ) );
	vec3 x0 = v - i + dot( i, k.xxx );
	vec3 g = step( x0.yzx, x0.xyz );
	vec3 l = 1.0 - g;
	vec3 i1 = min( g, l.zxy );
	vec3 i2 = max( g, l.zxy );
	vec3 x1 = x0 - i1 + k.xxx;
	vec3 x2 = x0 - i2 + k.yyy;
	vec3 x3 = x0 - D.yyy;
	i = fxM289( i );
	vec4 p = fxPerm( fxPerm( fxPerm( i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) ) + i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) )
	                 + i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );
	vec3 ns = 0.142857142857 * D.wyz - D.xzx;
	vec4 j = p - 49.0 * floor( p * ns.z * ns.z );
	vec4 x_ = floor( j * ns.z );
	vec4 y_ = floor( j - 7.0 * x_ );
	vec4 x = x_ * ns.x + ns.y;
	vec4 y = y_ * ns.x + ns.y;
	vec4 h = 1.0 - abs( x ) - abs( y );
	vec4 b0 = vec4( x.xy, y.xy );
	vec4 b1 = vec4( x.zw, y.zw );
	vec4 s0 = floor( b0 ) * 2.0 + 1.0;
	vec4 s1 = floor( b1 ) * 2.0 + 1.0;
	vec4 sh = -step( h, vec4( 0.0 ) );
	vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
	vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
	vec3 g0 = vec3( a0.xy, h.x );
	vec3 g1 = vec3( a0.zw, h.y );
	vec3 g2 = vec3( a1.xy, h.z );
	vec3 g3 = vec3( a1.zw, h.w );
	g0 = g0 * ( 1.79284291400159 - 0.85373472095314 * dot( g0, g0 ) );
	g1 = g1 * ( 1.79284291400159 - 0.85373472095314 * dot( g1, g1 ) );
	g2 = g2 * ( 1.79284291400159 - 0.85373472095314 * dot( g2, g2 ) );
	g3 = g3 * ( 1.79284291400159 - 0.85373472095314 * dot( g3, g3 ) );
	vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
	m = m * m;
	return 42.0 * dot( m * m, vec4( dot( g0, x0 ), dot( g1, x1 ), dot( g2, x2 ), dot( g3, x3 ) ) );
}
float fbm2( vec2 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int o = 0; o < 5; o++ )
	{
		s = s + a * vnoise( p );
		p = rot2( 0.5 ) * p * 2.03 + 11.7;
		a = a * 0.5;
	}
	return s / 0.96875;
}
float fbm3( vec3 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int o = 0; o < 4; o++ )
	{
		s = s + a * snoise( p );
		p = p * 2.02 + vec3( 5.1, 1.7, 9.3 );
		a = a * 0.5;
	}
	return 0.5 + 0.5 * s / 0.9375;
}

// ---- colour and input ----
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
vec3 fxUnpremultiply( vec4 c ) { return c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 ); }
vec4 srcPM( vec2 p )
{
	// Half a texel inside the picture's edge, so that a host texture larger
	// than its picture never blends its unused border into the picture.
	vec2 halfTexel = 0.5 / vec2( textureSize( inputTexture, 0 ) );
	return texture( inputTexture, clamp( clamp( p, 0.0, 1.0 ) * maxUV, halfTexel, maxUV - halfTexel ) );
}
vec3 srcRGB( vec2 p ) { return fxUnpremultiply( srcPM( p ) ); }
float maskAt( vec2 p )
{
	if( Scope < 0.5 ) return 1.0;
	vec4 c = srcPM( p );
	int m = int( Mask_Source + 0.5 );
	if( m == 1 ) return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( fxUnpremultiply( c ) ) ) * step( 1e-4, c.a );
	return c.a;
}
vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
	float s = clamp( t, 0.0, 1.0 ) * 3.0;
	if( s < 1.0 ) return mix( a, b, s );
	if( s < 2.0 ) return mix( b, c, s - 1.0 );
	return mix( c, d, s - 2.0 );
}
vec3 hex( int h ) { return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0; }
vec4 outPM( vec3 c, float a )
{
	float k = clamp( a, 0.0, 1.0 );
	return vec4( clamp( c, 0.0, 1.0 ) * k, k );
}
vec4 safePM( vec4 c )
{
	// Exponent bits all set: NaN or infinity. Immune to fast-math folding of isnan.
	if( any( equal( floatBitsToUint( c ) & uvec4( 0x7F800000u ), uvec4( 0x7F800000u ) ) ) ) return vec4( 0.0 );
	vec4 k = clamp( c, 0.0, 1.0 );
	return vec4( min( k.rgb, vec3( k.a ) ), k.a );
}
vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }
// The input at p with `layer` (premultiplied) behind the performer: under the
// performer, over the rest of the picture. With the mask from the input's
// alpha the whole picture is the performer; with the luma key (or on an
// opaque input) the mask splits the picture into the performer and the
// background the layer covers.
vec4 behindPerformer( vec2 p, vec4 layer )
{
	vec4 c = srcPM( p );
	float share = ( Scope >= 0.5 && int( Mask_Source + 0.5 ) == 1 ) ? maskAt( p ) : 1.0;
	return over( c * share, over( layer, c * ( 1.0 - share ) ) );
}
void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
	float na = hud.a + alpha * ( 1.0 - hud.a );
	if( na > 1e-4 ) col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
	alpha = na;
}

// ---- field-based shaping ----
vec2 fieldGrad( vec2 p, int ch )
{
	vec2 e = fieldTexel * 1.5;
	return vec2( field( p + vec2( e.x, 0.0 ) )[ch] - field( p - vec2( e.x, 0.0 ) )[ch],
	             field( p + vec2( 0.0, e.y ) )[ch] - field( p - vec2( 0.0, e.y ) )[ch] ) / ( 2.0 * e );
}
vec2 bodyVelP( vec2 p )
{
	vec2 v = bodyVel( p ) * 1.6;
	return vec2( v.x * ASPECT(), v.y );
}
vec2 inertiaP( vec2 p )
{
	vec2 d = inertiaD( p );
	return vec2( d.x * ASPECT(), d.y ) * Inertia;
}

// The mask field around uv: centre, neighbours two texels away, the body
// shape gradient and the luma relief gradient inside the person.
void fxFieldStencil( vec2 uv, out vec4 F, out vec4 Fx0, out vec4 Fx1, out vec4 Fy0, out vec4 Fy1, out vec2 gB, out vec2 gL )
{
	vec2 e = fieldTexel * 2.0;
	F = field( uv );
	Fx1 = field( uv + vec2( e.x, 0.0 ) );
	Fx0 = field( uv - vec2( e.x, 0.0 ) );
	Fy1 = field( uv + vec2( 0.0, e.y ) );
	Fy0 = field( uv - vec2( 0.0, e.y ) );
	gB = vec2( Fx1.b * 0.65 + Fx1.g * 0.35 - Fx0.b * 0.65 - Fx0.g * 0.35,
	           Fy1.b * 0.65 + Fy1.g * 0.35 - Fy0.b * 0.65 - Fy0.g * 0.35 );
	gL = vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) * step( 0.2, F.r );
}

// Whole and half powers of the lit looks' highlights: products of squares
// in the faster form, pow in the straightforward one (equal to float
// rounding; pow costs an exp2 and a log2 on a CPU rasteriser).
#if FX_LOOK_FIELD
float fxPow2( float x ) { return x * x; }
float fxPow2_5( float x ) { return x * x * sqrt( x ); }
float fxPow40( float x )
{
	float x2 = x * x, x4 = x2 * x2, x8 = x4 * x4, x16 = x8 * x8;
	return x16 * x16 * x8;
}
void fxPow110And14( float x, out float p110, out float p14 )
{
	float x2 = x * x, x4 = x2 * x2, x8 = x4 * x4, x16 = x8 * x8, x32 = x16 * x16;
	p14 = x8 * x4 * x2;
	p110 = x32 * x32 * x32 * p14;
}
#else
float fxPow2( float x ) { return pow( x, 2.0 ); }
float fxPow2_5( float x ) { return pow( x, 2.5 ); }
float fxPow40( float x ) { return pow( x, 40.0 ); }
void fxPow110And14( float x, out float p110, out float p14 )
{
	p110 = pow( x, 110.0 );
	p14 = pow( x, 14.0 );
}
#endif

// The gradients the lit looks shade with around uv: the centre of the mask
// field, the body shape gradient gB, the coverage gradient gM and the luma
// relief gradient gL inside the person, all from taps two texels away.
// Reads outside any branch serve every later read of the same texels (the
// volume and 3D looks read the same), and where no look is compiled in they
// are dropped.
void fxLookGradients( vec2 uv, out vec4 F, out vec2 gB, out vec2 gM, out vec2 gL )
{
#if FX_LOOK_FIELD
	F = field( uv );
	vec2 p = fxLookAt( clamp( uv, 0.0, 1.0 ) );
	vec4 G = texture( lookGrad, p );
	gB = G.xy;
	gM = G.zw;
	gL = texture( lookRelief, p ).xy * step( 0.2, F.r );
#else
	vec4 Fx0, Fx1, Fy0, Fy1;
	fxFieldStencil( uv, F, Fx0, Fx1, Fy0, Fy1, gB, gL );
	gM = vec2( Fx1.r - Fx0.r, Fy1.r - Fy0.r );
#endif
}

// Inflated-mask volume look, normalised so a flat field keeps its colour.
vec3 vol3D( vec3 col, vec2 uv, float amt )
{
#if FX_TILE_FORM == 2
	return col;
#else
	vec4 F;
	vec2 gB, gM, gL;
	fxLookGradients( uv, F, gB, gM, gL );
	if( amt <= 0.001 ) return col;
	vec3 N = normalize( vec3( -( gB * 7.0 + gM * 1.2 + gL * 1.8 ), 1.0 ) );
	vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
	vec3 H = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );
	float flatD = 0.3 + Ld.z;
	float flatS = pow( H.z, 40.0 );
	float dif = ( 0.3 + clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
	float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
	float spc = max( fxPow40( clamp( dot( N, H ), 0.0, 1.0 ) ) - flatS, 0.0 );
	float ao = mix( 1.0, smoothstep( 0.0, 0.6, F.b ) * 0.45 + 0.55, step( 0.02, 1.0 - F.b ) );
	vec3 lit = col * dif * ao + ( col * 0.6 + 0.4 ) * rim * 0.7 + spc * 0.55;
	return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + F.g * 0.5 ) );
#endif
}
vec4 vol3DPM( vec4 pm, vec2 uv, float amt ) { return vec4( vol3D( fxUnpremultiply( pm ), uv, amt ) * pm.a, pm.a ); }

// A glossy tube along a contour of the wide-blurred mask: `fb` is the wide
// mask at uv, `slope` how far it lies from the contour level 1.5 field
// texels to either side (right minus left, up minus down).
vec4 fxRimTube( vec2 uv, float fb, vec2 slope, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
	if( width <= 0.001 ) return vec4( 0.0 );
	float hw = 0.05 + 0.14 * width;
	float cb = 0.5 + inset * 0.2;
	vec2 pp = uv * vec2( resolution.x / resolution.y, 1.0 );
	float nz = ( fbm2( pp * 7.0 + vec2( 0.0, time * 0.1 ) ) - 0.5 ) * lumpy * 1.2;
	float w = 1.0 - abs( fb - cb ) / hw + nz;
	if( w <= 0.0 ) return vec4( 0.0 );
	float prof = sqrt( clamp( w, 0.0, 1.0 ) );
	vec3 N = normalize( vec3( slope / hw * 5.0 / max( prof, 0.2 ) + nz * 0.6, 1.0 ) );
	vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
	float df = max( dot( N, Ld ), 0.0 );
	float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
	float fr = fxPow2( 1.0 - N.z );
	vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * sp * ( 0.4 + gloss ) + c1 * fr * 0.35;
	float al = smoothstep( 0.0, 0.15, w );
	return vec4( col * al, al );
}
vec2 fxRimSlope( vec2 uv, float cb )
{
	vec2 e = fieldTexel * 1.5;
	return vec2( abs( field( uv + vec2( e.x, 0.0 ) ).b - cb ) - abs( field( uv - vec2( e.x, 0.0 ) ).b - cb ),
	             abs( field( uv + vec2( 0.0, e.y ) ).b - cb ) - abs( field( uv - vec2( 0.0, e.y ) ).b - cb ) );
}
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
	return fxRimTube( uv, field( uv ).b, fxRimSlope( uv, 0.5 + inset * 0.2 ), width, c0, c1, hi, gloss, inset, lumpy );
}

// The "3D" look: a lit object following the body, a tube edge in the
// effect's own colours and a drop shadow.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
#if FX_TILE_FORM == 2
	// Every gradient 0 and the wide mask at most 0.45, which is all the
	// lighting reads of the field there.
	const vec4 F = vec4( 0.0 );
	const vec2 gB = vec2( 0.0 ), gL = vec2( 0.0 );
#else
	vec4 F;
	vec2 gB, gM, gL;
	fxLookGradients( uv, F, gB, gM, gL );
#endif
	vec3 N = normalize( vec3( -( gB * 7.5 + gL * 2.2 ) * relief, 1.0 ) );
	vec3 fc = fxUnpremultiply( fx );
	float cm = max( fc.r, max( fc.g, fc.b ) );
	vec3 hueC = cm > 1e-3 ? fc / cm : vec3( 1.0 );
	vec2 bv = bodyVel( uv ) * 1.6;
	vec3 Lk = normalize( vec3( -0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62 ) );
	vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
	vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );
	vec3 V = vec3( 0.0, 0.0, 1.0 );
	float dk = max( dot( N, Lk ), 0.0 );
	float df = max( dot( N, Lf ), 0.0 );
	float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
	float fres = fxPow2_5( 1.0 - max( N.z, 0.0 ) );
	vec3 Hk = normalize( Lk + V );
	float coat, broad;
	fxPow110And14( max( dot( N, Hk ), 0.0 ), coat, broad );
	float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, F.b ) );
	vec3 lit = fc * ( vec3( 1.0, 0.96, 0.9 ) * dk + vec3( 0.75, 0.85, 1.0 ) * df * 0.28 + 0.4 ) * ao
	         + vec3( 1.0, 0.97, 0.92 ) * ( coat * 0.95 + broad * 0.18 )
	         + mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * fres * wrapR * 0.9;
	lit = 1.0 - exp( -lit * 1.7 );
	lit = mix( vec3( dot( lit, vec3( 0.299, 0.587, 0.114 ) ) ), lit, 1.18 );
	vec4 r = vec4( mix( fc, lit, clamp( relief * 1.1, 0.0, 1.0 ) ) * fx.a, fx.a );
#if FX_TILE_FORM == 2
	return r;
#else
#if FX_LOOK_FIELD
	// The wide mask 1.5 field texels right and left, up and down.
	vec2 p = clamp( uv, 0.0, 1.0 );
	vec2 rl = texture( lookRim, fxLookAt( p + vec2( 0.5 * fieldTexel.x, 0.0 ) ) ).xy;
	vec2 ud = texture( lookRim, fxLookAt( p + vec2( 0.0, 0.5 * fieldTexel.y ) ) ).zw;
	vec2 g = vec2( rl.x - rl.y, ud.x - ud.y ) / ( 3.0 * fieldTexel );
	const float cb = 0.5 + 0.35 * 0.2;
	vec2 slope = vec2( abs( rl.x - cb ) - abs( rl.y - cb ), abs( ud.x - cb ) - abs( ud.y - cb ) );
#else
	vec2 g = fieldGrad( uv, 2 );
	vec2 slope = fxRimSlope( uv, 0.5 + 0.35 * 0.2 );
#endif
	// The drop shadow's taps lie a fraction of a field texel off the grid and
	// go through smoothstep: read per pixel, as no field-rate value repeats them.
	float sh = smoothstep( 0.05, 0.55, field( uv - vec2( 0.02, -0.032 ) ).b ) * 0.55
	         + smoothstep( 0.3, 0.6, field( uv - vec2( 0.004, -0.006 ) ).b ) * 0.35;
#if FX_TILE_FORM == 1
	vec4 res = r;
#else
	vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
	vec4 s4 = srcPM( uv + inw );
	vec3 tint = fx.a > 0.25 ? fc : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
	vec4 rim = fxRimTube( uv, F.b, slope, edge, tint * 0.3, tint * 1.15 + 0.05, vec3( 1.0 ), 0.9, 0.35, 0.55 );
	vec4 res = over( rim, r );
#endif
	return over( res, vec4( 0.0, 0.0, 0.0, clamp( sh * shadow, 0.0, 0.9 ) * ( 1.0 - res.a ) ) );
#endif
}
)"};
// A plain pointer to the library text, for callers that take const char*. It gives the same text
// as kCommonLibText's conversion, but without the file and line that the #line step needs.
const char* const kCommonLib = kCommonLibText.text;

constexpr GLSLText kMainWrapperText = {__FILE__, __LINE__, R"(
void main()
{
	vec2 uv0 = i_uv / maxUV;
	fxUV = i_uv;
	fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
	// The picture rides the body with lag and overshoot.
	if( Inertia > 0.0 )
	{
		vec2 Dm;
		if( fxInertiaPre > 0.5 )
		{
			Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;
		}
		else
		{
			vec2 sum = vec2( 0.0 );
			float weights = 0.0;
			for( int k = 0; k < 9; k++ )
			{
				float an = 2.39996 * float( k );
				float rr = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
				vec2 o = vec2( cos( an ) * rr * resolution.y / resolution.x, sin( an ) * rr );
				float w = k == 0 ? 2.0 : 1.0;
				sum = sum + w * inertiaD( uv0 + o );
				weights = weights + w;
			}
			Dm = sum / weights;
		}
		float dl = length( Dm );
		if( dl > 0.02 ) Dm = Dm * ( 0.02 / dl );
		Dm = Dm * smoothstep( 0.0015, 0.005, dl );
		fxUV = i_uv - Dm * Inertia * maxUV;
	}
#endif
	fxMainZed();
#if FX_MAKE_3D
	if( Studio_3D > 0.001 ) fragColor = make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 );
#endif
#if FX_MOTION_REVEAL
	if( Motion_Mode > 0.5 && Motion > 0.001 )
	{
		float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
		fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
	}
#endif
	// The 3D look and an out-of-range reveal mix can leave the valid range.
	fragColor = safePM( fragColor );
}
)"};
// A plain pointer to the wrapper text. In that wrapper's reveal step, the effect's share is 1 -
// Motion * (1 - mv). With Motion 1, a revealField red of 0.02 or less gives back the unaltered
// input and 0.5 or more keeps the whole effect. With Motion 0.5 at least half the effect always
// stays.
const char* const kMainWrapper = kMainWrapperText.text;
