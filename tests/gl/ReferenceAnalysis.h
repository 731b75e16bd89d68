// The analysis fields computed the straightforward way, from a state taken
// over from the engine, so one step of the engine's passes can be compared
// with one step of these.
#pragma once

#include "AnalysisFields.h"
#include "PassInputs.h"
#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

namespace fxtest {

struct ReferenceSettings {
    GLuint input = 0;
    float maxU = 1.0f, maxV = 1.0f;
    float maskMode = 0.0f, lumaKey = 0.12f, amin = 1.0f;
    bool motion = true;
    float sens = 0.5f, decay = 0.9f;
    float dt = 1.0f / 60.0f, inertia = 1.0f;
    float maskWarm = 1.0f, motionWarm = 1.0f, physWarm = 1.0f;
    // The mask field the physics reads; 0: the reference's own.
    GLuint physicsMask = 0;
};

class ReferenceAnalysis {
public:
    bool Create(GLuint fieldHeight);
    void Release();
    // Copies the engine's current fields as the previous state.
    void TakeState(const FieldsView& view);
    // One frame from that state into the out* targets.
    void Step(const ReferenceSettings& settings);
    // Copies the out* targets over the engine's current fields.
    void WriteInto(const FieldsView& view) const;
    // Copies the state (as TakeState took it) back over the engine's fields.
    void RestoreInto(const FieldsView& view) const;

    ffglex::RenderTarget outMask, outMotion, outPhys, outAux;

private:
    GLuint fieldHeight = 0;
    ffglex::ShaderProgram mask, blur, smooth, motion, phys;
    ffglex::ScreenQuad quad;
    ffglex::RenderTarget raw, scratch, prevMask, prevMotion, prevPhys, prevAux;
};

// Stabilisation and reveal the straightforward way: filtered reads at the
// texel centres of targets of the input's size.
class ReferenceStabiliser {
public:
    bool Create(GLuint width, GLuint height);
    void Release();
    // Copies the stabiliser's current copy and reveal field as the previous state.
    void TakeState(GLuint stabilised, GLuint reveal);
    // One frame of both passes into outStab and outReveal.
    void Step(GLuint input, float amin, float warm, float thr, float decay);

    ffglex::RenderTarget outStab, outReveal;

private:
    ffglex::ShaderProgram stab, hist;
    ffglex::ScreenQuad quad;
    ffglex::RenderTarget prevStab, prevReveal;
};

}  // namespace fxtest
