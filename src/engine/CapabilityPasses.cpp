// The frame's echo capture, pre pass and state passes, each in its timer
// segment, and what the main program reads of them.
#include "FXBase.h"
#include "PassTimer.h"
#include "ScopedBindings.h"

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
    inputs.maskField = maskFieldPair.Current().GetTextureId();
    inputs.fieldTexelX = frame.fieldTexelX;
    inputs.fieldTexelY = frame.fieldTexelY;
    inputs.motionField = motionEnabled ? motionFieldPair.Current().GetTextureId() : 0;
    inputs.physField = physFieldPair.Current().GetTextureId();
    // The bars counted up to the previous frame: the main pass counts this one.
    inputs.beatClock = barCount + beatInfo.barPhase;
    inputs.absent = blankTarget.GetTextureId();
    return inputs;
}

void FXBase::RunCapabilityPasses(const Frame& frame) {
    const bool any = historyFrames > 0 || preEnabled || stateEnabled;
    const CapabilityFrame inputs = any ? CapabilityInputs(frame) : CapabilityFrame();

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

void FXBase::BindCapabilityInputs() {
    // A capability whose target is missing this frame leaves its samplers on
    // transparent black rather than on whatever unit 0 holds.
    auto absent = [&](const char* sampler, GLuint unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, blankTarget.GetTextureId());
        glActiveTexture(GL_TEXTURE0);
        mainProgram.SetInt(sampler, static_cast<GLint>(unit));
    };
    if (historyFrames > 0 && !echoRing.Bind(mainProgram, historyFrames, hostTime)) {
        const char* samplers[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
        for (GLuint i = 0; i < EchoRing::kMaxSlots; ++i) absent(samplers[i], EchoRing::kFirstUnit + i);
    }
    if (stateEnabled && !statePasses.Bind(mainProgram)) absent("stateTex", StatePasses::kUnit);
    if (preEnabled && !prePass.Bind(mainProgram)) absent("preTex", PrePass::kUnit);
}

void FXBase::UnbindCapabilityInputs() const {
    if (historyFrames > 0) echoRing.Unbind();
    if (stateEnabled) {
        glActiveTexture(GL_TEXTURE0 + StatePasses::kUnit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (preEnabled) {
        glActiveTexture(GL_TEXTURE0 + PrePass::kUnit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}
