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
// With the reveal on, a second output takes each texel's change flag
// against the previous copy (see kHistFS); without it, that output goes
// nowhere.
const char* const kStabFS = FX_FINITE R"(
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
uniform float thr;
in vec2 uv;
layout( location = 0 ) out vec4 fragColor;
layout( location = 1 ) out vec4 changeColor;
float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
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
	vec4 from = c.a > 0.02 ? c : p;
	vec3 colour = from.a > 0.001 ? from.rgb / from.a : vec3( 0.0 );
	fragColor = vec4( colour * alpha, alpha );
	// The flag compares the copy as its 8-bit target stores it, so it is
	// the one a later pass would compute from the two stored copies.
	vec4 stored = roundEven( clamp( fragColor, 0.0, 1.0 ) * 255.0 ) / 255.0;
	changeColor = vec4( step( thr, max( abs( luma( stored.rgb ) - luma( p.rgb ) ), 0.8 * abs( stored.a - p.a ) ) ) );
}
)";

bool InputStabiliser::BuildProgram(bool reveal) {
    if (reveal && !histProgram.IsReady() && !histProgram.IsPending() && !histProgram.Start(kPassVS, kHistFS))
        histFailed = true;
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
    // With the reveal, the copy and the change flags in one draw.
    const GLuint framebuffer =
        revealReady ? changeOutputs[1 - stabPair.cur].GetFramebufferId() : stabPair.Next().GetFramebufferId();
    RunFieldPass(sameSize ? stabProgram : scaledStabProgram, framebuffer, stabWidth, stabHeight,
                 {{"inputTexture", 0, s.input->Handle}, {"prevTex", 1, stabPair.Current().GetTextureId()}}, quad,
                 [&](ffglex::ShaderProgram& p) {
                     p.SetFloat("amin", 1.0f - s.edgeKeep);
                     p.SetFloat("warm", stabWarm.Warm());
                     p.SetFloat("thr", RevealThreshold(s.revealSens));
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
    ReleaseReveal();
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
    if (!histFailed && !histProgram.Finish()) histFailed = true;
    if (histFailed) return false;
    if (revealPair.Exists() && changeOutputs[0].GetFramebufferId() != 0 && changeOutputs[1].GetFramebufferId() != 0)
        return true;
    ReleaseReveal();
    // The flags are written whole every frame before they are read. They
    // are 8-bit RGBA although one channel would hold them: llvmpipe reads
    // four-channel 8-bit texels much faster than one-channel ones.
    if (!ffglex::InitialiseCleared(revealPair.member[0], stabWidth, stabHeight, GL_RGBA8) ||
        !ffglex::InitialiseCleared(revealPair.member[1], stabWidth, stabHeight, GL_RGBA8) ||
        !changeField.Initialise(stabWidth, stabHeight, GL_RGBA8)) {
        ReleaseReveal();
        return false;
    }
    for (int member = 0; member < 2; ++member) {
        const GLuint outputs[2] = {stabPair.member[member].GetTextureId(), changeField.GetTextureId()};
        if (!changeOutputs[member].Initialise(outputs, 2, stabWidth, stabHeight)) {
            ReleaseReveal();
            return false;
        }
    }
    revealWarm.Arm();
    return true;
}

void InputStabiliser::SetRevealReadsAligned(bool aligned) {
    if (!revealPair.Exists() || aligned == revealNearest) return;
    const GLint filter = aligned ? GL_NEAREST : GL_LINEAR;
    for (const ffglex::RenderTarget& member : revealPair.member) {
        ffglex::ScopedTextureBinding binding(GL_TEXTURE_2D, member.GetTextureId());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    revealNearest = aligned;
}

void InputStabiliser::ReleaseReveal() {
    changeOutputs[0].Release();
    changeOutputs[1].Release();
    changeField.Release();
    revealPair.Release();
    revealNearest = false;  // targets are made filtering linearly
}

void InputStabiliser::Release() {
    stabProgram.Release();
    scaledStabProgram.Release();
    histProgram.Release();
    ReleaseReveal();
    stabPair.Release();
    stabWidth = stabHeight = 0;
    stabActive = false;
    revealActive = false;
    histFailed = false;
}
