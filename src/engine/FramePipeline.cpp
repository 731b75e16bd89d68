// The engine's frame: the analysis passes in a fixed order, then the main
// program into the host's framebuffer or a reduced-size target copied up.
#include <algorithm>
#include <cmath>

#include "DebrisMaterials.h"
#include "FXBase.h"
#include "FXEngine.h"
#include "PassTimer.h"
#include "ScopedBindings.h"

namespace {
// Above this many rendered pixels the inertia low-pass runs once per frame.
constexpr double kInertiaPrePixels = 4000000.0;
}  // namespace

FXEngine::FXEngine(FXBase& owner) : effect(owner), mainPass(owner.mainProgram) {}

// The field is kFieldWidth texels wide and as tall as the output's aspect asks, rounded and
// clamped to [16, kMaxFieldHeight], with zero sizes counted as 1. A 1920 x 1080 output gets
// round(0.5625 x kFieldWidth).
GLuint FXEngine::FieldHeight(FFUInt32 viewportWidth, FFUInt32 viewportHeight) {
    const double w = std::max<double>(1.0, viewportWidth), h = std::max<double>(1.0, viewportHeight);
    // Tall, narrow outputs (LED strips) get non-square field texels instead
    // of fields many times the output's size.
    return static_cast<GLuint>(std::clamp(std::round(h * kFieldWidth / w), 16.0, double(kMaxFieldHeight)));
}

// Indices 1 to 3 are fixed scales; 0 and every other index take the auto case.
float FXEngine::RenderScale(int index, GLint viewportWidth, GLint viewportHeight) {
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
        // A viewport of one pixel or less, zero and negative sizes included, renders at full
        // scale.
        if (pixels > 1.0) {
            // A 7680 x 4320 viewport (33177600 pixels) gives sqrt(0.25) = 0.5.
            const double s = std::sqrt(8294400.0 / pixels);
            // Only scales below 0.92 are taken, so outputs up to about 1.18 times the 4K pixel
            // count render at 1, as do all smaller ones. Render's 0.999 full-scale test therefore
            // never sees a value between 0.92 and 1.
            if (s < 0.92) return static_cast<float>(s);
        }
        return 1.0f;
    }
    }
}

// 3840 at 0.75 rounds to 2880; zero, negative and tiny sizes give 16.
GLuint FXEngine::RenderSize(GLint size, float scale) {
    return static_cast<GLuint>(std::max(16.0f, std::round(static_cast<float>(size) * scale)));
}

// A negative lastTime means there was no earlier frame; then, and whenever the host clock stands
// still or runs back, the step is 1/60 s. Otherwise the gap is clamped to [1/240, 1/15] s, so a
// 0.5 s stall counts as 1/15 s. lastTime moves on in every case.
float FXEngine::FrameStep(double now, double& lastTime) {
    float dt = 1.0f / 60.0f;
    if (lastTime >= 0.0 && lastTime < now) dt = static_cast<float>(std::clamp(now - lastTime, 1.0 / 240.0, 1.0 / 15.0));
    lastTime = now;
    return dt;
}

// A phase that falls by more than half a bar counts as a wrap: lastPhase 0.95 then phase 0.02 adds
// one bar and returns bars + 0.02, so the clock keeps rising. A small step back, such as 0.5 to
// 0.45, is not counted.
float FXEngine::AdvanceBarClock(float phase, float& bars, float& lastPhase) {
    if (phase < lastPhase - 0.5f) bars += 1.0f;
    lastPhase = phase;
    return bars + phase;
}

// recentParams answers repeated names without a scan, and on a miss the first parameter of that
// name is remembered. An unknown name returns fallback and is never remembered, so it is scanned
// again on each call.
float FXEngine::ParamOr(std::string_view name, float fallback) const {
    if (const ffglqs::Param* const* recent = recentParams.Find(name)) return (*recent)->GetValue();
    for (const auto& param : effect.GetParams())
        if (param->GetName() == name) {
            recentParams.Remember(name, param.get());
            return param->GetValue();
        }
    return fallback;
}

void FXEngine::RestoreViewport(const Frame& frame) const {
    glViewport(frame.hostViewport[0], frame.hostViewport[1], frame.hostViewport[2], frame.hostViewport[3]);
}

