/*
 * GLSL sources for drawing up to 96 debris pieces over the effect output. The atlas program copies
 * each newborn piece's patch of the effect picture into its cell of a 12×8 atlas. The composite
 * draws pieces from the atlas using per-piece state read from the s0..s3 textures: either all 96
 * per pixel or, in the binned form, only those listed for the pixel's 16×16 tile. The bounds
 * program condenses each piece into a centre and radii, and the bin program turns those into four
 * 24-bit masks per tile. The tile vertex program draws only tiles whose masks are not all zero.
 */
#include "DebrisCompositeShaders.h"

#include "PassShaders.h"

// Cell i of the atlas is row × 12 + column: uv (0.5, 0.3) lands in column 6, row 2, which is piece
// 30. Pieces whose S2.z flag is below 0.5 keep last frame's atlas texels, so the picture a piece
// carries is fixed at birth. A newborn piece fills its cell with the effect picture around its
// birth point from s0; loc runs −1..1 across the cell, so the cell spans S2.x either side of that
// point. Its x is divided by aspect to keep the patch square on screen.
const char* const kDebrisAtlasFS = R"(#version 410 core
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec2 t = floor( uv * vec2( 12.0, 8.0 ) );
	int i = int( t.y ) * 12 + int( t.x );
	vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
	if( S2.z < 0.5 )
	{
		fragColor = texture( prevAtlas, uv );
		return;
	}
	// Born this frame: a square of half-side `size` around the birth point.
	vec2 loc = fract( uv * vec2( 12.0, 8.0 ) ) * 2.0 - 1.0;
	vec2 bp = texelFetch( s0Tex, ivec2( i, 0 ), 0 ).xy;
	fragColor = texture( fxTex, bp + loc * S2.x * vec2( 1.0 / aspect, 1.0 ) );
}
)";

namespace {

// Uniforms, helpers and the drawing of one piece, shared by both forms.
const char* const kCompositeCommon = R"(
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float lastDt;
uniform float mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
uniform int mShape;
in vec2 uv;
out vec4 fragColor;

const float DCAM = 2.0;                          // camera about two frame heights away
const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 ); // key light

vec4 front = vec4( 0.0 );
vec4 back = vec4( 0.0 );
vec3 glowF = vec3( 0.0 );
vec3 glowB = vec3( 0.0 );
float floorShadow = 0.0;

float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}
vec3 unpm( vec4 x, vec3 d ) { return x.a > 1e-3 ? x.rgb / x.a : d; }
float satan( float y, float x ) { return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x ); }
vec4 atlasAt( int i, vec2 o ) { return texture( atlasTex, ( vec2( float( i % 12 ), float( i / 12 ) ) + o ) / vec2( 12.0, 8.0 ) ); }

// Light bounced from the effect around the pixel.
vec3 bounceLight()
{
	vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) )
	          + texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
	return unpm( envS * 0.25, vec3( 0.0 ) ) * min( envS.a * 0.25 + 0.15, 1.0 );
}
// Colour of the floor below the pixel.
vec3 floorColour( vec3 env ) { return unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env ); }

