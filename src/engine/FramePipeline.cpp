// The engine's frame: the analysis passes in a fixed order, then the main
// program into the host's framebuffer or a reduced-size target copied up.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "DebrisMaterials.h"
#include "FXBase.h"
#include "PassTimer.h"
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
constexpr GLuint kUnitInertia = 15;
constexpr GLuint kUnitLook[3] = {2, 7, 13};
// Above this many rendered pixels the inertia low-pass runs once per frame.
constexpr double kInertiaPrePixels = 4000000.0;
}  // namespace

GLuint FXBase::FieldHeight(FFUInt32 viewportWidth, FFUInt32 viewportHeight) {
    const double w = std::max<double>(1.0, viewportWidth), h = std::max<double>(1.0, viewportHeight);
    // Tall, narrow outputs (LED strips) get non-square field texels instead
    // of fields many times the output's size.
    return static_cast<GLuint>(std::clamp(std::round(h * kFieldWidth / w), 16.0, double(kMaxFieldHeight)));
}

float FXBase::RenderScale(int index, GLint viewportWidth, GLint viewportHeight) {
    switch (index) {
    case 1:
        return 1.0f;
    case 2:
        return 0.75f;
    case 3:
        return 0.5f;
    default: {
        // "Auto": keep the rendered pixel count at that of a 3840 x 2160 frame.
        const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
        if (pixels > 1.0) {
            const double s = std::sqrt(8294400.0 / pixels);
            if (s < 0.92) return static_cast<float>(s);
        }
        return 1.0f;
    }
    }
}

GLuint FXBase::RenderSize(GLint size, float scale) {
    return static_cast<GLuint>(std::max(16.0f, std::round(static_cast<float>(size) * scale)));
}

float FXBase::FrameStep(double now, double& lastTime) {
    float dt = 1.0f / 60.0f;
    if (lastTime >= 0.0 && lastTime < now) dt = static_cast<float>(std::clamp(now - lastTime, 1.0 / 240.0, 1.0 / 15.0));
    lastTime = now;
    return dt;
}

float FXBase::AdvanceBarClock(float phase, float& bars, float& lastPhase) {
    if (phase < lastPhase - 0.5f) bars += 1.0f;
    lastPhase = phase;
    return bars + phase;
}

float FXBase::ParamOr(std::string_view name, float fallback) const {
    if (const ffglqs::Param* const* recent = recentParams.Find(name)) return (*recent)->GetValue();
    for (const auto& param : params)
        if (param->GetName() == name) {
            recentParams.Remember(name, param.get());
            return param->GetValue();
        }
    return fallback;
}

void FXBase::RestoreViewport(const Frame& frame) const {
    glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);
}

