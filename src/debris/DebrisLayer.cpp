/*
 * Runs the debris layer on the GPU: it builds the programs, keeps two halves of every state and
 * atlas texture, and `debrisIndex` selects which half is current. Simulate reads the current half
 * and writes the other, and Draw then writes the new atlas from that freshly written state before
 * it flips the index. Composite reads only the current half, so it must run after that flip. It
 * draws in one of three ways: binned (a bounds pass, a bin pass, the effect output, then instanced
 * tiles), direct (one full-view pass), or the effect output alone.
 */
#include "DebrisLayer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "DebrisCompositeShaders.h"
#include "DebrisMaterials.h"
#include "DebrisSimShader.h"
#include "PassInputs.h"
#include "PassShaders.h"
#include "ScopedBindings.h"

namespace {

// Program in use, inputs on their units, one draw; units unbound
// afterwards and unit 0 active.
template <typename SetUniforms, typename Draw>
void DrawWithInputs(ffglex::ShaderProgram& program, std::initializer_list<ffglex::PassInput> inputs,
                    SetUniforms&& setUniforms, Draw&& draw) {
    ffglex::ScopedProgramBinding use(program.GetProgramId());
    // Uniforms are set after the program is bound and the inputs are attached, so they land on
    // this program.
    ffglex::BindPassInputs(program, inputs.begin(), inputs.end());
    setUniforms(program);
    draw();
    ffglex::UnbindPassInputs(inputs.begin(), inputs.end());
}

// An offscreen pass: its target bound and the viewport over it.
template <typename SetUniforms>
void RunDebrisPass(ffglex::ShaderProgram& program, GLuint framebuffer, GLsizei width, GLsizei height,
                   std::initializer_list<ffglex::PassInput> inputs, const ffglex::ScreenQuad& quad, SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding binding(framebuffer);
    // The viewport is left at the target's size; Composite sets the host viewport again after
    // every offscreen pass has run.
    glViewport(0, 0, width, height);
    DrawWithInputs(program, inputs, std::forward<SetUniforms>(setUniforms), [&] { quad.Draw(); });
}

// Every field of the preset goes to the uniform of the same name, with mShape as the only integer;
// a caller that wants a different value, as Simulate does with mCollide, must set it afterwards.
void SetMaterial(ffglex::ShaderProgram& p, const DebrisMaterial& m) {
    p.SetFloat("mG", m.mG);
    p.SetFloat("mTau", m.mTau);
    p.SetFloat("mInherit", m.mInherit);
    p.SetFloat("mPop", m.mPop);
    p.SetFloat("mSpin", m.mSpin);
    p.SetFloat("mFlutA", m.mFlutA);
    p.SetFloat("mFlutW", m.mFlutW);
    p.SetFloat("mStretch", m.mStretch);
    p.SetFloat("mExpand", m.mExpand);
    p.SetFloat("mTwinkle", m.mTwinkle);
    p.SetFloat("mAdditive", m.mAdditive);
    p.SetFloat("mLife", m.mLife);
    p.SetFloat("mSizeMin", m.mSizeMin);
    p.SetFloat("mSizeMax", m.mSizeMax);
    p.SetFloat("mSpawn", m.mSpawn);
    p.SetFloat("mDrip", m.mDrip);
    p.SetFloat("mQuant", m.mQuant);
    p.SetFloat("mTurb", m.mTurb);
    p.SetInt("mShape", m.mShape);
    p.SetFloat("mSizeBy", m.mSizeBy);
    p.SetFloat("mRest", m.mRest);
    p.SetFloat("mFric", m.mFric);
    p.SetFloat("mCollide", m.mCollide);
}

// The row index is clamped to the table, so -3 reads row 0 and 12 reads the last row instead of
// reading outside kDebrisMaterials.
const DebrisMaterial& Row(int materialRow) { return kDebrisMaterials[std::clamp(materialRow, 0, kDebrisMaterialCount - 1)]; }
const DebrisMaterial& Row(const DebrisFrameInputs& in) { return Row(in.materialRow); }
// The shape code is clamped as well, so it can always index compositePrograms, which has
// kDebrisShapeCount entries.
int ShapeOf(int materialRow) { return std::clamp(Row(materialRow).mShape, 0, kDebrisShapeCount - 1); }

}  // namespace

