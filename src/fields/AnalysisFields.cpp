// The field set's programs and targets: built at GL set-up, made for a
// field height, released at clean-up.
#include "AnalysisFields.h"

#include <string>

#include "FieldShaders.h"
#include "PassShaders.h"
#include "ScopedBindings.h"

// Only records the flags. Call it before the Build functions and Ensure, which read them to choose
// the defines, the inertia program and the optional targets.
void AnalysisFields::Configure(bool motion, bool inertia) {
    motionEnabled = motion;
    genericInertia = inertia;
}

bool AnalysisFields::BuildMaskPrograms() {
    // The same mask source is compiled with FX_WITH_MOTION set to 1 or 0, and the blur source
    // twice with FX_HORIZONTAL set to 1 and 0.
    const std::string mask = WithDefine("FX_WITH_MOTION", motionEnabled ? 1 : 0, kMaskFS);
    const std::string horizontal = WithDefine("FX_HORIZONTAL", 1, kBlurFS);
    const std::string vertical = WithDefine("FX_HORIZONTAL", 0, kBlurFS);
    // `&&` short-circuits, so the first program that fails to compile stops the rest and the
    // set-up returns false.
    return maskProgram.Compile(kPassVS, mask.c_str()) && horizontalBlurProgram.Compile(kPassVS, horizontal.c_str()) &&
           verticalBlurProgram.Compile(kPassVS, vertical.c_str());
}

bool AnalysisFields::BuildOtherPrograms() {
    const std::string flow = WithDefine("FX_FLOW_MARGIN", static_cast<int>(kFlowMargin), kFlowFS);
    // Without generic inertia the clause is true and the inertia program is never compiled.
    return flowProgram.Compile(kPassVS, flow.c_str()) && physProgram.Compile(kPassVS, kPhysFS) &&
           (!genericInertia || inertiaProgram.Compile(kPassVS, kInertiaFS));
}

bool AnalysisFields::Ensure(GLuint fieldHeight, bool* created) {
    *created = false;
    // A set is reused only when the height matches and both single targets still have
    // framebuffers. Otherwise the whole set is made anew.
    if (setHeight == fieldHeight && rawField.GetFramebufferId() != 0 && blurScratch.GetFramebufferId() != 0)
        return true;
    // Cleared first so that View reports no fields while the set is being made or after it fails.
    setHeight = 0;
    if (!CreateSet(fieldHeight)) {
        // A partly made set is released whole; the next frame tries again.
        ReleaseTargets();
        return false;
    }
    setHeight = fieldHeight;
    *created = true;
    return true;
}

bool AnalysisFields::CreateSet(GLuint h) {
    // Every field is kWidth wide whatever the output; only the height follows the caller.
    constexpr GLuint w = kWidth;
    // Made anew: a target of another height may still be in place.
    auto create = [](ffglex::RenderTarget& t, GLuint width, GLuint height, GLenum format) {
        t.Release();
        return t.Initialise(width, height, format);
    };
    // Two channels each: the mask pass's coverage and luma, the horizontal blurs.
    if (!create(rawField, w, h, GL_RG16F) || !create(blurScratch, w, h, GL_RG16F) ||
        !create(maskFieldPair.member[0], w, h, GL_RGBA16F) || !create(maskFieldPair.member[1], w, h, GL_RGBA16F))
        return false;
    maskWarm.Arm();
    if (motionEnabled) {
        if (!ffglex::InitialiseCleared(motionFieldPair.member[0], w, h, GL_RGBA16F) ||
            !ffglex::InitialiseCleared(motionFieldPair.member[1], w, h, GL_RGBA16F))
            return false;
        motionWarm.Arm();
    }
    // The physics and auxiliary pairs are made cleared, because the physics draw reads their
    // previous member as velocity and displacement history.
    if (!ffglex::InitialiseCleared(physFieldPair.member[0], w, h, GL_RGBA16F) ||
        !ffglex::InitialiseCleared(physAuxPair.member[0], w, h, GL_RGBA16F))
        return false;
    if (genericInertia && !create(inertiaTarget, w, h, GL_RGBA16F)) return false;
    if (!ffglex::InitialiseCleared(physFieldPair.member[1], w, h, GL_RGBA16F) ||
        !ffglex::InitialiseCleared(physAuxPair.member[1], w, h, GL_RGBA16F))
        return false;
    // With kWidth 480 and kFlowMargin 4, a 270-row field gives a 488 by 278 flow field.
    const GLuint fw = w + 2 * kFlowMargin, fh = h + 2 * kFlowMargin;
    if (!create(flowField, fw, fh, GL_RGBA32F) || !create(neighbourField, fw, fh, GL_RGBA16F)) return false;
    // The outputs must be made last, because they attach the texture ids of the targets made
    // above.
    if (!CreateOutputs()) return false;
    physWarm.Arm();
    return true;
}

bool AnalysisFields::CreateOutputs() {
    // rawField was just made at the requested height, so its height is the set's height.
    const GLuint h = rawField.GetHeight();
    for (int member = 0; member < 2; ++member) {
        if (motionEnabled) {
            // Location 0 is rawField and location 1 is the motion member written, matching the
            // mask draw's two outputs.
            const GLuint mask[2] = {rawField.GetTextureId(), motionFieldPair.member[member].GetTextureId()};
            if (!maskMotionOutputs[member].Initialise(mask, 2, kWidth, h)) return false;
        }
        // Location 0 is the auxiliary member and location 1 the physics member, matching kPhysFS's
        // auxColor and physColor.
        const GLuint phys[2] = {physAuxPair.member[member].GetTextureId(), physFieldPair.member[member].GetTextureId()};
        if (!physOutputs[member].Initialise(phys, 2, kWidth, h)) return false;
    }
    const GLuint flow[2] = {flowField.GetTextureId(), neighbourField.GetTextureId()};
    return flowOutputs.Initialise(flow, 2, flowField.GetWidth(), flowField.GetHeight());
}

FieldsView AnalysisFields::View() const {
    FieldsView view;
    // An absent set yields an all-zero view.
    if (setHeight == 0) return view;
    view.mask = maskFieldPair.Current().GetTextureId();
    view.motion = motionEnabled ? motionFieldPair.Current().GetTextureId() : 0;
    view.phys = physFieldPair.Current().GetTextureId();
    view.physAux = physAuxPair.Current().GetTextureId();
    // The inertia field is 0 when generic inertia is off or its target is released.
    view.inertia = inertiaTarget.GetTextureId();
    view.height = setHeight;
    return view;
}

// The multi-output framebuffers are released before the textures they attach.
void AnalysisFields::ReleaseTargets() {
    for (ffglex::MultiOutputFramebuffer* outputs :
         {&maskMotionOutputs[0], &maskMotionOutputs[1], &physOutputs[0], &physOutputs[1], &flowOutputs})
        outputs->Release();
    rawField.Release();
    blurScratch.Release();
    inertiaTarget.Release();
    flowField.Release();
    neighbourField.Release();
    for (PingPongPair* pair : {&maskFieldPair, &motionFieldPair, &physFieldPair, &physAuxPair}) pair->Release();
    // Marks the set absent, so the next Ensure rebuilds it.
    setHeight = 0;
}

// Releases the programs as well as the targets; BuildMaskPrograms and BuildOtherPrograms must run
// again before any pass.
void AnalysisFields::Release() {
    for (ffglex::ShaderProgram* program :
         {&maskProgram, &horizontalBlurProgram, &verticalBlurProgram, &flowProgram, &physProgram, &inertiaProgram})
        program->Release();
    ReleaseTargets();
}
