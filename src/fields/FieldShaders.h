// The analysis passes' fragment programs, each defined beside the C++ that
// runs it; all are drawn with the engine's pass vertex stage.
#pragma once

#include <string>

#include "PassShaders.h"  // WithDefine

// Non-finite values (all exponent bits set) read as 0. Float hosts can hand
// over NaN or infinity; a temporal mix that took one in would keep it for
// ever, so every input and history read of the analysis goes through this.
#define FX_FINITE                                                                                      \
    "vec4 fxFinite( vec4 c )\n"                                                                        \
    "{\n"                                                                                              \
    "	bvec4 bad = equal( floatBitsToUint( c ) & uvec4( 0x7F800000u ), uvec4( 0x7F800000u ) );\n"     \
    "	return mix( c, vec4( 0.0 ), bad );\n"                                                          \
    "}\n"

// Reads the visible input at 0..1 coordinates, half a texel inside its edge
// so a padded host texture never bleeds in.
#define FX_INPUT_SAMPLER                                                                 \
    FX_FINITE                                                                            \
    "uniform sampler2D inputTexture;\n"                                                  \
    "uniform vec2 maxUV;\n"                                                              \
    "vec4 fxInput( vec2 p )\n"                                                           \
    "{\n"                                                                                \
    "	vec2 halfTexel = 0.5 / vec2( textureSize( inputTexture, 0 ) );\n"               \
    "	return fxFinite( texture( inputTexture, clamp( clamp( p, 0.0, 1.0 ) * maxUV, halfTexel, maxUV - halfTexel ) ) );\n" \
    "}\n"

// Without its version line: FX_WITH_MOTION (0 or 1) is defined before it.
extern const char* const kMaskFS;
// Without its version line: FX_HORIZONTAL (0 or 1) is defined before it.
extern const char* const kBlurFS;
extern const char* const kHistFS;
// Without its version line: FX_FLOW_MARGIN (texels) is defined before it.
extern const char* const kFlowFS;
extern const char* const kPhysFS;
extern const char* const kInertiaFS;
// Without its version line: FX_SAME_SIZE (0 or 1) is defined before it.
extern const char* const kStabFS;
// The lit looks' field-rate inputs (LookField.h).
extern const char* const kLookFS;

