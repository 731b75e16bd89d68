// The engine's programs and render targets: built at GL set-up or lazily,
// re-created when a size rule changes, released at clean-up.
#include <cmath>

#include "FXBase.h"
#include "PassShaders.h"
#include "ScopedBindings.h"

FFUInt32 FXBase::OnInitGL() { return BuildPrograms() ? FF_SUCCESS : FF_FAIL; }

void FXBase::OnDeInitGL() { ReleaseResources(); }

bool FXBase::BuildPrograms() {
    // Programs first used later are started first: with the driver's
    // parallel compile they build while the rest is made. Their failure only
    // latches their feature off (no reveal, full scale, no debris).
    if (!blitProgram.Start(kPassVS, kBlitFS)) blitFailed = true;
    debris.StartPrograms();
    if (ReadsLookField() && !lookField.Start()) return false;
    // In this order; the first failure stops the set-up.
    fields.Configure(motionEnabled, genericInertia);
    if (!fields.BuildMaskPrograms()) return false;
    if (stateEnabled && !statePasses.BuildProgram(vertexShaderText, BuildFragmentText(stateSource))) return false;
    if (preEnabled && !prePass.BuildProgram(vertexShaderText, BuildFragmentText(preSource))) return false;
    if (historyFrames > 0 && !echoRing.BuildProgram()) return false;
    if (!fields.BuildOtherPrograms()) return false;
    if (!stabiliser.BuildProgram(revealEnabled)) return false;
    if (ReadsLookField() && !lookField.Finish()) return false;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // What a main-program sampler reads while its target is absent.
    if (!ffglex::InitialiseCleared(blankTarget, 1, 1, GL_RGBA8)) return false;
    // Every specialised form, whatever the parameters now, then the form for them.
    if (specialisedForms)
        for (size_t i = 0; i < mainVariants.FormCount(); ++i) SpecialisedForm(i);
    FrameProgram();
    return true;
}

ffglex::ShaderProgram* FXBase::SpecialisedForm(size_t index) {
    return mainVariants.Build(index, vertexShaderText, [this](const std::vector<MainVariants::Switch>& constants) {
        return BuildFragmentText(fragmentBody, constants);
    });
}

ffglex::ShaderProgram& FXBase::FrameProgram() {
    ffglex::ShaderProgram* form = nullptr;
    const int index =
        specialisedForms ? mainVariants.Select([this](size_t i) { return params[i]->GetValue(); }) : -1;
    if (index >= 0) form = SpecialisedForm(static_cast<size_t>(index));
    frameProgram = form != nullptr ? form : &mainProgram;
    return *frameProgram;
}

void FXBase::ReleaseResources() {
    mainVariants.Release();
    frameProgram = nullptr;
    mainProgramDrawn = false;
    blitProgram.Release();
    fields.Release();
    stabiliser.Release();
    lookField.Release();
    echoRing.Release();
    prePass.Release();
    statePasses.Release();
    blankTarget.Release();
    SharedTargetPool::Instance().Release(scaledTarget);
    debris.Release();
    scaledWidth = scaledHeight = 0;
    blitFailed = false;
    perfLog.ReleaseGL();
    passTimerHold.Release();
}

bool FXBase::EnsureFieldSet(GLuint fieldHeight) {
    bool created = false;
    if (!fields.Ensure(fieldHeight, &created)) return false;
    // A new set starts the physics clock afresh.
    if (created) lastPhysicsTime = -1.0;
    // Made with the fields, so that turning a lit look on makes nothing.
    return !ReadsLookField() || lookField.Ensure(AnalysisFields::kWidth, fieldHeight);
}

bool FXBase::PrepareScaledTarget(const Frame& frame) {
    if (!blitFailed && !blitProgram.Finish()) blitFailed = true;
    if (!blitFailed && SharedTargetPool::Instance().Acquire(scaledTarget, frame.renderWidth, frame.renderHeight)) {
        scaledWidth = frame.renderWidth;
        scaledHeight = frame.renderHeight;
        return true;
    }
    scaledWidth = scaledHeight = 0;
    return false;
}