FFUInt32 FXBase::OnRender(ProcessOpenGLStruct* process) {
    // 1. Input.
    Frame frame;
    frame.input = GetInputTexture(process);
    if (frame.input == nullptr) return FF_FAIL;
    frame.maxU = static_cast<float>(frame.input->Width) / static_cast<float>(frame.input->HardwareWidth);
    frame.maxV = static_cast<float>(frame.input->Height) / static_cast<float>(frame.input->HardwareHeight);
    frame.currentInput = frame.input->Handle;
    report = FrameReport();

    // 2. Field set.
    frame.fieldHeight = FieldHeight(currentViewport.width, currentViewport.height);
    if (!EnsureFieldSet(frame.fieldHeight)) return FF_FAIL;
    report.fieldHeight = frame.fieldHeight;
    frame.fieldTexelY = 1.0f / static_cast<float>(frame.fieldHeight);

    // 3. Mask settings.
    frame.personScope = ParamOr("Scope", 1.0f) >= 0.5f;
    frame.maskMode = frame.personScope ? ParamOr("Mask_Source", 0.0f) : 2.0f;
    frame.lumaKey = ParamOr("Luma_Key", 0.12f);

    // 4. Render size.
    glGetIntegerv(GL_VIEWPORT, frame.hostViewport);
    perfLog.Update();
    const float scaleIndex = ParamOr("Render_Scale", 0.0f);
    const int index = std::abs(scaleIndex) < 1e6f ? static_cast<int>(std::lround(scaleIndex)) : 0;  // NaN too
    frame.renderScale = RenderScale(index, frame.hostViewport[2], frame.hostViewport[3]);
    frame.renderWidth = RenderSize(frame.hostViewport[2], frame.renderScale);
    frame.renderHeight = RenderSize(frame.hostViewport[3], frame.renderScale);
    frame.fullScale = frame.renderScale >= 0.999f;
    frame.inertiaPre = genericInertia && static_cast<double>(frame.renderWidth) *
                                                 static_cast<double>(frame.renderHeight) >
                                             kInertiaPrePixels;
    report.renderScale = frame.renderScale;
    report.renderWidth = frame.renderWidth;
    report.renderHeight = frame.renderHeight;

    // 5. Stabilisation and reveal, with the previous frame's step.
    passTimerHold.Hold();
    diagnostics::BeginPassSegment(diagnostics::kStab);
    const float edgeSmooth = ParamOr("Edge_Smooth", 0.8f);
    frame.edgeSmoothing = edgeSmooth > 0.001f;
    const float edgeBase = std::max(0.0f, 0.9f * edgeSmooth);
    frame.edgeKeep = std::pow(edgeBase, 60.0f * frameDt);
    frame.revealRequested = revealEnabled && ParamOr("Motion_Mode", 0.0f) > 0.5f && ParamOr("Motion", 1.0f) > 0.001f;
    RunStabilisation(frame);
    RestoreViewport(frame);

    // 6. Analysis fields.
    diagnostics::BeginPassSegment(diagnostics::kFields);
    RunAnalysis(frame);
    RestoreViewport(frame);
    OnFieldsReady();

    // 7 to 9. Echo capture, pre pass and state passes.
    RunCapabilityPasses(frame);

    // 10. Main pass.
    diagnostics::BeginPassSegment(diagnostics::kMain);
    RunMainPass(frame);

    // 11. Copy a reduced-size frame up to the host's framebuffer.
    diagnostics::BeginPassSegment(diagnostics::kBlit);
    if (report.scaled) RunBlit(frame);

    // 12. Debris over the effect output, into the host's framebuffer.
    diagnostics::BeginPassSegment(diagnostics::kDebris);
    if (report.debris) RunDebris(frame);
    diagnostics::ReportPassTimes();
    perfLog.Write(frame.hostViewport[2], frame.hostViewport[3], frame.renderScale);
    return FF_SUCCESS;
}

float FXBase::DecayFactor(float fallback) const {
    return static_cast<float>(MotionDecayFactor(ParamOr("Motion_Decay", fallback), frameDt));
}

void FXBase::RunStabilisation(Frame& frame) {
    InputStabiliser::Settings settings;
    settings.input = frame.input;
    settings.smoothing = frame.personScope && frame.edgeSmoothing;
    settings.reveal = frame.revealRequested;
    settings.edgeKeep = frame.edgeKeep;
    settings.fullScale = frame.fullScale;
    settings.renderWidth = frame.renderWidth;
    settings.renderHeight = frame.renderHeight;
    if (settings.reveal) {
        settings.revealSens = ParamOr("Motion_Sens", 0.6f);
        settings.revealDecay = DecayFactor(0.92f);
    }
    const InputStabiliser::Result result = stabiliser.Run(settings, screenQuad);
    frame.currentInput = result.input;
    report.stabilised = result.stabilised;
    report.revealed = result.revealed;
}