// Piece i at true-space pixel P: its floor shadow, then its shaded picture
// laid over the front or back accumulator.
void drawPiece( int i, vec2 P, vec3 env, vec3 floorCol )
{
	ivec2 tc = ivec2( i, 0 );
	vec4 S0 = texelFetch( s0Tex, tc, 0 );
	vec4 S2 = texelFetch( s2Tex, tc, 0 );
	vec4 S3 = texelFetch( s3Tex, tc, 0 );
	vec2 Ctr = vec2( aspect * 0.5, 0.5 );
	float persp = DCAM / max( DCAM + S3.x, 0.35 );
	vec2 cp = Ctr + ( vec2( S0.x * aspect, S0.y ) - Ctr ) * persp;
	vec2 vP = vec2( S0.z * aspect, S0.w ) * persp;
	float spd = length( vP );
	float sz0 = S2.x * persp;
	float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
	vec2 dp0 = P - cp;

	float hgt = S0.y - 0.03;
	if( hgt < 0.2 && uv.y < 0.08 )
	{
		float shadowLife = texelFetch( s1Tex, tc, 0 ).x;
		vec2 sp = vec2( P.x - cp.x, ( P.y - 0.03 ) * 5.0 );
		floorShadow = max( floorShadow, exp( -dot( sp, sp ) / max( sz0 * sz0 * 2.0, 1e-6 ) ) * exp( -max( hgt, 0.0 ) * 12.0 )
		                                    * step( 0.001, shadowLife ) * 0.5 );
	}

	if( dot( dp0, dp0 ) > ext * ext ) return;
	vec4 S1 = texelFetch( s1Tex, tc, 0 );
	float life = S1.x;
	if( life <= 0.0 ) return;

	float age = ( 1.0 - life ) * mLife;
	float ph = S2.y;
	float endB = 1.0 - smoothstep( 0.0, 0.5, life );
	float sz = sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );

	vec2 dp = dp0 - vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * persp;
	float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
	if( spd > 1e-4 && SHAPE != 3 && SHAPE != 6 )
	{
		vec2 e = vP / spd;
		dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
	}
	if( mQuant > 0.5 )
	{
		float q = max( sz, 0.004 );
		dp = P - ( floor( cp / q ) + 0.5 ) * q;
	}

	float angle = S1.z + ( mFlutW > 0.0 ? 0.7 * sin( mFlutW * age + ph * 1.3 ) : 0.0 );
	float tilt = S3.z + ( mFlutW > 0.0 ? 0.9 * sin( mFlutW * 0.7 * age + ph ) : 0.0 );
	float ct = cos( tilt );
	float fore = max( abs( ct ), SHAPE == 2 ? 0.38 : 0.2 );
	float ca = cos( angle ), sa = sin( angle );
	vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
	vec2 lf = vec2( l.x / fore, l.y );

	vec3 n = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
	float dif = abs( dot( n, Lk ) );
	float backside = ct < 0.0 ? 0.62 : 1.0;

	vec2 tuv = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );
	float m = 0.0;
	vec4 pc = vec4( 0.0 );
	float emissive = 0.0;
	float thick = 0.0;
	if( SHAPE == 0 )
	{
		// Chip with a wobbly outline.
		float th = satan( lf.y, lf.x );
		float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
		float r = length( lf );
		m = 1.0 - smoothstep( rr - 0.06, rr, r );
		thick = smoothstep( rr - 0.12 - ( 1.0 - fore ) * 0.25, rr - 0.04, r ) * 0.35;
		pc = atlasAt( i, tuv );
	}
	else if( SHAPE == 1 )
	{
		// Faceted polygon with 3 to 5 sides; the cut edge catches light.
		float nn = 3.0 + floor( fract( ph * 0.37 ) * 3.0 );
		float th = satan( lf.y, lf.x ) + ph;
		float rp = cos( 3.14159 / nn ) / cos( mod( th, 6.28318 / nn ) - 3.14159 / nn );
		float r = length( lf );
		m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
		thick = smoothstep( 0.82 * rp - 0.1 - ( 1.0 - fore ) * 0.35, 0.82 * rp - 0.02, r );
		pc = atlasAt( i, tuv );
		pc.rgb += 0.3 * thick * pc.a;
	}
	else if( SHAPE == 2 )
	{
		// Leaf with a midrib.
		float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
		m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * step( abs( lf.y ), 1.0 );
		thick = smoothstep( w - 0.1, w - 0.02, abs( lf.x ) ) * 0.25;
		pc = atlasAt( i, tuv );
		pc.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
		pc.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * pc.a;
	}
	else if( SHAPE == 3 )
	{
		// Clear sphere: fresnel towards the surroundings and a highlight.
		vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
		m = 1.0 - smoothstep( 0.85, 1.0, length( q ) );
		vec3 body = unpm( atlasAt( i, vec2( 0.5 ) ), vec3( 0.6 ) );
		vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
		float fr = pow( 1.0 - nd.z, 3.0 );
		vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr );
		col += vec3( 1.0 ) * pow( max( dot( reflect( -Lk, nd ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 50.0 ) * 1.6;
		pc = vec4( col, 0.85 + 0.15 * fr );
		n = nd;
		dif = 1.0;
		backside = 1.0;
	}
	else if( SHAPE == 4 )
	{
		// Three soft lobes rolling around each other.
		float rot = age * ( 0.6 + 0.4 * fract( ph ) );
		vec2 o1 = vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45;
		vec2 o2 = vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) * 0.4;
		m = ( exp( -2.2 * dot( l, l ) ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) ) + 0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) ) * 0.32;
		pc = vec4( unpm( atlasAt( i, clamp( l * 0.15 + 0.5, 0.02, 0.98 ) ), vec3( 0.5 ) ), 1.0 );
		emissive = mAdditive;
	}
	else if( SHAPE == 5 )
	{
		// Point of light with a cross of rays.
		float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
		m = ( exp( -14.0 * dot( l, l ) )
		      + ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) + exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) * 0.5 )
		    * mix( 1.0, tw, mTwinkle );
		pc = vec4( mix( unpm( atlasAt( i, vec2( 0.5 ) ), vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ) * 1.6, 1.0 );
		emissive = 1.0;
	}
	else if( SHAPE == 6 )
	{
		// Spark streak cooling from white through orange to red.
		vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		float len = 1.0 + mStretch * spd * 14.0 + blurLen;
		float along = clamp( q.x / len, -1.0, 0.3 );
		m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) )
		    * mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
		float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
		vec3 hot = mix( unpm( atlasAt( i, vec2( 0.5 ) ), vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8;
		pc = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
		emissive = 1.0;
	}
	else if( SHAPE == 7 )
	{
		// Soft dot.
		m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
		pc = vec4( unpm( atlasAt( i, vec2( 0.5 ) ), vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) ), 1.0 );
	}
	else
	{
		// Square pixel that blinks out at random in slots of 1/15 s.
		if( h21( vec2( float( i ), floor( ptime * 15.0 ) ) ) < 0.18 ) return;
		vec2 lq = dp / sz;
		float edge = max( abs( lq.x ), abs( lq.y ) );
		m = edge <= 0.7 ? 1.0 : 0.0;
		thick = edge >= 0.55 ? 0.4 : 0.0;
		pc = atlasAt( i, clamp( lq * 0.5 + 0.5, 0.02, 0.98 ) );
	}

	// Lit as an object in the room; emissive pieces light themselves.
	if( emissive < 0.5 && SHAPE != 3 )
	{
		vec3 alb = unpm( pc, vec3( 0.5 ) );
		float nearFloor = exp( -max( S0.y - 0.03, 0.0 ) * 10.0 );
		vec3 floorBounce = floorCol * 0.25 * nearFloor;
		vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
		col = mix( col, col * 0.55, thick );
		if( SHAPE == 1 || SHAPE == 8 )
			col += vec3( 1.0 ) * pow( max( dot( reflect( -Lk, n ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 40.0 ) * 0.8;
		pc = vec4( min( col, vec3( 1.0 ) ) * pc.a, pc.a );
	}

	pc.rgb *= 0.72 + 0.56 * fract( ph * 3.17 );
	if( SHAPE == 4 ) m /= ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + mExpand * ( 1.0 - life ) );
	if( SHAPE == 5 ) m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );

	// End of life: the piece melts into a blur, then is gone.
	float blob = exp( -1.6 * dot( lf, lf ) ) * 0.85;
	m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );

	float dz = S3.x;
	float dof = clamp( abs( dz ) * 0.35, 0.0, 0.6 );
	m *= 1.0 - 0.35 * dof;
	if( dz > 0.0 ) pc.rgb *= 1.0 - clamp( 0.18 * dz, 0.0, 0.45 );

	m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
	if( m <= 0.001 ) return;

	bool inFront = dz < -0.05;
	if( emissive > 0.0 )
	{
		if( inFront ) glowF += pc.rgb * m * emissive;
		else glowB += pc.rgb * m * emissive;
		pc *= 1.0 - emissive;
	}
	pc *= m;
	if( inFront ) front = pc + front * ( 1.0 - pc.a );
	else back = pc + back * ( 1.0 - pc.a );
}

