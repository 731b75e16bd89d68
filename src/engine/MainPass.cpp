#include "MainPass.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "PassShaders.h"
#include "ScopedBindings.h"
#include "ScopedStencilState.h"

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

// Our full-size target to the host's framebuffer: both at the same window
// coordinates, texel for texel.
constexpr const char* kTexelCopyFS = R"(#version 410 core
uniform sampler2D src;
out vec4 fragColor;
void main()
{
	fragColor = texelFetch( src, ivec2( gl_FragCoord.xy ), 0 );
}
)";

// The stencil values of the tiles of each form.
constexpr GLint kFlatTile = 0, kNoRimTile = 1, kWholeTile = 2;
}  // namespace

void MainPass::StartBlit() {
    if (!blitProgram.Start(kPassVS, kBlitFS)) blitFailed = true;
}

bool MainPass::Build(const std::string& vertexText, const FragmentText& fragmentText) {
    // What a sampler reads while its target is absent.
    if (!ffglex::InitialiseCleared(blankTarget, 1, 1, GL_RGBA8)) return false;
    // Whether a program reads the look field is known once it is linked:
    // where a lit look is compiled out, so is the sampler. Each that does
    // gets its tile forms.
    lookReaders.clear();
    auto whole = [&fragmentText](const std::vector<MainVariants::Switch>& held) { return fragmentText(held, 0); };
    if (general->FindUniform("lookGrad") >= 0) {
        lookReaders.push_back(general);
        BuildTileForms(*general, {}, "main", vertexText, fragmentText);
    }
    // Every form, whatever the parameters now.
    if (formsOn)
        for (size_t i = 0; i < variants.FormCount(); ++i)
            if (ffglex::ShaderProgram* form =
                    variants.Build(i, vertexText, whole, {FormName(i), general->GetLabel().sources}))
                if (form->FindUniform("lookGrad") >= 0) {
                    lookReaders.push_back(form);
                    BuildTileForms(*form, variants.Held(i), FormName(i), vertexText, fragmentText);
                }
    // The tiles' programs, where any program has a lit look.
    if (!tileForms.empty() && !(litTiles.Build() && copyProgram.Compile(kPassVS, kTexelCopyFS))) gatingFailed = true;
    return true;
}

void MainPass::BuildTileForms(ffglex::ShaderProgram& whole, const std::vector<MainVariants::Switch>& held,
                              const std::string& name, const std::string& vertexText,
                              const FragmentText& fragmentText) {
    // Held from the start, so that Release finds whatever a failure (or an
    // exception) leaves of them.
    TileForms& forms = tileForms.emplace_back();
    forms.whole = &whole;
    // Without the rim tube only where there is one: the 3D look's.
    if (whole.FindUniform("lookRim") >= 0) {
        forms.noRim = std::make_unique<ffglex::ShaderProgram>();
        forms.noRim->SetLabel({name + "-no-rim-tube", whole.GetLabel().sources});
    }
    forms.flat = std::make_unique<ffglex::ShaderProgram>();
    forms.flat->SetLabel({name + "-flat", whole.GetLabel().sources});
    const bool built = (!forms.noRim || forms.noRim->Compile(vertexText, fragmentText(held, 1))) &&
                       forms.flat->Compile(vertexText, fragmentText(held, 2));
    if (built) return;
    if (forms.noRim) forms.noRim->Release();
    forms.flat->Release();
    tileForms.pop_back();
}

const MainPass::TileForms* MainPass::TileFormsOf(const ffglex::ShaderProgram* program) const {
    for (const TileForms& forms : tileForms)
        if (forms.whole == program) return &forms;
    return nullptr;
}

bool MainPass::TermsFor(const Looks& looks, LitTiles::Terms& terms) const {
    const TileForms* forms = gatingFailed || !looks.byTiles ? nullptr : TileFormsOf(current);
    if (forms == nullptr) return false;
    terms = LitTiles::Terms();
    if (forms->noRim) LitTiles::Set3DLook(terms, looks.studio3D);
    terms.volumeReach = looks.volumeReach;
    terms.allLit = terms.allLit || looks.allLit;
    return terms.look3D || terms.volumeReach >= 0.0f || terms.allLit;
}

