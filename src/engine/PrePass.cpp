/*
 * Sizes an offscreen target from the host's render size, draws the pre program into it once per
 * frame, and hands its texel size to the programs that read it. Run remakes the target only when
 * the computed size changes or no framebuffer exists yet. While the target is absent, width and
 * height stay zero, and Exists and SetUniforms go by that. BuildProgram must have compiled the
 * program before Run draws with it. Release drops the program, the target and the size together.
 */
#include "PrePass.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "Plugin.h"
#include "PassInputs.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"

void PrePass::Size(const Settings& settings, GLuint renderWidth, GLuint renderHeight, GLuint& width,
                   GLuint& height) {
    // A fixed width overrides scale and budget: the height is then at least 1, and Run makes the
    // target in 32-bit floats instead of 16.
    if (settings.fixedWidth > 0) {
        width = static_cast<GLuint>(settings.fixedWidth);
        height = static_cast<GLuint>(std::max(settings.fixedHeight, 1));
        return;
    }
    const double r = renderHeight;
    double s = settings.scale;
    // Example: for 1920x1080 at scale 0.5, s is max(0.5, 720/1080) = 0.667, so 1280x720; for
    // 1280x720, s is max(0.5, 1) = 1, so the full 1280x720.
    s = r > 720.0 ? std::max(s, 720.0 / r) : std::max(s, 1.0);
    double w = std::max(8.0, std::round(s * renderWidth));
    double h = std::max(8.0, std::round(s * r));
    // The budget handed on is never below 4096 pixels, and each side is already at least 8.
    ShrinkToPixels(w, h, std::max(4096.0, settings.pixelBudget));
    width = static_cast<GLuint>(w);
    height = static_cast<GLuint>(h);
}

bool PrePass::BuildProgram(const std::string& vertexText, const std::string& fragmentText,
                          ffglex::ShaderProgram::Label label) {
    program.SetLabel(std::move(label));
    return program.Compile(vertexText, fragmentText);
}

void PrePass::Run(const CapabilityFrame& frame, const Settings& settings) {
    GLuint w = 0, h = 0;
    Size(settings, frame.renderWidth, frame.renderHeight, w, h);
    // Width and height are zeroed before Initialise, so a failed allocation leaves the target
    // absent and no stale size behind.
    if (w != width || h != height || target.GetFramebufferId() == 0) {
        target.Release();
        width = height = 0;
        if (!target.Initialise(w, h, settings.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F)) return;
        width = w;
        height = h;
    }

    ffglex::ScopedFramebufferBinding framebuffer(target.GetFramebufferId());
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    ffglex::ScopedProgramBinding use(program.GetProgramId());
    frame.plugin->UploadParamUniforms(program);
    frame.plugin->UploadBuiltinUniforms(program);
    // resolution is the render size; the target's own texel goes out as preTexel below.
    program.SetVec2("resolution", static_cast<float>(frame.renderWidth), static_cast<float>(frame.renderHeight));
    const ffglex::PassInput inputs[] = {
        {"inputTexture", 0, frame.input},
        {"maskField", 1, frame.maskField},
        {"motionField", 3, frame.motionField},
        {"physField", 5, frame.physField},
    };
    ffglex::BindPassInputs(program, std::begin(inputs), std::end(inputs));
    program.SetVec2("maxUV", frame.maxU, frame.maxV);
    program.SetVec2("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
    program.SetFloat("beatClock", frame.beatClock);
    program.SetVec2("preTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    frame.quad->Draw();
    // Only the inputs are unbound by hand; the scoped bindings restore the program and framebuffer
    // when the function returns.
    ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
}

void PrePass::SetUniforms(ffglex::ShaderProgram& reader) const {
    // Zero while the target is absent, set every frame so that no form of
    // the main program keeps the size of a target that is gone.
    if (Exists()) reader.SetVec2("preTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    else reader.SetVec2("preTexel", 0.0f, 0.0f);
}

void PrePass::Release() {
    program.Release();
    target.Release();
    width = height = 0;
}