FFUInt32 FXEngine::Render(ProcessOpenGLStruct* process) {
    // 1. Input.
    Frame frame;
    frame.input = ffglqs::Effect::GetInputTexture(process);
    if (frame.input == nullptr) return FF_FAIL;
    // A 1920-wide input in a 2048-wide texture gives 0.9375.
    frame.maxU = static_cast<float>(frame.input->Width) / static_cast<float>(frame.input->HardwareWidth);
    frame.maxV = static_cast<float>(frame.input->Height) / static_cast<float>(frame.input->HardwareHeight);
    frame.currentInput = frame.input->Handle;
    // Cleared each frame; every later step writes its own part into it.
    report = FrameReport();

    // 2. Field set.
    const FFGLViewportStruct& stored = effect.GetViewport();
    frame.fieldHeight = FieldHeight(stored.width, stored.height);
    if (!EnsureFieldSet(frame.fieldHeight)) return FF_FAIL;
    report.fieldHeight = frame.fieldHeight;
    frame.fieldTexelY = 1.0f / static_cast<float>(frame.fieldHeight);

    // 3. Mask settings.
    frame.personScope = ParamOr("Scope", 1.0f) >= 0.5f;
    // With Scope below 0.5 the mask mode is 2, whatever Mask_Source holds.
    frame.maskMode = frame.personScope ? ParamOr("Mask_Source", 0.0f) : 2.0f;
    frame.lumaKey = ParamOr("Luma_Key", 0.12f);

    // 4. Render size.
    glGetIntegerv(GL_VIEWPORT, frame.hostViewport);
    // Read before any pass changes the viewport; every RestoreViewport, the blit and the debris
    // draw use this copy.
    perfLog.Update();
    const float scaleIndex = ParamOr("Render_Scale", 0.0f);
    // Magnitudes of 1e6 and up become 0, the auto scale, and so does NaN, because its comparison
    // is false; this keeps lround inside int range. A value of 2.4 gives index 2.
    const int index = std::abs(scaleIndex) < 1e6f ? static_cast<int>(std::lround(scaleIndex)) : 0;  // NaN too
    frame.renderScale = RenderScale(index, frame.hostViewport[2], frame.hostViewport[3]);
    frame.renderWidth = RenderSize(frame.hostViewport[2], frame.renderScale);
    frame.renderHeight = RenderSize(frame.hostViewport[3], frame.renderScale);
    frame.fullScale = frame.renderScale >= 0.999f;
    // 3840 x 2160 (8294400 pixels) is over 4000000 and runs the separate inertia pass; 1920 x 1080
    // (2073600) does not.
    frame.inertiaPre = config.genericInertia && static_cast<double>(frame.renderWidth) *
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
    // edgeKeep is (0.9 x Edge_Smooth) to the power 60 x frameDt, so the retention per second does
    // not depend on frame rate. Edge_Smooth 0.8 gives 0.72 at 1/60 s and 0.5184 at 1/30 s. frameDt
    // still holds the previous frame's step here.
    const float edgeBase = std::max(0.0f, 0.9f * edgeSmooth);
    frame.edgeKeep = std::pow(edgeBase, 60.0f * frameDt);
    frame.revealRequested =
        config.revealEnabled && ParamOr("Motion_Mode", 0.0f) > 0.5f && ParamOr("Motion", 1.0f) > 0.001f;
    // Stabilisation may hand back another texture; later passes read frame.currentInput, not
    // frame.input.
    RunStabilisation(frame);
    RestoreViewport(frame);

    // 6. Analysis fields.
    diagnostics::BeginPassSegment(diagnostics::kFields);
    RunAnalysis(frame);
    RestoreViewport(frame);
    effect.OnFieldsReady();

    // 7 to 9. Echo capture, pre pass and state passes.
    RunCapabilityPasses(frame);

    // 10. Main pass.
    diagnostics::BeginPassSegment(diagnostics::kMain);
    RunMainPass(frame);

    // 11. Copy a reduced-size frame up to the host's framebuffer.
    diagnostics::BeginPassSegment(diagnostics::kBlit);
    if (report.scaled) mainPass.Blit(frame.hostViewport, effect.screenQuad);

    // 12. Debris over the effect output, into the host's framebuffer.
    diagnostics::BeginPassSegment(diagnostics::kDebris);
    // Runs only when RunMainPass prepared the debris layer this frame; RunDebris reads the row
    // that pass stored.
    if (report.debris) RunDebris(frame);
    diagnostics::ReportPassTimes();
    perfLog.Write(frame.hostViewport[2], frame.hostViewport[3], frame.renderScale);
    return FF_SUCCESS;
}

// The fallback differs by caller: 0.92 for the reveal, 0.9 for the motion field.
float FXEngine::DecayFactor(float fallback) const {
    return static_cast<float>(MotionDecayFactor(ParamOr("Motion_Decay", fallback), frameDt));
}

