/*
 * Builds the lit looks' field-rate inputs from the mask field in a single draw of kLookFS, which
 * writes its gradient, relief and rim outputs at once through a multi-output framebuffer. The
 * program is started by Start and completed lazily by Finish inside Run. A failure sets `failed`,
 * which stays set until Release clears it. The targets are the field size plus kMargin texels on
 * every side. They are remade whenever that size changes, and Texture hands them out only while
 * the framebuffer exists.
 */
#include "LookField.h"

#include "FieldPass.h"
#include "FieldShaders.h"
#include "PassShaders.h"

// The taps are those of the main program's straightforward form: field()
// clamps the position to the picture, then filters. The targets have a
// margin of one texel all round, computed with the same clamped taps, so
// that a pixel within half a texel of the picture's edge still filters
// between two computed texels instead of the edge texel repeated, as its own
// taps do.
const char* const kLookFS = R"(#version 410 core
uniform sampler2D maskField;
uniform vec2 fieldTexel;
layout( location = 0 ) out vec4 gradColor;
layout( location = 1 ) out vec4 reliefColor;
layout( location = 2 ) out vec4 rimColor;
vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }
void main()
{
	// This texel's place on the field: one texel of margin all round.
	ivec2 t = ivec2( gl_FragCoord.xy ) - 1;
	vec2 uv = ( vec2( t ) + 0.5 ) * fieldTexel;
	// Two texels each way: the body shape, coverage and relief gradients.
	vec2 e = fieldTexel * 2.0;
	vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
	vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
	vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
	vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );
	gradColor = vec4( Fx1.b * 0.65 + Fx1.g * 0.35 - Fx0.b * 0.65 - Fx0.g * 0.35,
	                  Fy1.b * 0.65 + Fy1.g * 0.35 - Fy0.b * 0.65 - Fy0.g * 0.35,
	                  Fx1.r - Fx0.r, Fy1.r - Fy0.r );
	reliefColor = vec4( Fx1.a - Fx0.a, Fy1.a - Fy0.a, 0.0, 0.0 );
	// The wide mask one texel right and two left, one up and two down: read
	// half a texel right (or up) of a pixel, they filter to its taps 1.5
	// texels to either side.
	ivec2 last = textureSize( maskField, 0 ) - 1;
	rimColor = vec4( texelFetch( maskField, clamp( t + ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).b,
	                 texelFetch( maskField, clamp( t - ivec2( 2, 0 ), ivec2( 0 ), last ), 0 ).b,
	                 texelFetch( maskField, clamp( t + ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).b,
	                 texelFetch( maskField, clamp( t - ivec2( 0, 2 ), ivec2( 0 ), last ), 0 ).b );
}
)";

bool LookField::Start() {
    // `failed` records the start's outcome, so Finish never tries to complete a program whose
    // start failed.
    failed = !program.Start(kPassVS, kLookFS);
    return !failed;
}

bool LookField::Finish() {
    // Once set, `failed` stays true: later Finish calls return false at once, and only Release can
    // clear it.
    if (!failed && !program.Finish()) failed = true;
    return !failed;
}

bool LookField::Ensure(GLuint fieldWidth, GLuint fieldHeight) {
    // kMargin is added on both sides, so the shader's `t = gl_FragCoord - 1` puts field texel 0
    // one texel into the target.
    const GLuint width = fieldWidth + 2 * kMargin, height = fieldHeight + 2 * kMargin;
    // Reused only while the framebuffer exists at exactly this size; any other size drops the old
    // set and makes a new one.
    if (outputs.GetFramebufferId() != 0 && outputs.GetWidth() == width && outputs.GetHeight() == height) return true;
    ReleaseTargets();
    GLuint textures[kTargets] = {};
    for (int i = 0; i < kTargets; ++i) {
        // Any failed target releases everything made so far, so a partial set is never left
        // attached.
        if (!ffglex::InitialiseCleared(targets[i], width, height, GL_RGBA16F)) {
            ReleaseTargets();
            return false;
        }
        textures[i] = targets[i].GetTextureId();
    }
    // The outputs attach the textures in index order, matching the shader's output locations 0, 1
    // and 2.
    if (outputs.Initialise(textures, kTargets, width, height)) return true;
    ReleaseTargets();
    return false;
}

bool LookField::Run(GLuint maskField, GLuint fieldWidth, GLuint fieldHeight, const ffglex::ScreenQuad& quad) {
    // Checked in this order: the inputs first, then Finish before Ensure, so no targets are made
    // for a program that cannot run.
    if (maskField == 0 || fieldWidth == 0 || fieldHeight == 0 || !Finish() || !Ensure(fieldWidth, fieldHeight))
        return false;
    RunFieldPass(program, outputs.GetFramebufferId(), outputs.GetWidth(), outputs.GetHeight(),
                 {{"maskField", 0, maskField}}, quad, [&](ffglex::ShaderProgram& p) {
                     // The texel size comes from the field, not the larger target, so margin
                     // texels map to uv just outside 0..1 and the shader's clamped taps fill them.
                     p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
                 });
    return true;
}

GLuint LookField::Texture(int index) const {
    // Returns 0 for an index outside 0..kTargets-1 and while the targets are absent.
    if (index < 0 || index >= kTargets || outputs.GetFramebufferId() == 0) return 0;
    return targets[index].GetTextureId();
}

void LookField::ReleaseTargets() {
    outputs.Release();
    for (ffglex::RenderTarget& target : targets) target.Release();
}

void LookField::Release() {
    program.Release();
    // Cleared so that a later Start can try again from scratch.
    failed = false;
    ReleaseTargets();
}