void FXBase::RunAnalysis(const Frame& frame) {
    AnalysisFields::MaskSettings mask;
    mask.input = frame.currentInput;
    mask.maxU = frame.maxU;
    mask.maxV = frame.maxV;
    mask.maskMode = frame.maskMode;
    mask.lumaKey = frame.lumaKey;
    mask.amin = frame.edgeSmoothing ? 1.0f - frame.edgeKeep : 1.0f;
    if (motionEnabled) {
        mask.motionSens = ParamOr("Motion_Sens", 0.5f);
        mask.motionDecay = DecayFactor(0.9f);
    }
    fields.RunMaskAndMotion(mask, screenQuad);
    frameDt = FrameStep(hostTime, lastPhysicsTime);
    report.frameDt = frameDt;
    const float inertia = ParamOr("Inertia", 1.0f);
    diagnostics::BeginPhysicsTiming();
    fields.RunPhysics(frameDt, inertia, screenQuad);
    diagnostics::EndPhysicsTiming();
    if (frame.inertiaPre && inertia > 0.0f && fields.HasInertiaTarget()) {
        const float aspYX =
            static_cast<float>(frame.hostViewport[3]) / static_cast<float>(std::max(1, frame.hostViewport[2]));
        fields.RunInertia(aspYX, screenQuad);
    }
    // Only for a frame program with a lit look compiled in (the main program
    // whatever the looks' parameters, and a specialised form leaving a look
    // free): the looks' code reads the gradient target, and where a form
    // compiles them out the sampler is inactive.
    if (ReadsLookField() && MainProgram().FindUniform("lookGrad") >= 0)
        lookField.Run(fields.View().mask, AnalysisFields::kWidth, frame.fieldHeight, screenQuad);
}

