// The engine's pass-through vertex stage and plain copy, and the way a
// pass's fragment text gets its one compile-time switch.
#pragma once

#include <string>

// A complete fragment program from a text written without its version line:
// the version, one "#define name value", then the text.
inline std::string WithDefine(const char* name, int value, const char* text) {
    return std::string("#version 410 core\n#define ") + name + " " + std::to_string(value) + "\n" + text;
}

// uv runs 0..1 across the target.
constexpr const char* kPassVS = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
void main()
{
	gl_Position = vPosition;
	uv = vUV;
}
)";

constexpr const char* kBlitFS = R"(#version 410 core
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main()
{
	fragColor = texture( src, uv );
}
)";

// The performer's mask of the picture an echo slot captures, as maskAt
// computes it with the settings of that moment: 0 the input's alpha, 1 the
// luma key at `lumaKey`, 2 the full frame. Drawn into the channel of the
// slot's number.
constexpr const char* kEchoMaskFS = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform int maskMode;
uniform float lumaKey;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec4 c = texture( inputTexture, uv * maxUV );
	vec3 rgb = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
	float key = smoothstep( lumaKey - 0.04, lumaKey + 0.04, dot( rgb, vec3( 0.299, 0.587, 0.114 ) ) ) * step( 1e-4, c.a );
	fragColor = vec4( maskMode == 2 ? 1.0 : ( maskMode == 1 ? key : c.a ) );
}
)";

// Copies the visible part of the input (echo capture).
constexpr const char* kEchoCopyFS = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
in vec2 uv;
out vec4 fragColor;
void main()
{
	fragColor = texture( inputTexture, uv * maxUV );
}
)";
