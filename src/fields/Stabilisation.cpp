// Input stabilisation: small alpha changes of keyed video are smoothed over
// time at full input resolution before any other pass reads the input.
#include "FieldShaders.h"
#include "PassRunner.h"

const char* const kStabFS = "#version 410 core\n" FX_FINITE R"(
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;
void main()
{
	vec4 c = fxFinite( texture( inputTexture, uv ) );
	vec4 p = texture( prevTex, uv );
	float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
	float alpha = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
	// Colour from this frame, except where it is nearly transparent.
	vec3 colour = c.a > 0.02 ? c.rgb / c.a : ( p.a > 0.001 ? p.rgb / p.a : vec3( 0.0 ) );
	fragColor = vec4( colour * alpha, alpha );
}
)";

void FXBase::RunStabilisation(Frame& frame) {
    const bool smoothing = frame.personScope && frame.edgeSmoothing;
    const bool reveal = frame.revealRequested;
    if (!smoothing && !reveal) {
        stabActive = false;
        revealActive = false;
        return;
    }
    if (!stabActive) {
        stabWarm.Arm();
        revealWarm.Arm();
    }
    if (reveal && !revealActive) revealWarm.Arm();
    stabActive = true;
    revealActive = reveal;

    if (!EnsureStabTargets(frame)) return;
    const bool revealReady = reveal && PrepareReveal();
    const float amin = 1.0f - frame.edgeKeep;
    RunPass(stabProgram, stabPair.Next(),
            {{"inputTexture", 0, frame.input->Handle}, {"prevTex", 1, stabPair.Current().GetTextureId()}},
            [&](ffglex::ShaderProgram& p) {
                p.SetFloat("amin", amin);
                p.SetFloat("warm", stabWarm.Warm());
            });
    stabPair.Flip();
    stabWarm.Ran();
    frame.currentInput = stabPair.Current().GetTextureId();
    report.stabilised = true;
    if (revealReady) {
        RunRevealPass(0.92f);
        report.revealed = true;
    }
}