// Pieces behind only where the effect output is not opaque, front pieces over it.
vec4 finalPicture( vec4 f )
{
	vec4 gB = vec4( glowB, clamp( max( glowB.r, max( glowB.g, glowB.b ) ), 0.0, 1.0 ) );
	vec4 gF = vec4( glowF, clamp( max( glowF.r, max( glowF.g, glowF.b ) ), 0.0, 1.0 ) );
	vec4 behind = back + gB * ( 1.0 - back.a );
	behind = behind + vec4( 0.0, 0.0, 0.0, floorShadow ) * ( 1.0 - behind.a );
	vec4 res = f + behind * ( 1.0 - f.a );
	vec4 infront = front + gF * ( 1.0 - front.a );
	vec4 o = infront + res * ( 1.0 - infront.a );
	o.a = clamp( o.a, 0.0, 1.0 );
	return vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );
}
)";

// Straightforward composite: every pixel visits all 96 pieces in index order. Order matters
// because drawPiece lays each later piece over the front or back accumulator built so far.
// drawPiece leaves a piece out once the pixel is beyond its ext radius (after the floor-shadow
// step) or its life is used up. finalPicture then puts back pieces, their glow and the floor
// shadow under the effect output, and front pieces (depth below −0.05) over it. P is true space,
// with x scaled by aspect, so one unit is a picture height horizontally too.
const char* const kDirectMain = R"(
void main()
{
	vec4 f = texture( fxTex, uv );
	vec2 P = vec2( uv.x * aspect, uv.y );
	for( int i = 0; i < 96; ++i )
	{
		vec3 env = bounceLight();
		drawPiece( i, P, env, floorColour( env ) );
	}
	fragColor = finalPicture( f );
}
)";

