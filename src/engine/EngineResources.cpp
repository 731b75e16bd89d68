// The engine's programs and render targets: built at GL set-up or lazily,
// re-created when a size rule changes, released at clean-up.
#include <cmath>

#include "FXBase.h"
#include "FieldShaders.h"
#include "PassShaders.h"
#include "ScopedBindings.h"

FFUInt32 FXBase::OnInitGL() { return BuildPrograms() ? FF_SUCCESS : FF_FAIL; }

void FXBase::OnDeInitGL() { ReleaseResources(); }

bool FXBase::BuildPrograms() {
    // In this order; the first failure stops the set-up.
    if (!maskProgram.Compile(kPassVS, kMaskFS)) return false;
    if (!blurProgram.Compile(kPassVS, kBlurFS)) return false;
    if (motionEnabled && !motionProgram.Compile(kPassVS, kMotionFS)) return false;
    if (stateEnabled && !statePasses.BuildProgram(vertexShaderText, BuildFragmentText(stateSource))) return false;
    if (preEnabled && !prePass.BuildProgram(vertexShaderText, BuildFragmentText(preSource))) return false;
    if (historyFrames > 0 && !echoRing.BuildProgram()) return false;
    if (!physProgram.Compile(kPassVS, kPhysFS)) return false;
    if (!stabProgram.Compile(kPassVS, kStabFS)) return false;
    if (!fieldSmoothProgram.Compile(kPassVS, kFieldSmoothFS)) return false;
    if (genericInertia && !inertiaProgram.Compile(kPassVS, kInertiaFS)) return false;
    // What a main-program sampler reads while its target is absent.
    return CreateCleared(blankTarget, 1, 1, GL_RGBA8);
}

void FXBase::ReleaseResources() {
    for (ffglex::ShaderProgram* program : {&maskProgram, &blurProgram, &motionProgram, &physProgram, &stabProgram,
                                           &fieldSmoothProgram, &inertiaProgram, &histProgram, &blitProgram})
        program->Release();
    echoRing.Release();
    prePass.Release();
    statePasses.Release();
    blankTarget.Release();
    rawField.Release();
    blurScratch.Release();
    inertiaTarget.Release();
    for (PingPongPair* pair : {&maskFieldPair, &motionFieldPair, &physFieldPair, &physAuxPair, &stabPair, &revealPair})
        pair->Release();
    SharedTargetPool::Instance().Release(scaledTarget);
    debris.Release();
    fieldSetHeight = 0;
    stabWidth = stabHeight = 0;
    scaledWidth = scaledHeight = 0;
    stabActive = false;
    revealActive = false;
    histFailed = false;
    blitFailed = false;
    perfLog.ReleaseGL();
    passTimerHold.Release();
}

bool FXBase::CreateCleared(ffglex::RenderTarget& target, GLuint width, GLuint height, GLenum format) {
    target.Release();
    if (!target.Initialise(width, height, format)) return false;
    // glClearBuffer leaves the host's clear colour alone.
    ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, transparent);
    return true;
}

bool FXBase::EnsureFieldSet(GLuint fieldHeight) {
    if (fieldSetHeight == fieldHeight && rawField.GetFramebufferId() != 0 && blurScratch.GetFramebufferId() != 0)
        return true;
    fieldSetHeight = 0;
    if (!CreateFieldSet(fieldHeight)) return false;
    fieldSetHeight = fieldHeight;
    return true;
}

bool FXBase::CreateFieldSet(GLuint h) {
    constexpr GLuint w = kFieldWidth;
    auto create = [&](ffglex::RenderTarget& t) {
        t.Release();
        return t.Initialise(w, h, GL_RGBA16F);
    };
    if (!create(rawField) || !create(blurScratch) || !create(maskFieldPair.member[0]) ||
        !create(maskFieldPair.member[1]))
        return false;
    maskWarm.Arm();
    if (motionEnabled) {
        if (!CreateCleared(motionFieldPair.member[0], w, h, GL_RGBA16F) ||
            !CreateCleared(motionFieldPair.member[1], w, h, GL_RGBA16F))
            return false;
        motionWarm.Arm();
    }
    if (!CreateCleared(physFieldPair.member[0], w, h, GL_RGBA16F) ||
        !CreateCleared(physAuxPair.member[0], w, h, GL_RGBA16F))
        return false;
    if (genericInertia && !create(inertiaTarget)) return false;
    if (!CreateCleared(physFieldPair.member[1], w, h, GL_RGBA16F) ||
        !CreateCleared(physAuxPair.member[1], w, h, GL_RGBA16F))
        return false;
    physWarm.Arm();
    lastPhysicsTime = -1.0;
    return true;
}

bool FXBase::EnsureStabTargets(const Frame& frame) {
    GLuint w = frame.input->HardwareWidth > 0 ? frame.input->HardwareWidth : 1;
    GLuint h = frame.input->HardwareHeight > 0 ? frame.input->HardwareHeight : 1;
    if (!frame.fullScale) {
        w = std::min(w, frame.renderWidth);
        h = std::min(h, frame.renderHeight);
    }
    if (w == stabWidth && h == stabHeight && stabPair.Exists()) return true;
    stabWidth = stabHeight = 0;
    stabPair.Release();
    revealPair.Release();
    // Cleared: the reveal trail and the colour fallback read them at once.
    if (!CreateCleared(stabPair.member[0], w, h, GL_RGBA8) || !CreateCleared(stabPair.member[1], w, h, GL_RGBA8)) {
        stabPair.Release();
        return false;
    }
    stabWidth = w;
    stabHeight = h;
    stabWarm.Arm();
    revealWarm.Arm();
    return true;
}

bool FXBase::PrepareReveal() {
    if (!histProgram.IsReady() && !histFailed && !histProgram.Compile(kPassVS, kHistFS)) histFailed = true;
    if (histFailed) return false;
    if (revealPair.Exists()) return true;
    revealPair.Release();
    if (!CreateCleared(revealPair.member[0], stabWidth, stabHeight, GL_RGBA8) ||
        !CreateCleared(revealPair.member[1], stabWidth, stabHeight, GL_RGBA8)) {
        revealPair.Release();
        return false;
    }
    revealWarm.Arm();
    return true;
}

bool FXBase::PrepareScaledTarget(const Frame& frame) {
    if (!blitProgram.IsReady() && !blitFailed && !blitProgram.Compile(kPassVS, kBlitFS)) blitFailed = true;
    if (!blitFailed && SharedTargetPool::Instance().Acquire(scaledTarget, frame.renderWidth, frame.renderHeight)) {
        scaledWidth = frame.renderWidth;
        scaledHeight = frame.renderHeight;
        return true;
    }
    scaledWidth = scaledHeight = 0;
    return false;
}
