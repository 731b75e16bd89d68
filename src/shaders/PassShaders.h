// The engine's pass-through vertex stage and plain copy.
#pragma once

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