void FXEngine::RunStabilisation(Frame& frame) {
    InputStabiliser::Settings settings;
    settings.input = frame.input;
    settings.smoothing = frame.personScope && frame.edgeSmoothing;
    settings.reveal = frame.revealRequested;
    settings.edgeKeep = frame.edgeKeep;
    settings.fullScale = frame.fullScale;
    settings.renderWidth = frame.renderWidth;
    settings.renderHeight = frame.renderHeight;
    // The reveal's sensitivity and decay are read only when a reveal is asked for.
    if (settings.reveal) {
        settings.revealSens = ParamOr("Motion_Sens", 0.6f);
        settings.revealDecay = DecayFactor(0.92f);
    }
    const InputStabiliser::Result result = stabiliser.Run(settings, effect.screenQuad);
    frame.currentInput = result.input;
    report.stabilised = result.stabilised;
    report.revealed = result.revealed;
}

void FXEngine::RunAnalysis(const Frame& frame) {
    AnalysisFields::MaskSettings mask;
    mask.input = frame.currentInput;
    mask.maxU = frame.maxU;
    mask.maxV = frame.maxV;
    mask.maskMode = frame.maskMode;
    mask.lumaKey = frame.lumaKey;
    // The value is 1 - edgeKeep while smoothing, so edgeKeep 0.5184 gives 0.4816; without
    // smoothing it is 1.
    mask.amin = frame.edgeSmoothing ? 1.0f - frame.edgeKeep : 1.0f;
    if (config.motionEnabled) {
        mask.motionSens = ParamOr("Motion_Sens", 0.5f);
        mask.motionDecay = DecayFactor(0.9f);
    }
    fields.RunMaskAndMotion(mask, effect.screenQuad);
    // The step is taken after the mask and motion pass, so stabilisation and the motion decay
    // above use the previous frame's step, while physics below uses this one.
    frameDt = FrameStep(effect.GetHostTime(), lastPhysicsTime);
    report.frameDt = frameDt;
    const float inertia = ParamOr("Inertia", 1.0f);
    diagnostics::BeginPhysicsTiming();
    fields.RunPhysics(frameDt, inertia, effect.screenQuad);
    diagnostics::EndPhysicsTiming();
    // Needs a frame large enough for the separate pass, a positive Inertia and an inertia target.
    if (frame.inertiaPre && inertia > 0.0f && fields.HasInertiaTarget()) {
        // Height over width, with width at least 1: 1920 x 1080 gives 0.5625.
        const float aspYX =
            static_cast<float>(frame.hostViewport[3]) / static_cast<float>(std::max(1, frame.hostViewport[2]));
        fields.RunInertia(aspYX, effect.screenQuad);
    }
    // Only for a frame program with a lit look compiled in (the main
    // program whatever the looks' parameters, and a form leaving a look
    // free): where a form compiles the looks out, nothing reads the field.
    if (ReadsLookField() && mainPass.CurrentReadsLook())
        lookField.Run(fields.View().mask, AnalysisFields::kWidth, frame.fieldHeight, effect.screenQuad);
}