// Binned composite: binTex holds four words per 16×16 tile, bit b of word w meaning piece w×24 + b
// may touch the tile; 24 bits per word keep each value exact when stored as a float. Clearing the
// lowest bit with bits & (bits − 1) and drawing findLSB visits pieces in rising index, the same
// order as the straightforward form, so the layering matches. Example: words (10, 1, 0, 0) give
// count 3 and draw pieces 1, 3 and 24. The surrounding light depends only on uv, so it is computed
// once, and skipped in empty tiles.
const char* const kBinnedMain = R"(
uniform sampler2D binTex;
uniform vec2 resolution;
void main()
{
	vec4 f = texture( fxTex, uv );
	vec2 P = vec2( uv.x * aspect, uv.y );
	ivec2 tiles = textureSize( binTex, 0 );
	ivec2 tile = clamp( ivec2( uv * resolution / 16.0 ), ivec2( 0 ), tiles - 1 );
	// Whole numbers below 2^24: exact in a float.
	uvec4 words = uvec4( texelFetch( binTex, tile, 0 ) );
	// The light around the pixel, once, and only in tiles that have pieces
	// (a loop of zero or one turn for the whole tile).
	vec3 env = vec3( 0.0 );
	vec3 floorCol = vec3( 0.0 );
	int lit = ( words.x | words.y | words.z | words.w ) != 0u ? 1 : 0;
	for( int k = 0; k < lit; ++k )
	{
		env = bounceLight();
		floorCol = floorColour( env );
	}
	// One loop over the set bits of all four words, lowest piece first: as
	// many turns as there are pieces in the tile, none for an empty one.
	uvec4 rest = words;
	int count = bitCount( words.x ) + bitCount( words.y ) + bitCount( words.z ) + bitCount( words.w );
	for( int n = 0; n < count; ++n )
	{
		int w = rest.x != 0u ? 0 : ( rest.y != 0u ? 1 : ( rest.z != 0u ? 2 : 3 ) );
		uint bits = rest[w];
		rest[w] = bits & ( bits - 1u );
		drawPiece( w * 24 + findLSB( bits ), P, env, floorCol );
	}
	fragColor = finalPicture( f );
}
)";

// Put first in each composite source, since #version must open a shader and kCompositeCommon
// carries none.
const char* const kVersion = "#version 410 core\n";

}  // namespace

// SHAPE is the `mShape` uniform in the straightforward form; the binned form
// is built once per shape with SHAPE a constant, so that only that shape's
// code is compiled in.
const std::string kDebrisCompositeFS = std::string(kVersion) + "#define SHAPE mShape\n" + kCompositeCommon + kDirectMain;

// Passes FX_SAME_SIZE with kDebrisBaseFS to WithDefine: 1 when the effect output matches the
// view's size, so each fragment fetches its own texel offset by origin, and 0 for a filtered read
// at uv. Either way the program clamps the result to premultiplied form, with alpha in 0..1 and
// colour no higher than alpha.
std::string DebrisBaseFS(bool sameSize) { return WithDefine("FX_SAME_SIZE", sameSize ? 1 : 0, kDebrisBaseFS); }

