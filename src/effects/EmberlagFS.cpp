/*
 * Fragment shader for the Emberlag effect: a block grid over the frame is re-chosen Rate times a
 * second, and each block under the Mosh threshold samples the image at a jittered point trailing
 * the body's velocity, snapped to a mosaic of quarter-block cells. Moshed blocks take the full
 * Warmth grade and the rest half of it; finish applies the Volume_3D look, blends with the
 * unpremultiplied input by Mix and premultiplies again.
 */
#include "EmberlagFS.h"

// For Block 0.04 a block is 0.064 by 0.04 in P units and a mosaic cell 0.016 by 0.01; Mosh 1 puts
// the threshold on h.x at 0.5, and Rate 0 keeps t at 0 so the chosen blocks never change. In blurR
// the centre weighs 2 and each of the 8 directions 1 at radius r and 1.5 at half radius, so the
// sum is divided by 2 + 8 x 2.5 = 22. The literal is stored with the file and line where it
// begins.
const GLSLText kEmberlagFS = {__FILE__, __LINE__, R"(
// ---- VISO helpers ----
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );
vec3 S( vec2 p ) { return srcRGB( p ); }
float LU( vec2 p ) { return luma( srcRGB( p ) ); }
float tick( float r ) { return floor( time * r ); }
float grain( float amt ) { return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt; }
vec3 rgb2hsv( vec3 rgb )
{
	vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
	vec4 p = mix( vec4( rgb.bg, K.wz ), vec4( rgb.gb, K.xy ), step( rgb.b, rgb.g ) );
	vec4 q = mix( vec4( p.xyw, rgb.r ), vec4( rgb.r, p.yzx ), step( p.x, rgb.r ) );
	float d = q.x - min( q.w, q.y );
	return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}
vec3 hsv2rgb( vec3 hsv )
{
	vec3 p = abs( fract( hsv.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 );
	return hsv.z * mix( vec3( 1.0 ), clamp( p - 1.0, 0.0, 1.0 ), hsv.y );
}
vec3 hueRGB( float h, float sat ) { return hsv2rgb( vec3( fract( h ), sat, 1.0 ) ); }
float contrastF( float v, float amount ) { return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * amount ) + 0.5, 0.0, 1.0 ); }
float edgeMag( vec2 uv, float r )
{
	vec2 o = r / resolution;
	float tl = LU( uv + vec2( -o.x, o.y ) ), tc = LU( uv + vec2( 0.0, o.y ) ), tr = LU( uv + vec2( o.x, o.y ) );
	float ml = LU( uv + vec2( -o.x, 0.0 ) ), mr = LU( uv + vec2( o.x, 0.0 ) );
	float bl = LU( uv + vec2( -o.x, -o.y ) ), bc = LU( uv + vec2( 0.0, -o.y ) ), br = LU( uv + vec2( o.x, -o.y ) );
	float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
	float gy = ( tl + 2.0 * tc + tr ) - ( bl + 2.0 * bc + br );
	return length( vec2( gx, gy ) );
}
vec3 blurR( vec2 uv, float r )
{
	vec3 sum = S( uv ) * 2.0;
	for( int i = 0; i < 8; i++ )
	{
		float an = float( i ) * 0.785398 + 0.39;
		vec2 d = vec2( cos( an ), sin( an ) ) / resolution;
		sum = sum + S( uv + d * r ) + S( uv + d * r * 0.5 ) * 1.5;
	}
	return sum / 22.0;
}
vec2 vor( vec2 q )
{
	vec2 cell = floor( q );
	vec2 best = vec2( 9.0 );
	for( int y = -1; y <= 1; y++ )
		for( int x = -1; x <= 1; x++ )
		{
			vec2 id = cell + vec2( float( x ), float( y ) );
			float d = length( id + hash22( id ) - q );
			if( d < best.x ) best = vec2( d, best.x );
			else if( d < best.y ) best.y = d;
		}
	return best;
}
vec4 finish( vec3 col, float alpha, vec2 uv )
{
	vec4 o = srcPM( uv );
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
	vec3 mixed = mix( orig, clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 ), Mix );
	float aa = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
	return safePM( vec4( mixed * aa, aa ) );
}

void main()
{
	SETUP
	float t = floor( time * Rate );
	vec2 bs = vec2( Block * 1.6, Block );
	vec2 id = floor( P / bs );
	vec3 h = hash32( id + t * 0.17 );
	bool moshed = h.x < Mosh * 0.5;
	// Moshed blocks sample where the body was about 0.12 s ago, jittered.
	vec2 bv = bodyVelP( uv );
	vec2 off = moshed ? -bv * 0.12 + ( h.yz - 0.5 ) * bs * 0.8 : vec2( 0.0 );
	vec2 q = ( floor( ( P + off ) / ( bs * 0.25 ) ) + 0.5 ) * bs * 0.25;
	// One read: the mosaic cell's centre for a moshed block, else the pixel.
	vec4 c4 = srcPM( toUV( moshed ? q : P ) );
	vec3 base = c4.a > 1e-3 ? c4.rgb / c4.a : vec3( 0.0 );
	vec3 warm = base * vec3( 1.25, 0.75, 0.45 ) + vec3( 0.15, 0.02, 0.0 ) * luma( base );
	vec3 col = mix( base, warm, Warmth * ( moshed ? 1.0 : 0.5 ) );
	fragColor = finish( clamp( col, 0.0, 1.0 ), c4.a, uv );
}
)"};
