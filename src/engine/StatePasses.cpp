/*
 * Runs the effect's state program over a pair of equal-sized targets. Each iteration reads the
 * current member as stateTex, writes the other, then flips the pair. Run sizes the pair with
 * CappedSize, derives dt from the host clock, and clears both members whenever memory must start
 * over. SetUniforms then gives the main program the same texel size and dt. lastTime, dt and flips
 * persist across frames. Release resets lastTime, so the next Run starts from cleared memory.
 */
#include "StatePasses.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Plugin.h"
#include "PassInputs.h"
#include "PrePass.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"

namespace {
// In the host clock's units, which the header gives as seconds: a longer jump between frames
// breaks the memory.
constexpr double kResetGap = 1.0;
}

bool StatePasses::BuildProgram(const std::string& vertexText, const std::string& fragmentText,
                          ffglex::ShaderProgram::Label label) {
    program.SetLabel(std::move(label));
    return program.Compile(vertexText, fragmentText);
}

// Returns true whenever the pair was remade or attempted, even on failure, so Run treats that as a
// reset. It returns false only for an existing pair of unchanged size. If either member fails,
// both are released and width stays zero.
bool StatePasses::EnsurePair(GLuint w, GLuint h) {
    if (w == width && h == height && pair.member[0].GetFramebufferId() != 0) return false;
    pair.Release();
    width = height = 0;
    if (!pair.member[0].Initialise(w, h, GL_RGBA16F) || !pair.member[1].Initialise(w, h, GL_RGBA16F)) {
        pair.Release();
        return true;
    }
    width = w;
    height = h;
    return true;
}

void StatePasses::ClearPair() {
    // Both members are cleared to zero, so the first iteration after a reset reads empty memory
    // whichever member is current.
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (ffglex::RenderTarget& member : pair.member) {
        ffglex::ScopedFramebufferBinding framebuffer(member.GetFramebufferId());
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glClearBufferfv(GL_COLOR, 0, transparent);
    }
}

void StatePasses::Run(const CapabilityFrame& frame, float scale, int iterations, const PrePass* pre) {
    GLuint w = 0, h = 0;
    CappedSize(frame.viewportWidth, frame.viewportHeight, scale, frame.maxTextureSize, w, h);
    const bool recreated = EnsurePair(w, h);

    // The memory holds only while host time runs on in small steps.
    const double gap = frame.now - lastTime;
    const bool reset = recreated || lastTime < 0.0 || gap < 0.0 || gap > kResetGap;
    // Example: a gap of 0.004 s gives 1/240, 0.02 gives 0.02, 0.1 gives 1/15, and 1.5 resets with
    // dt 1/60.
    dt = reset ? 1.0f / 60.0f : static_cast<float>(std::clamp(gap, 1.0 / 240.0, 1.0 / 15.0));
    lastTime = frame.now;
    // The clock still advances when the pair is absent, so the next frame measures its gap from
    // now.
    if (!Exists()) return;
    if (reset) ClearPair();

    const bool withPre = pre != nullptr;
    // 0 when no pre pass is given; frame.absent when a pre pass is given without a target.
    const GLuint preTexture = withPre ? (pre->Exists() ? pre->Texture() : frame.absent) : 0;
    for (int iter = 0; iter < iterations; ++iter) {
        // The member written here becomes current after the flip, so each iteration reads the
        // previous one's output. Example: with three iterations, the main program reads the third
        // write.
        ffglex::ScopedFramebufferBinding framebuffer(pair.Next().GetFramebufferId());
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        ffglex::ScopedProgramBinding use(program.GetProgramId());
        program.SetInt("stateIter", iter);
        frame.plugin->UploadParamUniforms(program);
        frame.plugin->UploadBuiltinUniforms(program);
        program.SetVec2("resolution", static_cast<float>(frame.viewportWidth),
                        static_cast<float>(frame.viewportHeight));
        const ffglex::PassInput inputs[] = {
            {"inputTexture", 0, frame.input},       {"maskField", 1, frame.maskField},
            {"motionField", 3, frame.motionField},  {"preTex", PrePass::kUnit, preTexture},
            {"physField", 5, frame.physField},      {"stateTex", kUnit, pair.Current().GetTextureId()},
        };
        ffglex::BindPassInputs(program, std::begin(inputs), std::end(inputs));
        program.SetVec2("maxUV", frame.maxU, frame.maxV);
        program.SetVec2("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
        program.SetFloat("beatClock", frame.beatClock);
        program.SetVec2("stateTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
        program.SetFloat("stateDt", dt);
        if (withPre && pre->Exists())
            program.SetVec2("preTexel", 1.0f / static_cast<float>(pre->Width()),
                            1.0f / static_cast<float>(pre->Height()));
        frame.quad->Draw();
        ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
        pair.Flip();
        ++flips;
    }
}

void StatePasses::SetUniforms(ffglex::ShaderProgram& reader) const {
    // Zeros while the pair is absent, set every frame so that no form of
    // the main program keeps the values of a pair that is gone.
    if (!Exists()) {
        reader.SetVec2("stateTexel", 0.0f, 0.0f);
        reader.SetFloat("stateDt", 0.0f);
        return;
    }
    reader.SetVec2("stateTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    reader.SetFloat("stateDt", dt);
}

void StatePasses::Release() {
    program.Release();
    pair.Release();
    width = height = 0;
    // A negative lastTime forces a reset on the next Run. flips is left as it is.
    lastTime = -1.0;
}