// One binned composite per shape: with SHAPE a literal, tests such as SHAPE != 3 fold away and
// only that shape's branch remains. The straightforward form instead keeps SHAPE as the mShape
// uniform and carries all nine branches. Shape 5, for instance, yields a source opening with the
// version line and then "#define SHAPE 5".
std::string DebrisBinnedCompositeFS(int shape) {
    // The define must come before kCompositeCommon, whose drawPiece reads SHAPE, and kBinnedMain
    // must follow that text because it calls drawPiece and finalPicture.
    return std::string(kVersion) + "#define SHAPE " + std::to_string(shape) + "\n" + kCompositeCommon + kBinnedMain;
}

// Draws one instance per tile as a four-vertex strip: vertex IDs 0..3 give corners (0,0), (1,0),
// (0,1), (1,1), and instances are numbered row by row across binTex's width. Tile t spans pixels
// 16t..16t+16, clamped to resolution so the last row or column may be partial: at 1080 rows the
// top tile row runs 1072..1080. A tile whose four words are all zero sends every corner to (2, 2,
// 2). That point is outside the clip volume, so the tile yields no fragments.
const char* const kDebrisTileVS = R"(#version 410 core
uniform sampler2D binTex;
uniform vec2 resolution;
out vec2 uv;
void main()
{
	// Instance: one 16x16-pixel tile; vertex: its corner (strip order).
	int tilesX = textureSize( binTex, 0 ).x;
	ivec2 t = ivec2( gl_InstanceID % tilesX, gl_InstanceID / tilesX );
	bool empty = all( equal( texelFetch( binTex, t, 0 ), vec4( 0.0 ) ) );
	vec2 corner = vec2( float( gl_VertexID & 1 ), float( gl_VertexID >> 1 ) );
	vec2 px = min( ( vec2( t ) + corner ) * 16.0, resolution );
	uv = px / resolution;
	// An empty tile collapses to a point outside the view.
	gl_Position = empty ? vec4( 2.0, 2.0, 2.0, 1.0 ) : vec4( uv * 2.0 - 1.0, 0.0, 1.0 );
}
)";

// FX_SAME_SIZE 1: the effect output has the view's size, so each pixel
// reads its own texel (what the filtered read at its centre gives); 0: a
// filtered read scaling it up.
const char* const kDebrisBaseFS = R"(
uniform sampler2D fxTex;
uniform vec2 origin;
in vec2 uv;
out vec4 fragColor;
void main()
{
#if FX_SAME_SIZE
	vec4 f = texelFetch( fxTex, ivec2( gl_FragCoord.xy - origin ), 0 );
#else
	vec4 f = texture( fxTex, uv );
#endif
	float a = clamp( f.a, 0.0, 1.0 );
	fragColor = vec4( clamp( f.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
)";

// Reduces each piece to two texels, x being the piece index. Row 0 (fragment y 0.5) holds the
// projected centre cp, the reach beyond which drawPiece gives no coverage, and ext. Row 1 holds
// cp, the projected size sz0 and the strongest floor shadow the piece can cast. Placement and
// sizing copy drawPiece's, so a change there must be mirrored here, or binning would drop pieces
// from tiles they reach. A dead piece gets reach −1, which the bin test rejects. R is the shape's
// extent in piece sizes: the leaf reaches 1 along and 0.42 across, √(1 + 0.42²) ≈ 1.09.
const char* const kDebrisBoundsFS = R"(#version 410 core
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float mStretch, mExpand, mFlutA, mFlutW, mQuant;
uniform int mShape;
out vec4 fragColor;

void main()
{
	ivec2 tc = ivec2( int( gl_FragCoord.x ), 0 );
	vec4 S0 = texelFetch( s0Tex, tc, 0 );
	float life = texelFetch( s1Tex, tc, 0 ).x;
	vec4 S2 = texelFetch( s2Tex, tc, 0 );
	vec4 S3 = texelFetch( s3Tex, tc, 0 );
	// As the composite places and sizes the piece.
	vec2 Ctr = vec2( aspect * 0.5, 0.5 );
	float persp = 2.0 / max( 2.0 + S3.x, 0.35 );
	vec2 cp = Ctr + ( vec2( S0.x * aspect, S0.y ) - Ctr ) * persp;
	float spd = length( vec2( S0.z * aspect, S0.w ) * persp );
	float sz0 = S2.x * persp;
	float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;

	if( gl_FragCoord.y > 1.0 )
	{
		// Floor shadow: where it falls and how strong it can be.
		float hgt = S0.y - 0.03;
		float strength = ( hgt < 0.2 && life >= 0.001 ) ? exp( -max( hgt, 0.0 ) * 12.0 ) * 0.5 : 0.0;
		fragColor = vec4( cp, sz0, strength );
		return;
	}
	if( life <= 0.0 )
	{
		fragColor = vec4( cp, -1.0, ext );
		return;
	}
	// Radius, in piece sizes, beyond which the shape's coverage stays at or
	// below the composite's 0.001 cut, then widened for blur, flutter and
	// the grid.
	float endB = 1.0 - smoothstep( 0.0, 0.5, life );
	float sz = sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );
	float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
	float R = 1.0;
	if( mShape == 0 ) R = 0.94;
	else if( mShape == 1 ) R = 0.82;
	else if( mShape == 2 ) R = 1.09;
	else if( mShape == 3 ) R = 1.0 + mStretch * spd * 8.0 + blurLen;
	else if( mShape == 4 ) R = 2.2;
	else if( mShape == 5 ) R = 4.25;
	else if( mShape == 6 )
	{
		float len = 1.0 + mStretch * spd * 14.0 + blurLen;
		R = sqrt( len * len + 1.21 );
	}
	if( endB > 0.0 ) R = max( R, 2.0 );  // the melting blob
	float reach;
	if( mQuant > 0.5 )
	{
		// The square sits in the grid cell around cp, its centre within
		// 0.71 q of cp. Bounding it from cp does not depend on which cell
		// this program's rounding picks next to a grid line.
		float q = max( sz, 0.004 );
		reach = R * sz + 0.71 * q;
	}
	else
	{
		bool squeezed = spd > 1e-4 && mShape != 3 && mShape != 6;
		reach = R * sz * ( squeezed ? 1.0 + blurLen : 1.0 ) + abs( mFlutA / max( mFlutW, 1e-3 ) ) * persp;
	}
	fragColor = vec4( cp, reach * 1.01 + 1e-4, ext );
}
)";

