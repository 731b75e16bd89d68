#include "TrailsFS.h"

// One text for all three programs: the engine compiles it once with fxPre as
// the pre program, once with fxState as the state program and once with main
// as the main program. Coordinates p and uv run over the visible picture, 0..1.
const GLSLText kTrailsFS = {__FILE__, __LINE__, R"(
// The trail's colour: a bright hue.
vec3 trailsTint() { return 0.5 + 0.5 * cos( TAU * ( Hue + vec3( 0.0, 0.33, 0.67 ) ) ); }

// Pre: the performer's soft silhouette, (coverage, luma, 0, 1), at a reduced
// size; a five-tap blur of the mask rounds the trail's edge.
vec4 fxPre( vec2 p )
{
	vec2 o = 1.5 * preTexel;
	float c = 0.4 * maskAt( p )
	        + 0.15 * ( maskAt( p + vec2( o.x, 0.0 ) ) + maskAt( p - vec2( o.x, 0.0 ) )
	                 + maskAt( p + vec2( 0.0, o.y ) ) + maskAt( p - vec2( 0.0, o.y ) ) );
	return vec4( c, luma( srcRGB( p ) ), 0.0, 1.0 );
}

// State: the trail's memory in r. Where the performer is, the silhouette;
// elsewhere what was there, fading by the same factor per 1/60 s whatever
// the frame rate.
vec4 fxState( vec2 p )
{
	float keep = pow( mix( 0.75, 0.97, Fade ), stateDt * 60.0 );
	return vec4( max( preAt( p ).r, stateAt( p ).r * keep ), 0.0, 0.0, 1.0 );
}

// Main: the performer over ghosts of the past frames (the performer in each
// echo slot, by the mask it had then; oldest faintest, lying furthest down)
// over the fading trail, all behind the performer whether its mask is the
// input's alpha or a luma key.
void main()
{
	vec2 uv = i_uv / maxUV;
	vec3 tint = trailsTint();
	float trail = clamp( stateAt( uv ).r, 0.0, 1.0 ) * Trail;
	vec4 behind = vec4( tint * trail, trail );
	for( int i = 3; i >= 0; i-- )
	{
		vec4 e = echoAt( i, uv );
		float g = echoMaskAt( i, uv ) * Echoes * ( 1.0 - 0.2 * float( i ) );
		behind = over( vec4( mix( fxUnpremultiply( e ), tint, 0.5 ) * g, g ), behind );
	}
	fragColor = mix( srcPM( uv ), behindPerformer( uv, behind ), Mix );
}
)"};
