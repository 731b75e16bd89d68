#include "MainPass.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "PassShaders.h"
#include "ScopedBindings.h"

namespace {
// Texture units of the main program's inputs.
constexpr GLuint kUnitInput = 0;
constexpr GLuint kUnitMask = 1;
constexpr GLuint kUnitMotion = 3;
constexpr GLuint kUnitPhys = 5;
constexpr GLuint kUnitPre = 4;
constexpr GLuint kUnitReveal = 6;
constexpr GLuint kUnitState = 8;
constexpr GLuint kUnitEcho0 = 9;
constexpr GLuint kUnitEchoMask = 14;
constexpr GLuint kUnitInertia = 15;
constexpr GLuint kUnitLook[3] = {2, 7, 13};
}  // namespace

void MainPass::StartBlit() {
    if (!blitProgram.Start(kPassVS, kBlitFS)) blitFailed = true;
}

bool MainPass::Build(const std::string& vertexText, const FragmentText& fragmentText) {
    // What a sampler reads while its target is absent.
    if (!ffglex::InitialiseCleared(blankTarget, 1, 1, GL_RGBA8)) return false;
    // Whether a program reads the look field is known once it is linked:
    // where a lit look is compiled out, so is the sampler.
    lookReaders.clear();
    if (general->FindUniform("lookGrad") >= 0) lookReaders.push_back(general);
    // Every form, whatever the parameters now.
    if (formsOn)
        for (size_t i = 0; i < variants.FormCount(); ++i)
            if (ffglex::ShaderProgram* form =
                    variants.Build(i, vertexText, fragmentText, {FormName(i), general->GetLabel().sources}))
                if (form->FindUniform("lookGrad") >= 0) lookReaders.push_back(form);
    return true;
}

void MainPass::Release() {
    variants.Release();
    current = general;
    lookReaders.clear();
    primed = false;
    blankTarget.Release();
    blitProgram.Release();
    blitFailed = false;
    SharedTargetPool::Instance().Release(scaledTarget);
}

bool MainPass::ReadsLook(const ffglex::ShaderProgram* program) const {
    return std::find(lookReaders.begin(), lookReaders.end(), program) != lookReaders.end();
}

MainPass::Target MainPass::ChooseTarget(const Target* debris, bool fullScale, GLuint renderWidth,
                                        GLuint renderHeight) {
    if (debris != nullptr) return *debris;
    if (!fullScale) {
        if (!blitFailed && !blitProgram.Finish()) blitFailed = true;
        if (!blitFailed && SharedTargetPool::Instance().Acquire(scaledTarget, renderWidth, renderHeight)) {
            Target scaled;
            scaled.kind = Target::Kind::Scaled;
            scaled.framebuffer = scaledTarget->target.GetFramebufferId();
            scaled.width = renderWidth;
            scaled.height = renderHeight;
            return scaled;
        }
    }
    return Target();
}

void MainPass::DrawWith(ffglex::ShaderProgram& program, const Target& target, const Uniforms& uniforms,
                        const ffglex::PassInput* begin, const ffglex::PassInput* end, Client& client,
                        const ffglex::ScreenQuad& quad) {
    ffglex::ScopedProgramBinding use(program.GetProgramId());
    program.SetVec2("maxUV", uniforms.maxU, uniforms.maxV);
    program.SetVec2("fieldTexel", uniforms.fieldTexelX, uniforms.fieldTexelY);
    if (target.kind != Target::Kind::Host)
        program.SetVec2("resolution", static_cast<float>(target.width), static_cast<float>(target.height));
    program.SetFloat("beatClock", uniforms.beatClock);
    if (uniforms.genericInertia) program.SetFloat("fxInertiaPre", uniforms.inertiaPre ? 1.0f : 0.0f);
    ffglex::BindPassInputs(program, begin, end);
    client.BeforeDraw(program);
    quad.Draw();
}

void MainPass::Draw(const Target& target, const Uniforms& uniforms, const Inputs& in, Client& client,
                    const ffglex::ScreenQuad& quad) {
    std::optional<ffglex::ScopedFramebufferBinding> framebuffer;
    if (target.kind != Target::Kind::Host) {
        framebuffer.emplace(target.framebuffer);
        glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
        const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, transparent);
    }
    // Every sampler points at its own unit; one whose target is absent
    // reads transparent black there.
    const GLuint blank = blankTarget.GetTextureId();
    auto orBlank = [blank](GLuint texture) { return texture != 0 ? texture : blank; };
    const ffglex::PassInput inputs[] = {
        {"inputTexture", kUnitInput, in.input},
        {"maskField", kUnitMask, in.mask},
        {"motionField", kUnitMotion, orBlank(in.motion)},
        {"preTex", kUnitPre, orBlank(in.pre)},
        {"physField", kUnitPhys, in.phys},
        {"revealField", kUnitReveal, orBlank(in.reveal)},
        {"stateTex", kUnitState, orBlank(in.state)},
        {"echoTex0", kUnitEcho0, orBlank(in.echo[0])},
        {"echoTex1", kUnitEcho0 + 1, orBlank(in.echo[1])},
        {"echoTex2", kUnitEcho0 + 2, orBlank(in.echo[2])},
        {"echoTex3", kUnitEcho0 + 3, orBlank(in.echo[3])},
        {"echoMask", kUnitEchoMask, orBlank(in.echoMask)},
        {"inertiaField", kUnitInertia, orBlank(in.inertia)},
        {"lookGrad", kUnitLook[0], orBlank(in.look[0])},
        {"lookRelief", kUnitLook[1], orBlank(in.look[1])},
        {"lookRim", kUnitLook[2], orBlank(in.look[2])},
    };
    if (!primed) {
        // A program's first draw is where the driver compiles its code for
        // this frame's formats: done once for each form this frame does not
        // draw with, under this frame's picture (the frame's own draw then
        // covers it), so that turning a feature on later never waits for it.
        ffglex::ShaderProgram* const chosen = current;
        auto prime = [&](ffglex::ShaderProgram& program) {
            if (&program == chosen) return;
            current = &program;
            {
                ffglex::ScopedProgramBinding use(program.GetProgramId());
                client.UploadFrameUniforms(program);
            }
            DrawWith(program, target, uniforms, std::begin(inputs), std::end(inputs), client, quad);
        };
        prime(*general);
        for (size_t i = 0; i < variants.FormCount(); ++i)
            if (ffglex::ShaderProgram* form = formsOn ? variants.Built(i) : nullptr) prime(*form);
        current = chosen;
        primed = true;
    }
    DrawWith(*current, target, uniforms, std::begin(inputs), std::end(inputs), client, quad);
    client.AfterDraw();
    ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
}

void MainPass::Blit(const GLint hostViewport[4], const ffglex::ScreenQuad& quad) {
    glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    ffglex::ScopedProgramBinding use(blitProgram.GetProgramId());
    const ffglex::PassInput source[] = {{"src", 0, scaledTarget->target.GetTextureId()}};
    ffglex::BindPassInputs(blitProgram, std::begin(source), std::end(source));
    quad.Draw();
    ffglex::UnbindPassInputs(std::begin(source), std::end(source));
}
