/*
 * Turns the plugin into a one-input effect. It appends the texture-coordinate varying and the
 * sampler to the fragment header, and swaps in a vertex stage that scales coordinates by maxUV.
 * OnRender binds the input to unit 0 and draws the quad through the main program.
 */
#include "Effect.h"

#include "ScopedBindings.h"

namespace ffglqs {

namespace {
constexpr const char* kEffectHeader = R"(
		in vec2 i_uv;
		uniform sampler2D inputTexture;
	)";

constexpr const char* kEffectVertexShader = R"(#version 410 core
uniform vec2 maxUV;
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
	gl_Position = vPosition;
	i_uv = vUV * maxUV;
}
)";
}  // namespace

Effect::Effect() {
    SetMinInputs(1);
    SetMaxInputs(1);
    // Appended after the plugin header, which carries the #version line, so the version stays
    // first.
    fragmentHeader += kEffectHeader;
    vertexShaderText = kEffectVertexShader;
}

Effect::~Effect() = default;

const FFGLTextureStruct* Effect::GetInputTexture(const ProcessOpenGLStruct* process) {
    if (process == nullptr || process->numInputTextures == 0 || process->inputTextures == nullptr) return nullptr;
    const FFGLTextureStruct* input = process->inputTextures[0];
    if (input == nullptr || input->HardwareWidth == 0 || input->HardwareHeight == 0) return nullptr;
    return input;
}

FFUInt32 Effect::OnRender(ProcessOpenGLStruct* process) {
    const FFGLTextureStruct* input = GetInputTexture(process);
    if (input == nullptr) return FF_FAIL;

    ScopedProgramBinding programBinding(mainProgram.GetProgramId());
    ScopedTextureUnit unit(0);
    ffglex::Scoped2DTextureBinding textureBinding(input->Handle);
    mainProgram.SetInt("inputTexture", 0);
    // Width 1280 in HardwareWidth 2048 gives 0.625, so coordinates stop at the picture's edge
    // inside the larger texture.
    mainProgram.SetVec2("maxUV", static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
                        static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight));
    screenQuad.Draw();
    return FF_SUCCESS;
}

}  // namespace ffglqs