GLuint DebrisLayer::EffectFramebuffer() const {
    // Gives 0 while no pooled target is held, which is the case before a successful Prepare and
    // after Release.
    return debrisFxTarget != nullptr ? debrisFxTarget->target.GetFramebufferId() : 0;
}

GLuint DebrisLayer::StateTexture(int stage) const {
    // A stage outside 0..3 gives 0 instead of indexing outside statePairs.
    return stage >= 0 && stage < 4 ? statePairs[stage].member[debrisIndex].GetTextureId() : 0;
}

float DebrisLayer::Aspect() const {
    // A fixed ratio stands in before any size is recorded, which avoids a division by zero height.
    return debrisHeight > 0 ? static_cast<float>(debrisWidth) / static_cast<float>(debrisHeight) : 1.7778f;
}

void DebrisLayer::StartPrograms() {
    // Only the first call after construction or Release does any work, so a failed start is not
    // retried until Release clears both flags.
    if (programsStarted) return;
    programsStarted = true;
    // In this order; the first failure releases all and latches until clean-up.
    bool started = simProgram.Start(kPassVS, kDebrisSimFS) && baseProgram.Start(kPassVS, DebrisBaseFS(false)) &&
                   sameSizeBaseProgram.Start(kPassVS, DebrisBaseFS(true)) &&
                   boundsProgram.Start(kPassVS, kDebrisBoundsFS) && binProgram.Start(kPassVS, kDebrisBinFS) &&
                   atlasProgram.Start(kPassVS, kDebrisAtlasFS);
    // The loop stops at the first shape whose composite fails to start.
    for (int shape = 0; started && shape < kDebrisShapeCount; ++shape)
        started = compositePrograms[shape].Start(kDebrisTileVS, DebrisBinnedCompositeFS(shape));
    if (!started) {
        // Programs that had already started are released too, so a failure leaves none half-built.
        ReleasePrograms();
        debrisFailed = true;
        return;
    }
    // Only for a composite without its tile masks.
    directFailed = !directProgram.Start(kPassVS, kDebrisCompositeFS);
}

bool DebrisLayer::FinishPrograms(int shape) {
    // The chain stops at the first false. Only the composite for the requested shape and the
    // programs every frame needs are finished here; directProgram is finished later, and only when
    // Composite needs it.
    if (simProgram.Finish() && baseProgram.Finish() && sameSizeBaseProgram.Finish() &&
        compositePrograms[shape].Finish() && boundsProgram.Finish() && binProgram.Finish() && atlasProgram.Finish())
        return true;
    ReleasePrograms();
    debrisFailed = true;
    return false;
}

void DebrisLayer::ReleasePrograms() {
    for (ffglex::ShaderProgram* p :
         {&simProgram, &baseProgram, &sameSizeBaseProgram, &atlasProgram, &boundsProgram, &binProgram,
          &directProgram})
        p->Release();
    // The nine shape composites are released along with the other seven programs, directProgram
    // included.
    for (ffglex::ShaderProgram& p : compositePrograms) p.Release();
}

