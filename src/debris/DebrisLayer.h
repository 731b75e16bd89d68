// The debris layer: 96 pieces simulated on the GPU that break off the
// performer, their picture atlas and the composite over the effect output.
// Owns its programs, state targets and counters; the frame pipeline calls
// Prepare before the main pass and Simulate then Draw after it.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "ContextTag.h"
#include "DebrisCompositeShaders.h"
#include "PingPong.h"
#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"
#include "SharedTargetPool.h"

// What one debris frame reads from the engine.
struct DebrisFrameInputs {
    GLuint maskField = 0;    // r coverage, g fine soft mask, b wide soft mask
    GLuint motionField = 0;  // r motion history; unused when motionEnabled is false
    GLuint physField = 0;    // rg body velocity
    bool motionEnabled = false;
    float frameDt = 1.0f / 60.0f;
    int materialRow = 0;     // row of kDebrisMaterials
    float amount = 0.0f;     // "Debris"
    float inertia = 1.0f;    // "Inertia"
    float collide = 1.0f;    // "Collide"
    float ground = 1.0f;     // "Ground"
};

class DebrisLayer {
public:
    static constexpr GLuint kPieces = 96;
    static constexpr GLuint kAtlasWidth = 384, kAtlasHeight = 256;

    enum class CompositeForm { Binned, Direct };

    DebrisLayer() = default;
    DebrisLayer(const DebrisLayer&) = delete;
    DebrisLayer& operator=(const DebrisLayer&) = delete;

    // Starts building every program of the layer (all nine shape
    // composites and the straightforward one), so that no frame builds one.
    // A program that cannot be made latches the layer off (the
    // straightforward one only itself) until Release.
    void StartPrograms();
    // Programs (started here if StartPrograms was not called; the composite
    // for the shape of `materialRow` finished), the pooled effect target of
    // this size and the state targets; false when any is missing (the frame
    // then renders without debris).
    bool Prepare(GLuint width, GLuint height, int materialRow);
    // The effect's main pass draws here (debrisSize) while debris is active.
    GLuint EffectFramebuffer() const;
    GLuint Width() const { return debrisWidth; }
    GLuint Height() const { return debrisHeight; }

    // The four state passes of one frame; advances the debris clock.
    void Simulate(const DebrisFrameInputs& in, const ffglex::ScreenQuad& quad);
    // Atlas, flip of the current half, composite into the bound framebuffer
    // over `hostViewport`.
    void Draw(const DebrisFrameInputs& in, const GLint hostViewport[4], const ffglex::ScreenQuad& quad);
    // The composite alone, from the current half: every pixel of the bound
    // framebuffer within `hostViewport`.
    void Composite(const DebrisFrameInputs& in, const GLint hostViewport[4], const ffglex::ScreenQuad& quad);

    // Programs, the pool reference and every target; the clock and the
    // current half are kept. Safe on an empty layer and twice.
    void Release();

    // Read-only views for diagnostics and tests.
    int Index() const { return debrisIndex; }
    float ParticleTime() const { return particleTime; }
    uint32_t Frame() const { return debrisFrame; }
    bool Failed() const { return debrisFailed; }
    // Current half of state stage 0..3, and of the atlas.
    GLuint StateTexture(int stage) const;
    GLuint AtlasTexture() const { return atlasPair.member[debrisIndex].GetTextureId(); }
    const SharedTargetPool::Entry* EffectTarget() const { return debrisFxTarget; }
    // The target the effect draws into, for the main pass to give it a stencil (null while absent).
    ffglex::RenderTarget* EffectRenderTarget() { return debrisFxTarget ? &debrisFxTarget->target : nullptr; }
    float Aspect() const;

    // The straightforward composite, for comparison.
    void SetCompositeForm(CompositeForm form) { compositeForm = form; }

private:
    bool FinishPrograms(int shape);
    void ReleasePrograms();
    bool CreateTargets();
    void ReleaseTargets();
    bool EnsureBins(GLuint width, GLuint height);
    void RunBinning(const DebrisFrameInputs& in, GLuint width, GLuint height, const ffglex::ScreenQuad& quad);

    // The effect output under the pieces: filtered, and one texel per pixel
    // when it has the view's size.
    ffglex::ShaderProgram simProgram, baseProgram, sameSizeBaseProgram, atlasProgram, boundsProgram, binProgram,
        directProgram;
    ffglex::ShaderProgram compositePrograms[kDebrisShapeCount];  // binned, one per shape
    PingPongPair statePairs[4];  // s0Pair .. s3Pair, 96 x 1 RGBA32F
    PingPongPair atlasPair;      // 384 x 256 RGBA8
    ffglex::RenderTarget boundsTarget;  // 96 x 2: how far each piece and its shadow reach
    ffglex::RenderTarget binTarget;     // one texel per output tile: the pieces that reach it
    GLuint tileArray = 0;               // vertex array of the attribute-less tile quads
    ffglex::ContextTag tileArrayContext;  // the one context it exists in
    SharedTargetPool::Entry* debrisFxTarget = nullptr;

    int debrisIndex = 0;
    GLuint debrisWidth = 0, debrisHeight = 0;
    float particleTime = 0.0f;
    uint32_t debrisFrame = 0;
    bool programsStarted = false;
    bool debrisFailed = false;
    bool directFailed = false;
    CompositeForm compositeForm = CompositeForm::Binned;
};
