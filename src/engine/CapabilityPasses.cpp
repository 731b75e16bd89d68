// The frame's echo capture, pre pass and state passes, each in its timer
// segment, and what the main program reads of them.
#include "FXBase.h"
#include "PassTimer.h"

namespace {
constexpr float kMinEchoDelay = 0.02f;
}

CapabilityFrame FXBase::CapabilityInputs(const Frame& frame) {
    CapabilityFrame inputs;
    inputs.plugin = this;
    inputs.quad = &screenQuad;
    inputs.now = hostTime;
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
    inputs.beatClock = barCount + beatInfo.barPhase;
    inputs.absent = blankTarget.GetTextureId();
    inputs.maxTextureSize = maxTextureSize;
    return inputs;
}

void FXBase::RunCapabilityPasses(const Frame& frame) {
    const CapabilityFrame inputs = CapabilityInputs(frame);

    diagnostics::BeginPassSegment(diagnostics::kHist);
    if (historyFrames > 0) {
        // "Delay" when the effect has it, else the configured interval.
        float delay = historyDelay;
        if (const auto param = GetParam("Delay")) {
            delay = param->GetValue();
            if (!(delay >= kMinEchoDelay)) delay = kMinEchoDelay;  // NaN too
        }
        echoRing.Capture(inputs, historyFrames, historyScale, delay);
        RestoreViewport(frame);
    }

    diagnostics::BeginPassSegment(diagnostics::kPre);
    if (preEnabled) {
        prePass.Run(inputs, PrePass::Settings{preScale, prePixelBudget, preFixedWidth, preFixedHeight});
        RestoreViewport(frame);
    }

    diagnostics::BeginPassSegment(diagnostics::kState);
    if (stateEnabled) {
        statePasses.Run(inputs, stateScale, stateIterations, preEnabled ? &prePass : nullptr);
        RestoreViewport(frame);
    }
}

void FXBase::SetCapabilityUniforms() {
    if (historyFrames > 0) echoRing.SetUniforms(MainProgram(), historyFrames, hostTime);
    if (stateEnabled) statePasses.SetUniforms(MainProgram());
    if (preEnabled) prePass.SetUniforms(MainProgram());
}
