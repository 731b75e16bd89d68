// The 480-wide analysis fields: the person mask, motion with its history,
// the body physics and the optional inertia low-pass. One object owns their
// programs and targets, runs their passes in order and hands the rest of the
// frame a read-only view of the current fields.
#pragma once

#include "MultiOutputFramebuffer.h"
#include "PingPong.h"
#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

// What the rest of the frame reads: this frame's fields (0 when absent).
struct FieldsView {
    GLuint mask = 0;
    GLuint motion = 0;
    GLuint phys = 0;
    GLuint physAux = 0;
    GLuint inertia = 0;
    GLuint height = 0;  // rows; zero while the field set is absent
};

class AnalysisFields {
public:
    // The fields are this many texels wide, whatever the output.
    static constexpr GLuint kWidth = 480;
    // Extra texels around the flow field, so its taps never reach a clamped edge.
    static constexpr GLuint kFlowMargin = 4;

    // Before the programs are built: which optional fields exist.
    void Configure(bool motionEnabled, bool genericInertia);
    // At GL set-up, in this order: mask, the two blurs (the vertical one
    // also smooths over time); flow, physics, inertia.
    // A program that fails stops the set-up.
    bool BuildMaskPrograms();
    bool BuildOtherPrograms();

    // The field set at this height, made when absent or of another height
    // (then `created` is set). false: a target could not be made; nothing of
    // the set is kept.
    bool Ensure(GLuint fieldHeight, bool* created);

    struct MaskSettings {
        GLuint input = 0;
        float maxU = 1.0f, maxV = 1.0f;
        float maskMode = 0.0f;
        float lumaKey = 0.12f;
        float amin = 1.0f;          // temporal smoothing's least step
        float motionSens = 0.5f;
        float motionDecay = 0.9f;   // per-frame factor
    };
    // Mask and, when enabled, motion (one draw reads the input for both),
    // the two blurs and the temporal smoothing.
    void RunMaskAndMotion(const MaskSettings& settings, const ffglex::ScreenQuad& quad);
    // Both physics stages: the flow field of the tracked signal, then one draw
    // writing the auxiliary and the physics field.
    void RunPhysics(float dt, float inertia, const ffglex::ScreenQuad& quad);
    // The spring displacement low-passed over a disc (generic inertia only).
    bool HasInertiaTarget() const { return inertiaTarget.GetFramebufferId() != 0; }
    void RunInertia(float aspYX, const ffglex::ScreenQuad& quad);

    FieldsView View() const;
    GLuint Height() const { return setHeight; }
    // The targets only (the programs stay).
    void ReleaseTargets();
    // Programs and targets, at GL clean-up.
    void Release();

    // For tests: the flow field (gradient x, y and time derivative of the
    // tracked signal) and the packed neighbour field of the last frame.
    GLuint GetFlowTexture() const { return flowField.GetTextureId(); }
    GLuint GetNeighbourTexture() const { return neighbourField.GetTextureId(); }

private:
    bool CreateSet(GLuint height);
    bool CreateOutputs();

    bool motionEnabled = false;
    bool genericInertia = false;

    ffglex::ShaderProgram maskProgram, horizontalBlurProgram, verticalBlurProgram, flowProgram, physProgram, inertiaProgram;

    // Mask pass output (coverage, luma) and horizontal blurs (small, large), both RG16F.
    ffglex::RenderTarget rawField, blurScratch, inertiaTarget;
    PingPongPair maskFieldPair, motionFieldPair, physFieldPair, physAuxPair;
    // Flow field (RGBA32F) and neighbour field (RGBA16F), kFlowMargin wider on every side.
    ffglex::RenderTarget flowField, neighbourField;
    // Draws writing two fields at once, indexed by the member written.
    ffglex::MultiOutputFramebuffer maskMotionOutputs[2];  // rawField + motion member
    ffglex::MultiOutputFramebuffer physOutputs[2];        // aux member + phys member
    ffglex::MultiOutputFramebuffer flowOutputs;           // flow + neighbour field
    GLuint setHeight = 0;  // zero: the set is absent

    WarmUp maskWarm, motionWarm, physWarm;
};
