// The frame's echo capture, pre pass and state passes, each in its timer
// segment, and what the main program reads of them.
#include "FXBase.h"
#include "FXEngine.h"
#include "PassTimer.h"

namespace {
constexpr float kMinEchoDelay = 0.02f;
}

CapabilityFrame FXEngine::CapabilityInputs(const Frame& frame) {
    CapabilityFrame inputs;
    inputs.plugin = &effect;
    inputs.quad = &effect.screenQuad;
    inputs.now = effect.GetHostTime();
    inputs.viewportWidth = frame.hostViewport[2];
    inputs.viewportHeight = frame.hostViewport[3];
    inputs.renderWidth = frame.renderWidth;
    inputs.renderHeight = frame.renderHeight;
    inputs.input = frame.currentInput;
    inputs.maxU = frame.maxU;
    inputs.maxV = frame.maxV;
    const FieldsView view = fields.View();
    inputs.maskField = view.mask;
    inputs.fieldTexelX = frame.fieldTexelX;
    inputs.fieldTexelY = frame.fieldTexelY;
    inputs.motionField = view.motion;
    inputs.physField = view.phys;
    // The bars counted up to the previous frame: the main pass counts this one.
    inputs.beatClock = barCount + effect.GetBeatInfo().barPhase;
    // maskAt's choice: "Mask_Source" rounded as the library rounds it.
    inputs.maskMode = !frame.personScope ? 2 : (static_cast<int>(frame.maskMode + 0.5f) == 1 ? 1 : 0);
    inputs.lumaKey = frame.lumaKey;
    inputs.absent = mainPass.BlankTexture();
    inputs.maxTextureSize = maxTextureSize;
    return inputs;
}

void FXEngine::RunCapabilityPasses(const Frame& frame) {
    const CapabilityFrame inputs = CapabilityInputs(frame);

    diagnostics::BeginPassSegment(diagnostics::kHist);
    if (config.historyFrames > 0) {
        // "Delay" when the effect has it, else the configured interval.
        float delay = config.historyDelay;
        if (const auto param = effect.GetParam("Delay")) {
            delay = param->GetValue();
            if (!(delay >= kMinEchoDelay)) delay = kMinEchoDelay;  // NaN too
        }
        echoRing.Capture(inputs, config.historyFrames, config.historyScale, delay);
        RestoreViewport(frame);
    }

    diagnostics::BeginPassSegment(diagnostics::kPre);
    if (config.preEnabled) {
        prePass.Run(inputs, PrePass::Settings{config.preScale, config.prePixelBudget, config.preFixedWidth,
                                               config.preFixedHeight});
        RestoreViewport(frame);
    }

    diagnostics::BeginPassSegment(diagnostics::kState);
    if (config.stateEnabled) {
        statePasses.Run(inputs, config.stateScale, config.stateIterations, config.preEnabled ? &prePass : nullptr);
        RestoreViewport(frame);
    }
}

void FXEngine::SetCapabilityUniforms(ffglex::ShaderProgram& program) {
    if (config.historyFrames > 0) echoRing.SetUniforms(program, config.historyFrames, effect.GetHostTime());
    if (config.stateEnabled) statePasses.SetUniforms(program);
    if (config.preEnabled) prePass.SetUniforms(program);
}