void FXEngine::RunMainPass(const Frame& frame) {
    report.beatClock = AdvanceBarClock(effect.GetBeatInfo().barPhase, barCount, lastBarPhase);

    // Into the debris layer's target while debris is active; below full
    // scale into the shared reduced-size target; else straight into the
    // framebuffer the host bound, with the host's viewport.
    const int material = DebrisMaterialOption(ParamOr("Material", 0.0f));
    const int row = DebrisMaterialRow(material, config.autoMaterial);
    // The && chain stops early, so debris.Prepare runs only when debris is compiled in, the
    // material is not 0 and Debris is above 0.001.
    report.debris = config.debrisEnabled && material != 0 && ParamOr("Debris", 0.0f) > 0.001f &&
                    debris.Prepare(frame.renderWidth, frame.renderHeight, row);
    MainPass::Target debrisTarget;
    if (report.debris) {
        report.debrisRow = row;
        debrisTarget.kind = MainPass::Target::Kind::Debris;
        debrisTarget.framebuffer = debris.EffectFramebuffer();
        debrisTarget.width = debris.Width();
        debrisTarget.height = debris.Height();
        debrisTarget.own = debris.EffectRenderTarget();
    }
    const MainPass::Target target = mainPass.ChooseTarget(report.debris ? &debrisTarget : nullptr, frame.fullScale,
                                                          frame.renderWidth, frame.renderHeight);
    // Decides whether Render copies the frame up afterwards.
    report.scaled = target.kind == MainPass::Target::Kind::Scaled;

    const FieldsView view = fields.View();
    // Zero when the reveal is not compiled in; the aligned-read setting is then left untouched.
    const GLuint reveal = config.revealEnabled ? stabiliser.RevealTexture() : 0;
    if (reveal != 0) {
        const bool host = target.kind == MainPass::Target::Kind::Host;
        const GLuint drawWidth = host ? static_cast<GLuint>(std::max(frame.hostViewport[2], 0)) : target.width;
        const GLuint drawHeight = host ? static_cast<GLuint>(std::max(frame.hostViewport[3], 0)) : target.height;
        // Aligned reads need the switch on, a reveal matching the input and a draw exactly the
        // input's size. A 1920 x 1080 input drawn into a 1920 x 1080 host viewport qualifies; the
        // same input at 0.75 scale (1440 x 810) does not.
        stabiliser.SetRevealReadsAligned(alignedRevealReads && stabiliser.RevealMatches(*frame.input) &&
                                         drawWidth == frame.input->Width && drawHeight == frame.input->Height);
    }
    MainPass::Inputs inputs;
    inputs.input = frame.currentInput;
    inputs.mask = view.mask;
    inputs.motion = view.motion;
    inputs.pre = config.preEnabled ? prePass.Texture() : 0;
    inputs.phys = view.phys;
    inputs.reveal = reveal;
    inputs.state = config.stateEnabled ? statePasses.Texture() : 0;
    for (int i = 0; i < 4; ++i)
        inputs.echo[i] = config.historyFrames > 0 ? echoRing.TextureFor(i, config.historyFrames) : 0;
    inputs.echoMask = config.historyFrames > 0 ? echoRing.MaskTexture() : 0;
    // Passed only on frames large enough for the separate inertia pass; otherwise 0.
    inputs.inertia = config.genericInertia && frame.inertiaPre ? view.inertia : 0;
    for (int i = 0; i < LookField::kTargets; ++i) inputs.look[i] = lookField.Texture(i);

    MainPass::Uniforms uniforms;
    uniforms.maxU = frame.maxU;
    uniforms.maxV = frame.maxV;
    uniforms.fieldTexelX = frame.fieldTexelX;
    uniforms.fieldTexelY = frame.fieldTexelY;
    uniforms.beatClock = report.beatClock;
    uniforms.genericInertia = config.genericInertia;
    uniforms.inertiaPre = frame.inertiaPre;
    mainPass.Draw(target, uniforms, inputs, LitLooks(), frame.hostViewport, *this, effect.screenQuad);
    // Tells whether the frame was drawn by tiles; CountTiles reads nothing otherwise.
    report.gated = mainPass.LastFrameGated();
}

MainPass::Looks FXEngine::LitLooks() const {
    MainPass::Looks looks;
    looks.allLit = allTilesLit;
    looks.byTiles = tilesOn;
    if (config.make3D) looks.studio3D = ParamOr("Studio_3D", 0.0f);
    if (config.volumeLook) {
        // The effect calls vol3D at its pixel's coordinate, which the
        // generic inertia moves by at most 0.02 x "Inertia".
        const float inertia = config.genericInertia ? ParamOr("Inertia", 1.0f) : 0.0f;
        // The largest shift of the pixel's coordinate, plus a 0.1% margin: Inertia 1 gives
        // 0.02002, and zero, negative or NaN Inertia give 0.
        looks.volumeReach = inertia > 0.0f ? 0.02f * inertia * 1.001f : 0.0f;
        // An infinite reach can touch any tile, so every tile is drawn lit.
        if (std::isinf(looks.volumeReach)) looks.allLit = true;
    }
    return looks;
}

void FXEngine::UploadFrameUniforms(ffglex::ShaderProgram& program) {
    effect.UploadBuiltinUniforms(program);
    effect.UploadParamUniforms(program);
}

void FXEngine::BeforeDraw(ffglex::ShaderProgram& program) {
    SetCapabilityUniforms(program);
    effect.OnMainUniforms();
}

void FXEngine::AfterDraw() { effect.OnMainDrawn(); }

void FXEngine::RunDebris(const Frame& frame) {
    const FieldsView view = fields.View();
    DebrisFrameInputs in;
    in.maskField = view.mask;
    in.motionField = view.motion;
    in.physField = view.phys;
    in.motionEnabled = config.motionEnabled;
    in.frameDt = frameDt;
    in.materialRow = report.debrisRow;
    in.amount = ParamOr("Debris", 0.0f);
    in.inertia = ParamOr("Inertia", 1.0f);
    in.collide = ParamOr("Collide", 1.0f);
    in.ground = ParamOr("Ground", 1.0f);
    // Simulated and then drawn in the same frame, over the output in the host's framebuffer.
    debris.Simulate(in, effect.screenQuad);
    debris.Draw(in, frame.hostViewport, effect.screenQuad);
}
