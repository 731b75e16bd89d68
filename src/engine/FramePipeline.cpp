// The engine's frame: binds the analysis fields and draws the main program.
#include <algorithm>
#include <cmath>

#include "FXBase.h"
#include "ScopedBindings.h"

namespace {
// Texture units of the main program's inputs.
constexpr GLuint kUnitInput = 0;
constexpr GLuint kUnitMask = 1;
constexpr GLuint kUnitMotion = 3;
constexpr GLuint kUnitPhys = 5;
constexpr GLuint kUnitReveal = 6;
constexpr GLuint kUnitInertia = 15;
constexpr float kFieldWidth = 480.0f;
}  // namespace

FFUInt32 FXBase::OnInitGL() {
    if (!neutralField.Initialise(1, 1, GL_RGBA16F)) return FF_FAIL;
    ScopedFramebufferBinding target(neutralField.GetFramebufferId());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return FF_SUCCESS;
}

void FXBase::OnDeInitGL() { neutralField.Release(); }

FFUInt32 FXBase::OnRender(ProcessOpenGLStruct* process) {
    const FFGLTextureStruct* input = GetInputTexture(process);
    if (input == nullptr || input->HardwareWidth == 0 || input->HardwareHeight == 0) return FF_FAIL;

    const float phase = beatInfo.barPhase;
    if (phase < lastBarPhase - 0.5f) barCount += 1.0f;
    lastBarPhase = phase;

    ScopedProgramBinding programBinding(mainProgram.GetProgramId());
    mainProgram.SetVec2("maxUV", static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
                        static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight));
    const float aspect = input->Width > 0 ? static_cast<float>(input->Height) / static_cast<float>(input->Width) : 1.0f;
    const float fieldHeight = std::max(16.0f, std::round(kFieldWidth * aspect));
    mainProgram.SetVec2("fieldTexel", 1.0f / kFieldWidth, 1.0f / fieldHeight);
    mainProgram.SetFloat("beatClock", barCount + phase);
    mainProgram.SetFloat("fxInertiaPre", 0.0f);

    struct Binding {
        const char* sampler;
        GLuint unit;
        GLuint texture;
    };
    const GLuint zero = neutralField.GetTextureId();
    const Binding bindings[] = {
        {"inputTexture", kUnitInput, input->Handle}, {"maskField", kUnitMask, zero},
        {"motionField", kUnitMotion, zero},          {"physField", kUnitPhys, zero},
        {"revealField", kUnitReveal, zero},          {"inertiaField", kUnitInertia, zero},
    };
    for (const Binding& b : bindings) {
        glActiveTexture(GL_TEXTURE0 + b.unit);
        glBindTexture(GL_TEXTURE_2D, b.texture);
        mainProgram.SetInt(b.sampler, static_cast<GLint>(b.unit));
    }
    OnMainUniforms();
    screenQuad.Draw();
    OnMainDrawn();
    for (const Binding& b : bindings) {
        glActiveTexture(GL_TEXTURE0 + b.unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    return FF_SUCCESS;
}
