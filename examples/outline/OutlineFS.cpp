/*
 * GLSL text of the outline effect's main program: a five-tap cross of mask samples marks the
 * contour where its largest and smallest samples differ, done for the live mask and for the mask
 * of each of four echo slots. Echo contours are stacked oldest first, the halo from field()'s blue
 * channel goes over them, and the present contour is laid on top, each tinted by outlineHue from
 * the bar clock.
 */
#include "GLSLText.h"

// The main program: uv runs over the visible picture, 0..1; P units are
// heights of the picture.
extern const GLSLText kOutlineFS;
// Worked numbers: Width 5 gives w = 2.5/1080 ≈ 0.0023 uv vertically; echo weights run from 0.7 for
// slot 0 down to 0.25 for slot 3; at 120 bpm an echo 0.3 s old takes the hue 0.15 bar back.
const GLSLText kOutlineFS = {__FILE__, __LINE__, R"(
// The outline's colour `bars` bars into the clock: a hue turning Turn times a bar.
vec3 outlineHue( float bars ) { return 0.5 + 0.5 * cos( TAU * ( bars * Turn + vec3( 0.0, 0.33, 0.67 ) ) ); }

// How much a mask changes within `o` (uv) of the centre: 1 on its edge, 0
// inside and outside.
float edgeOf( float c, float l, float r, float d, float u )
{
	return max( max( max( c, l ), max( r, d ) ), u ) - min( min( min( c, l ), min( r, d ) ), u );
}
float outlineAt( vec2 uv, vec2 o )
{
	return edgeOf( maskAt( uv ), maskAt( uv - vec2( o.x, 0.0 ) ), maskAt( uv + vec2( o.x, 0.0 ) ),
	               maskAt( uv - vec2( 0.0, o.y ) ), maskAt( uv + vec2( 0.0, o.y ) ) );
}
// The outline of the performer in echo i, by the mask it had when captured.
float echoOutlineAt( int i, vec2 uv, vec2 o )
{
	return edgeOf( echoMaskAt( i, uv ), echoMaskAt( i, uv - vec2( o.x, 0.0 ) ), echoMaskAt( i, uv + vec2( o.x, 0.0 ) ),
	               echoMaskAt( i, uv - vec2( 0.0, o.y ) ), echoMaskAt( i, uv + vec2( 0.0, o.y ) ) );
}

void main()
{
	vec2 uv = i_uv / maxUV;
	// Half the width either side of the edge, in uv.
	float w = 0.5 * Width / 1080.0;
	vec2 o = vec2( w / ASPECT(), w );

	// Past outlines, oldest and faintest first, each in the hue of its moment
	// (echoAge seconds ago: bpm / 240 bars a second).
	vec4 past = vec4( 0.0 );
	for( int i = 3; i >= 0; i-- )
	{
		float a = echoOutlineAt( i, uv, o ) * Echoes * ( 0.7 - 0.15 * float( i ) );
		past = over( vec4( outlineHue( beatClock - echoAge[ i ] * bpm / 240.0 ) * a, a ), past );
	}

	// The halo: a soft band around the contour of the wide-blurred mask.
	vec3 hue = outlineHue( beatClock );
	float wide = field( uv ).b;
	float glow = Glow * 0.6 * smoothstep( 0.02, 0.35, wide ) * ( 1.0 - smoothstep( 0.35, 0.8, wide ) );
	vec4 behind = over( vec4( hue * glow, glow ), past );

	// The halo and the past outlines go behind the performer, whichever
	// source the mask comes from; the outline lies over everything.
	vec4 picture = Show > 0.5 ? behind : behindPerformer( uv, behind );
	float line = outlineAt( uv, o );
	fragColor = over( vec4( hue * line, line ), picture );
}
)"};
