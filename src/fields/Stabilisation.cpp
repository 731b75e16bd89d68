// Input stabilisation: small alpha changes of keyed video are smoothed over
// time at full input resolution before any other pass reads the input.
#include <algorithm>
#include <string>

#include "FieldPass.h"
#include "FieldShaders.h"
#include "InputStabiliser.h"
#include "PassShaders.h"

// FX_SAME_SIZE 1: the copy has the input texture's size, so each texel
// reads its own input texel; 0: below full scale, a filtered read.
const char* const kStabFS = FX_FINITE R"(
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
void main()
{
	ivec2 texel = ivec2( gl_FragCoord.xy );
#if FX_SAME_SIZE
	vec4 c = fxFinite( texelFetch( inputTexture, texel, 0 ) );
#else
	vec4 c = fxFinite( texture( inputTexture, uv ) );
#endif
	vec4 p = texelFetch( prevTex, texel, 0 );
	float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float alpha = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
	// Colour from this frame, except where it is nearly transparent.
	vec3 colour = c.a > 0.02 ? c.rgb / c.a : ( p.a > 0.001 ? p.rgb / p.a : vec3( 0.0 ) );
	fragColor = vec4( colour * alpha, alpha );
}
)";

bool InputStabiliser::BuildProgram() {
    const std::string same = WithDefine("FX_SAME_SIZE", 1, kStabFS);
    const std::string scaled = WithDefine("FX_SAME_SIZE", 0, kStabFS);
    return stabProgram.Compile(kPassVS, same.c_str()) && scaledStabProgram.Compile(kPassVS, scaled.c_str());
}

InputStabiliser::Result InputStabiliser::Run(const Settings& s, const ffglex::ScreenQuad& quad) {
    Result result;
    result.input = s.input->Handle;
    if (!s.smoothing && !s.reveal) {
        stabActive = false;
        revealActive = false;
        return result;
    }
    if (!stabActive) {
        stabWarm.Arm();
        revealWarm.Arm();
    }
    if (s.reveal && !revealActive) revealWarm.Arm();
    stabActive = true;
    revealActive = s.reveal;

    if (!EnsureTargets(s)) return result;
    const bool revealReady = s.reveal && PrepareReveal();
    const bool sameSize = stabWidth == s.input->HardwareWidth && stabHeight == s.input->HardwareHeight;
    RunFieldPass(sameSize ? stabProgram : scaledStabProgram, stabPair.Next().GetFramebufferId(), stabWidth, stabHeight,
                 {{"inputTexture", 0, s.input->Handle}, {"prevTex", 1, stabPair.Current().GetTextureId()}}, quad,
                 [&](ffglex::ShaderProgram& p) {
                     p.SetFloat("amin", 1.0f - s.edgeKeep);
                     p.SetFloat("warm", stabWarm.Warm());
                 });
    stabPair.Flip();
    stabWarm.Ran();
    result.input = stabPair.Current().GetTextureId();
    result.stabilised = true;
    if (revealReady) {
        RunReveal(s, quad);
        result.revealed = true;
    }
    return result;
}

bool InputStabiliser::EnsureTargets(const Settings& s) {
    GLuint w = s.input->HardwareWidth > 0 ? s.input->HardwareWidth : 1;
    GLuint h = s.input->HardwareHeight > 0 ? s.input->HardwareHeight : 1;
    if (!s.fullScale) {
        w = std::min(w, s.renderWidth);
        h = std::min(h, s.renderHeight);
    }
    if (w == stabWidth && h == stabHeight && stabPair.Exists()) return true;
    stabWidth = stabHeight = 0;
    stabPair.Release();
    revealPair.Release();
    // Cleared: the reveal trail and the colour fallback read them at once.
    if (!ffglex::InitialiseCleared(stabPair.member[0], w, h, GL_RGBA8) || !ffglex::InitialiseCleared(stabPair.member[1], w, h, GL_RGBA8)) {
        stabPair.Release();
        return false;
    }
    stabWidth = w;
    stabHeight = h;
    stabWarm.Arm();
    revealWarm.Arm();
    return true;
}

bool InputStabiliser::PrepareReveal() {
    if (!histProgram.IsReady() && !histFailed && !histProgram.Compile(kPassVS, kHistFS)) histFailed = true;
    if (histFailed) return false;
    if (revealPair.Exists()) return true;
    revealPair.Release();
    if (!ffglex::InitialiseCleared(revealPair.member[0], stabWidth, stabHeight, GL_RGBA8) ||
        !ffglex::InitialiseCleared(revealPair.member[1], stabWidth, stabHeight, GL_RGBA8)) {
        revealPair.Release();
        return false;
    }
    revealWarm.Arm();
    return true;
}

void InputStabiliser::Release() {
    stabProgram.Release();
    scaledStabProgram.Release();
    histProgram.Release();
    stabPair.Release();
    revealPair.Release();
    stabWidth = stabHeight = 0;
    stabActive = false;
    revealActive = false;
    histFailed = false;
}