bool MainPass::PrepareGatedTarget(Target& target, const GLint hostViewport[4]) {
    if (target.kind == Target::Kind::Host) {
        // At the host's window coordinates, so that a program reading
        // gl_FragCoord draws the same picture.
        const GLuint width = static_cast<GLuint>(std::max(0, hostViewport[0] + hostViewport[2]));
        const GLuint height = static_cast<GLuint>(std::max(0, hostViewport[1] + hostViewport[3]));
        if (width == 0 || height == 0 || hostViewport[0] < 0 || hostViewport[1] < 0) return false;
        if (!SharedTargetPool::Instance().Acquire(gatedTarget, width, height)) return false;
        target.kind = Target::Kind::Full;
        target.framebuffer = gatedTarget->target.GetFramebufferId();
        target.own = &gatedTarget->target;
    }
    if (target.own == nullptr || !target.own->AttachStencil()) {
        gatingFailed = true;
        return false;
    }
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
    for (TileForms& forms : tileForms) {
        if (forms.noRim) forms.noRim->Release();
        if (forms.flat) forms.flat->Release();
    }
    tileForms.clear();
    litTiles.Release();
    copyProgram.Release();
    gatingFailed = false;
    gated = false;
    SharedTargetPool::Instance().Release(gatedTarget);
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
            scaled.own = &scaledTarget->target;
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
    if (target.kind == Target::Kind::Scaled || target.kind == Target::Kind::Debris)
        program.SetVec2("resolution", static_cast<float>(target.width), static_cast<float>(target.height));
    program.SetFloat("beatClock", uniforms.beatClock);
    if (uniforms.genericInertia) program.SetFloat("fxInertiaPre", uniforms.inertiaPre ? 1.0f : 0.0f);
    ffglex::BindPassInputs(program, begin, end);
    client.BeforeDraw(program);
    quad.Draw();
}

void MainPass::Draw(const Target& chosen, const Uniforms& uniforms, const Inputs& in, const Looks& looks,
                    const GLint hostViewport[4], Client& client, const ffglex::ScreenQuad& quad) {
    // By tiles from the second frame on (the first primes every program).
    Target target = chosen;
    LitTiles::Terms terms;
    gated = primed && TermsFor(looks, terms) && PrepareGatedTarget(target, hostViewport);
    const bool full = target.kind == Target::Kind::Full;
    const GLuint drawWidth = full ? static_cast<GLuint>(hostViewport[2]) : target.width;
    const GLuint drawHeight = full ? static_cast<GLuint>(hostViewport[3]) : target.height;
    if (gated) gated = litTiles.Classify(terms, in.mask, in.look[0], in.look[1], drawWidth, drawHeight, quad);
    if (!gated && full) target = chosen;  // the tiles could not be had: straight into the host's

    std::optional<ffglex::ScopedFramebufferBinding> framebuffer;
    if (target.kind == Target::Kind::Full) {
        // The tiles' forms together cover the viewport, and only the
        // viewport is copied: nothing to clear.
        framebuffer.emplace(target.framebuffer);
        glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    } else if (target.kind != Target::Kind::Host) {
        framebuffer.emplace(target.framebuffer);
        glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
        const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, transparent);
    } else if (chosen.kind == Target::Kind::Host) {
        glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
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
        ffglex::ShaderProgram* const frameProgram = current;
        auto prime = [&](ffglex::ShaderProgram& program) {
            if (&program == frameProgram) return;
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
        for (const TileForms& forms : tileForms) {
            if (forms.noRim) prime(*forms.noRim);
            prime(*forms.flat);
        }
        current = frameProgram;
        primed = true;
    }
    if (!gated) {
        DrawWith(*current, target, uniforms, std::begin(inputs), std::end(inputs), client, quad);
    } else {
        // Each tile's class marked in the stencil, then each form over its
        // tiles, the test on before each draw's work.
        ffglex::ScopedStencilState stencilState;
        glStencilMask(0xFF);
        const GLint cleared = 0;
        glClearBufferiv(GL_STENCIL, 0, &cleared);
        litTiles.Mark(quad);
        glStencilMask(0);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        const TileForms& forms = *TileFormsOf(current);
        ffglex::ShaderProgram* const whole = current;
        auto drawTiles = [&](ffglex::ShaderProgram& program, GLenum test, GLint tileClass) {
            glStencilFunc(test, tileClass, 0xFF);
            if (&program != whole) {
                current = &program;
                ffglex::ScopedProgramBinding use(program.GetProgramId());
                client.UploadFrameUniforms(program);
            }
            DrawWith(program, target, uniforms, std::begin(inputs), std::end(inputs), client, quad);
        };
        if (forms.noRim) {
            drawTiles(*whole, GL_EQUAL, kWholeTile);
            drawTiles(*forms.noRim, GL_EQUAL, kNoRimTile);
        } else {
            drawTiles(*whole, GL_NOTEQUAL, kFlatTile);  // a tile without the 3D look is flat or not
        }
        drawTiles(*forms.flat, GL_EQUAL, kFlatTile);
        current = whole;
    }
    client.AfterDraw();
    ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
    if (target.kind == Target::Kind::Full) {
        framebuffer.reset();
        CopyToHost(copyProgram, gatedTarget->target.GetTextureId(), hostViewport, quad);
    }
}

void MainPass::Blit(const GLint hostViewport[4], const ffglex::ScreenQuad& quad) {
    CopyToHost(blitProgram, scaledTarget->target.GetTextureId(), hostViewport, quad);
}

void MainPass::CopyToHost(ffglex::ShaderProgram& program, GLuint texture, const GLint hostViewport[4],
                          const ffglex::ScreenQuad& quad) {
    glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    ffglex::ScopedProgramBinding use(program.GetProgramId());
    const ffglex::PassInput source[] = {{"src", 0, texture}};
    ffglex::BindPassInputs(program, std::begin(source), std::end(source));
    quad.Draw();
    ffglex::UnbindPassInputs(std::begin(source), std::end(source));
}