bool DebrisLayer::CreateTargets() {
    for (int half = 0; half < 2; ++half) {
        for (PingPongPair& pair : statePairs)
            if (!pair.member[half].Initialise(kPieces, 1, GL_RGBA32F)) return false;
        if (!atlasPair.member[half].Initialise(kAtlasWidth, kAtlasHeight, GL_RGBA8)) return false;
    }
    // Fresh state: every piece dead. glClearBuffer leaves the host's clear colour alone.
    GLint viewport[4];
    // Clearing resizes the viewport, so the host's viewport is saved here and restored after the
    // loop.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int half = 0; half < 2; ++half) {
        for (ffglex::RenderTarget* t : {&statePairs[0].member[half], &statePairs[1].member[half],
                                        &statePairs[2].member[half], &statePairs[3].member[half],
                                        &atlasPair.member[half]}) {
            ffglex::ScopedFramebufferBinding binding(t->GetFramebufferId());
            glViewport(0, 0, static_cast<GLsizei>(t->GetWidth()), static_cast<GLsizei>(t->GetHeight()));
            // Zero in every channel sets life (S1.x in the simulation) to 0, so every piece starts
            // dead and may spawn.
            glClearBufferfv(GL_COLOR, 0, transparent);
        }
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void DebrisLayer::ReleaseTargets() {
    // The pooled effect target is not touched here; only Release returns it to the pool.
    for (PingPongPair& pair : statePairs) pair.Release();
    atlasPair.Release();
    boundsTarget.Release();
    binTarget.Release();
    // A vertex array lives in one context: in another it is only forgotten.
    if (tileArray != 0 && tileArrayContext.IsCurrent()) glDeleteVertexArrays(1, &tileArray);
    // Zeroed in both cases, so the next EnsureBins creates a fresh array in whichever context is
    // then current.
    tileArray = 0;
    tileArrayContext.Clear();
}

bool DebrisLayer::Prepare(GLuint width, GLuint height, int materialRow) {
    // A zero-sized view is rejected before any GL work.
    if (width == 0 || height == 0) return false;
    StartPrograms();
    if (debrisFailed || !FinishPrograms(ShapeOf(materialRow))) return false;
    // The pool is asked on every call, with this frame's size.
    if (!SharedTargetPool::Instance().Acquire(debrisFxTarget, width, height)) return false;
    // The first member's framebuffer stands in for the whole set, which is valid because a partial
    // set is never kept.
    const bool exists = statePairs[0].member[0].GetFramebufferId() != 0;
    // With the same size nothing else is needed, and the running state continues.
    if (exists && width == debrisWidth && height == debrisHeight) return true;
    if (!exists) {
        // A partial set is released whole; the next frame starts again.
        ReleaseTargets();
        if (!CreateTargets()) {
            ReleaseTargets();
            return false;
        }
    }
    // A new render size keeps the running pieces; only the aspect changes.
    debrisWidth = width;
    debrisHeight = height;
    return true;
}

void DebrisLayer::Simulate(const DebrisFrameInputs& in, const ffglex::ScreenQuad& quad) {
    // The clock wraps at 4096 s, so the ptime value passed to the composite stays bounded.
    particleTime = std::fmod(particleTime + in.frameDt, 4096.0f);
    ++debrisFrame;
    // The seed cycles every 9973 frames and is never below 1: frame 1 gives 1.61803, and frame
    // 9973 gives 1.0 again.
    const float seed = static_cast<float>(debrisFrame % 9973u) * 0.61803f + 1.0f;
    const DebrisMaterial& m = Row(in);
    // Simulate does not flip `debrisIndex`; Draw does, after it has built the atlas from `next`.
    const int cur = debrisIndex, next = debrisIndex ^ 1;
    // This needs a successful Prepare in the same frame, because debrisFxTarget is dereferenced
    // here.
    const GLuint fx = debrisFxTarget->target.GetTextureId();
    // With motion off, the mask is bound in motion's slot so the sampler still has a texture; the
    // shader ignores it when useMotion is 0.
    const GLuint motion = in.motionEnabled ? in.motionField : in.maskField;
    // The four stage passes share program, inputs and uniforms; only the
    // target and `stage` change between them.
    DrawWithInputs(
        simProgram,
        {{"fxTex", 0, fx},
         {"s0Tex", 1, statePairs[0].member[cur].GetTextureId()},
         {"s1Tex", 2, statePairs[1].member[cur].GetTextureId()},
         {"s2Tex", 3, statePairs[2].member[cur].GetTextureId()},
         {"physTex", 4, in.physField},
         {"fieldTex", 5, in.maskField},
         {"motionTex", 6, motion},
         {"s3Tex", 7, statePairs[3].member[cur].GetTextureId()}},
        [&](ffglex::ShaderProgram& p) {
            p.SetFloat("useMotion", in.motionEnabled ? 1.0f : 0.0f);
            p.SetFloat("dt", in.frameDt);
            p.SetFloat("amount", in.amount);
            p.SetFloat("inertia", in.inertia);
            p.SetFloat("seed", seed);
            p.SetFloat("aspect", Aspect());
            SetMaterial(p, m);
            // This overrides the value SetMaterial just set, scaling the preset's collision by the
            // Collide control, so it must come after SetMaterial.
            p.SetFloat("mCollide", m.mCollide * in.collide);
            p.SetFloat("mFloor", in.ground);
        },
        [&] {
            // Every pass reads only the `cur` half with the same seed, so the hashed spawn choices
            // agree across the four stage textures.
            for (int stage = 0; stage < 4; ++stage) {
                ffglex::ScopedFramebufferBinding binding(statePairs[stage].member[next].GetFramebufferId());
                glViewport(0, 0, kPieces, 1);
                simProgram.SetFloat("stage", static_cast<float>(stage));
                quad.Draw();
            }
        });
}

bool DebrisLayer::EnsureBins(GLuint width, GLuint height) {
    // Tile counts round up: a 1920x1080 view gives (1920+15)/16 = 120 by (1080+15)/16 = 68 tiles.
    const GLuint tilesX = (width + kDebrisTilePixels - 1) / kDebrisTilePixels;
    const GLuint tilesY = (height + kDebrisTilePixels - 1) / kDebrisTilePixels;
    // An array made in another context cannot be used or deleted here, so only the handle is
    // dropped.
    if (tileArray != 0 && !tileArrayContext.IsCurrent()) tileArray = 0;  // not ours to use
    if (tileArray == 0) {
        glGenVertexArrays(1, &tileArray);  // the tile quads have no attributes
        tileArrayContext.Capture();
    }
    // This catches a failed glGenVertexArrays; Composite then falls back to an unbinned form.
    if (tileArray == 0) return false;
    // The bounds target has a fixed 96 x 2 size, so it is created once and kept.
    if (boundsTarget.GetFramebufferId() == 0 && !boundsTarget.Initialise(kPieces, 2, GL_RGBA32F)) {
        boundsTarget.Release();
        return false;
    }
    // The bin grid is rebuilt only when the tile counts change.
    if (binTarget.GetFramebufferId() != 0 && binTarget.GetWidth() == tilesX && binTarget.GetHeight() == tilesY)
        return true;
    binTarget.Release();
    if (binTarget.Initialise(tilesX, tilesY, GL_RGBA32F)) return true;
    // After a failed allocation the target is released, so the next frame tries again.
    binTarget.Release();
    return false;
}

void DebrisLayer::RunBinning(const DebrisFrameInputs& in, GLuint width, GLuint height,
                             const ffglex::ScreenQuad& quad) {
    const DebrisMaterial& m = Row(in);
    const int cur = debrisIndex;
    // The bounds pass runs first because the bin pass reads its output; both use the state that
    // Draw has just made current.
    RunDebrisPass(boundsProgram, boundsTarget.GetFramebufferId(), kPieces, 2,
                  {{"s0Tex", 0, statePairs[0].member[cur].GetTextureId()},
                   {"s1Tex", 1, statePairs[1].member[cur].GetTextureId()},
                   {"s2Tex", 2, statePairs[2].member[cur].GetTextureId()},
                   {"s3Tex", 3, statePairs[3].member[cur].GetTextureId()}},
                  quad, [&](ffglex::ShaderProgram& p) {
                      p.SetFloat("aspect", Aspect());
                      p.SetFloat("lastDt", in.frameDt);
                      SetMaterial(p, m);
                  });
    // The bin pass draws one fragment per tile into a target the size of the tile grid.
    RunDebrisPass(binProgram, binTarget.GetFramebufferId(), static_cast<GLsizei>(binTarget.GetWidth()),
                  static_cast<GLsizei>(binTarget.GetHeight()), {{"boundsTex", 0, boundsTarget.GetTextureId()}}, quad,
                  [&](ffglex::ShaderProgram& p) {
                      p.SetFloat("aspect", Aspect());
                      p.SetVec2("resolution", static_cast<float>(width), static_cast<float>(height));
                  });
}

void DebrisLayer::Draw(const DebrisFrameInputs& in, const GLint hostViewport[4], const ffglex::ScreenQuad& quad) {
    const int cur = debrisIndex, next = debrisIndex ^ 1;
    const GLuint fx = debrisFxTarget->target.GetTextureId();
    // The atlas reads the previous atlas from `cur` and the new state from `next`, which Simulate
    // has just written, so it must follow Simulate.
    RunDebrisPass(atlasProgram, atlasPair.member[next].GetFramebufferId(), kAtlasWidth, kAtlasHeight,
                  {{"fxTex", 0, fx},
                   {"prevAtlas", 1, atlasPair.member[cur].GetTextureId()},
                   {"s0Tex", 2, statePairs[0].member[next].GetTextureId()},
                   {"s2Tex", 3, statePairs[2].member[next].GetTextureId()}},
                  quad, [&](ffglex::ShaderProgram& p) { p.SetFloat("aspect", Aspect()); });
    // After this flip, Composite and the accessors see the new state and atlas as current.
    debrisIndex = next;
    Composite(in, hostViewport, quad);
}

void DebrisLayer::Composite(const DebrisFrameInputs& in, const GLint hostViewport[4], const ffglex::ScreenQuad& quad) {
    const int cur = debrisIndex;
    const GLuint fx = debrisFxTarget->target.GetTextureId();
    // A non-positive viewport extent is treated as 1, so the tile grid is never empty.
    const GLuint width = hostViewport[2] > 0 ? static_cast<GLuint>(hostViewport[2]) : 1;
    const GLuint height = hostViewport[3] > 0 ? static_cast<GLuint>(hostViewport[3]) : 1;
    // Without the tile masks the straightforward form draws the same picture;
    // without that too, the effect output alone.
    const bool binned = compositeForm == CompositeForm::Binned && EnsureBins(width, height);
    if (binned) {
        RunBinning(in, width, height, quad);
    } else if (!directFailed && !directProgram.Finish()) {
        directFailed = true;
    }
    // This picks the shape's binned program, else the direct program if it is ready, else nothing,
    // which leaves only the effect output.
    ffglex::ShaderProgram* composite = binned ? &compositePrograms[ShapeOf(in.materialRow)]
                                              : directProgram.IsReady() ? &directProgram : nullptr;

    glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);
    const DebrisMaterial& m = Row(in);
    const auto uniforms = [&](ffglex::ShaderProgram& p) {
        p.SetFloat("aspect", Aspect());
        p.SetFloat("ptime", particleTime);
        p.SetFloat("lastDt", in.frameDt);
        p.SetVec2("resolution", static_cast<float>(width), static_cast<float>(height));
        SetMaterial(p, m);
    };
    const std::initializer_list<ffglex::PassInput> inputs = {{"fxTex", 0, fx},
                                                 {"atlasTex", 1, atlasPair.member[cur].GetTextureId()},
                                                 {"s0Tex", 2, statePairs[0].member[cur].GetTextureId()},
                                                 {"s1Tex", 3, statePairs[1].member[cur].GetTextureId()},
                                                 {"s2Tex", 4, statePairs[2].member[cur].GetTextureId()},
                                                 {"s3Tex", 5, statePairs[3].member[cur].GetTextureId()},
                                                 {"binTex", 6, binned ? binTarget.GetTextureId() : 0}};
    // The direct form draws the whole picture in one full-view pass.
    if (!binned && composite != nullptr) {
        DrawWithInputs(*composite, inputs, uniforms, [&] { quad.Draw(); });
        return;
    }
    // The effect output everywhere, then the tiles with pieces drawn over it.
    const bool sameSize = width == debrisWidth && height == debrisHeight;
    DrawWithInputs(
        sameSize ? sameSizeBaseProgram : baseProgram, {{"fxTex", 0, fx}},
        [&](ffglex::ShaderProgram& p) {
            if (sameSize)
                p.SetVec2("origin", static_cast<float>(hostViewport[0]), static_cast<float>(hostViewport[1]));
        },
        [&] { quad.Draw(); });
    // With no composite program at all, only the effect output is drawn.
    if (!binned) return;
    // Like the screen quad, the tile draw leaves no vertex array bound.
    DrawWithInputs(*composite, inputs, uniforms, [&] {
        glBindVertexArray(tileArray);
        // One instance per tile: a 120 x 68 grid gives 8160 instances.
        const GLsizei tiles = static_cast<GLsizei>(binTarget.GetWidth() * binTarget.GetHeight());
        // Each tile is a 4-vertex strip with no attributes, drawn from the bound empty vertex
        // array.
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, tiles);
        glBindVertexArray(0);
    });
}

void DebrisLayer::Release() {
    // Programs are released first, then the pool entry, then the targets. The flags are then
    // cleared so the next Prepare starts the programs again.
    ReleasePrograms();
    SharedTargetPool::Instance().Release(debrisFxTarget);
    ReleaseTargets();
    debrisWidth = debrisHeight = 0;
    programsStarted = false;
    debrisFailed = false;
    directFailed = false;
}