void FXBase::RunMainPass(const Frame& frame) {
    report.beatClock = AdvanceBarClock(beatInfo.barPhase, barCount, lastBarPhase);

    // Into the debris layer's target while debris is active; below full
    // scale into the shared reduced-size target; else straight into the
    // framebuffer the host bound, with the host's viewport.
    const int material = DebrisMaterialOption(ParamOr("Material", 0.0f));
    const int row = DebrisMaterialRow(material, autoMaterial);
    report.debris = material != 0 && ParamOr("Debris", 0.0f) > 0.001f &&
                    debris.Prepare(frame.renderWidth, frame.renderHeight, row);
    if (report.debris) report.debrisRow = row;
    report.scaled = !report.debris && !frame.fullScale && PrepareScaledTarget(frame);
    std::optional<ffglex::ScopedFramebufferBinding> framebuffer;
    GLuint targetWidth = 0, targetHeight = 0;
    if (report.debris) {
        framebuffer.emplace(debris.EffectFramebuffer());
        targetWidth = debris.Width();
        targetHeight = debris.Height();
    } else if (report.scaled) {
        framebuffer.emplace(scaledTarget->target.GetFramebufferId());
        targetWidth = scaledWidth;
        targetHeight = scaledHeight;
    }
    if (framebuffer) {
        glViewport(0, 0, static_cast<GLsizei>(targetWidth), static_cast<GLsizei>(targetHeight));
        const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, transparent);
    }

    const FieldsView view = fields.View();
    const GLuint reveal = revealEnabled ? stabiliser.RevealTexture() : 0;
    if (reveal != 0) {
        const GLuint drawWidth = framebuffer ? targetWidth : static_cast<GLuint>(std::max(frame.hostViewport[2], 0));
        const GLuint drawHeight = framebuffer ? targetHeight : static_cast<GLuint>(std::max(frame.hostViewport[3], 0));
        stabiliser.SetRevealReadsAligned(alignedRevealReads && stabiliser.RevealMatches(*frame.input) &&
                                         drawWidth == frame.input->Width && drawHeight == frame.input->Height);
    }
    const GLuint inertia = genericInertia && frame.inertiaPre ? view.inertia : 0;
    // Every sampler of the main program points at its own unit; one whose
    // target is absent reads transparent black there.
    const GLuint blank = blankTarget.GetTextureId();
    auto orBlank = [blank](GLuint texture) { return texture != 0 ? texture : blank; };
    auto echo = [this](int i) { return historyFrames > 0 ? echoRing.TextureFor(i, historyFrames) : 0; };
    const PassInput inputs[] = {
        {"inputTexture", kUnitInput, frame.currentInput},
        {"maskField", kUnitMask, view.mask},
        {"motionField", kUnitMotion, orBlank(view.motion)},
        {"preTex", kUnitPre, orBlank(preEnabled ? prePass.Texture() : 0)},
        {"physField", kUnitPhys, view.phys},
        {"revealField", kUnitReveal, orBlank(reveal)},
        {"stateTex", kUnitState, orBlank(stateEnabled ? statePasses.Texture() : 0)},
        {"echoTex0", kUnitEcho0, orBlank(echo(0))},
        {"echoTex1", kUnitEcho0 + 1, orBlank(echo(1))},
        {"echoTex2", kUnitEcho0 + 2, orBlank(echo(2))},
        {"echoTex3", kUnitEcho0 + 3, orBlank(echo(3))},
        {"inertiaField", kUnitInertia, orBlank(inertia)},
        {"lookGrad", kUnitLook[0], orBlank(lookField.Texture(0))},
        {"lookRelief", kUnitLook[1], orBlank(lookField.Texture(1))},
        {"lookRim", kUnitLook[2], orBlank(lookField.Texture(2))},
    };
    auto draw = [&](ffglex::ShaderProgram& program) {
        ffglex::ScopedProgramBinding use(program.GetProgramId());
        program.SetVec2("maxUV", frame.maxU, frame.maxV);
        program.SetVec2("fieldTexel", frame.fieldTexelX, frame.fieldTexelY);
        if (framebuffer)
            program.SetVec2("resolution", static_cast<float>(targetWidth), static_cast<float>(targetHeight));
        program.SetFloat("beatClock", report.beatClock);
        if (genericInertia) program.SetFloat("fxInertiaPre", frame.inertiaPre ? 1.0f : 0.0f);
        ffglex::BindPassInputs(program, std::begin(inputs), std::end(inputs));
        SetCapabilityUniforms();
        OnMainUniforms();
        screenQuad.Draw();
    };
    if (!mainProgramDrawn) {
        // A program's first draw is where the driver compiles its code for
        // this frame's formats: done once for each form this frame does not
        // draw with, under this frame's picture (the frame's own draw then
        // covers it), so that turning a feature on later never waits for it.
        auto prime = [&](ffglex::ShaderProgram& program) {
            if (&program == &MainProgram()) return;
            ffglex::ShaderProgram* form = frameProgram;
            frameProgram = &program;
            {
                ffglex::ScopedProgramBinding use(program.GetProgramId());
                UploadBuiltinUniforms(program);
                UploadParamUniforms(program);
            }
            draw(program);
            frameProgram = form;
        };
        prime(mainProgram);
        for (size_t i = 0; i < mainVariants.FormCount(); ++i)
            if (ffglex::ShaderProgram* form = specialisedForms ? mainVariants.Built(i) : nullptr) prime(*form);
    }
    mainProgramDrawn = true;
    draw(MainProgram());
    OnMainDrawn();
    ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
}

void FXBase::RunBlit(const Frame& frame) {
    RestoreViewport(frame);
    ffglex::ScopedProgramBinding use(blitProgram.GetProgramId());
    const PassInput source[] = {{"src", 0, scaledTarget->target.GetTextureId()}};
    ffglex::BindPassInputs(blitProgram, std::begin(source), std::end(source));
    screenQuad.Draw();
    ffglex::UnbindPassInputs(std::begin(source), std::end(source));
}

void FXBase::RunDebris(const Frame& frame) {
    const FieldsView view = fields.View();
    DebrisFrameInputs in;
    in.maskField = view.mask;
    in.motionField = view.motion;
    in.physField = view.phys;
    in.motionEnabled = motionEnabled;
    in.frameDt = frameDt;
    in.materialRow = report.debrisRow;
    in.amount = ParamOr("Debris", 0.0f);
    in.inertia = ParamOr("Inertia", 1.0f);
    in.collide = ParamOr("Collide", 1.0f);
    in.ground = ParamOr("Ground", 1.0f);
    debris.Simulate(in, screenQuad);
    debris.Draw(in, frame.hostViewport, screenQuad);
}