// One fragment per tile. The tile's pixel square, widened by a pixel each way, becomes a rectangle
// in true space. A piece hits when the nearest point of that rectangle lies within both its reach
// and its ext (drawPiece's own early-out) of its centre. A tile starting below uv.y 0.08, where
// drawPiece draws floor shadows, also takes a piece whose shadow is above 1e-4, judged at the
// nearest point with the same ×5 vertical squeeze. Piece i sets bit i % 24 of word i / 24: piece
// 50 is bit 2 of word 2.
const char* const kDebrisBinFS = R"(#version 410 core
uniform sampler2D boundsTex;
uniform float aspect;
uniform vec2 resolution;
out vec4 fragColor;

// Floor shadows fainter than this are left out of a tile.
const float kShadowFloor = 1e-4;

// Distance from p to the rectangle lo..hi, per axis.
vec2 outside( vec2 p, vec2 lo, vec2 hi ) { return max( max( lo - p, p - hi ), 0.0 ); }

void main()
{
	// The tile's pixels in true space, widened by a pixel against rounding.
	vec2 t = floor( gl_FragCoord.xy );
	vec2 lo = ( t * 16.0 - 1.0 ) / resolution;
	vec2 hi = ( ( t + 1.0 ) * 16.0 + 1.0 ) / resolution;
	vec2 Plo = vec2( lo.x * aspect, lo.y );
	vec2 Phi = vec2( hi.x * aspect, hi.y );
	float shadowDy = max( max( Plo.y - 0.03, 0.03 - Phi.y ), 0.0 ) * 5.0;
	bool low = lo.y < 0.08;
	uvec4 words = uvec4( 0u );
	for( int i = 0; i < 96; ++i )
	{
		vec4 A = texelFetch( boundsTex, ivec2( i, 0 ), 0 );  // centre, reach, ext
		vec4 B = texelFetch( boundsTex, ivec2( i, 1 ), 0 );  // projected centre, size, shadow strength
		vec2 dc = outside( A.xy, Plo, Phi );
		vec2 de = outside( B.xy, Plo, Phi );
		bool hit = A.z >= 0.0 && dot( dc, dc ) <= A.z * A.z && dot( de, de ) <= A.w * A.w * 1.0001 + 1e-9;
		float shadow = exp( -( de.x * de.x + shadowDy * shadowDy ) / max( B.z * B.z * 2.0, 1e-6 ) ) * B.w;
		hit = hit || ( low && shadow > kShadowFloor );
		if( hit ) words[i / 24] |= 1u << uint( i % 24 );
	}
	fragColor = vec4( words );
}
)";
