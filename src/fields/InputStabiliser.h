// Input stabilisation and the per-pixel motion reveal, both at the input's
// size: one object owns their programs and input-sized targets, runs
// them first in the frame and answers which texture later passes read as
// the input.
#pragma once

#include "FFGLInterface.h"
#include "MultiOutputFramebuffer.h"
#include "PingPong.h"
#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

// The per-frame factor of a "Motion_Decay" value: the same fade per second
// at any frame rate.
double MotionDecayFactor(float motionDecay, float frameDt);

class InputStabiliser {
public:
    // At GL set-up: both forms of the stabilisation (false when either fails)
    // and, with `reveal`, the reveal's program started (its failure only
    // latches the reveal off until Release).
    bool BuildProgram(bool reveal);

    struct Settings {
        const FFGLTextureStruct* input = nullptr;
        bool smoothing = false;       // person scope with edge smoothing
        bool reveal = false;          // the reveal is requested this frame
        float edgeKeep = 0.0f;
        // Below full scale the copy is no larger than the rendered frame.
        bool fullScale = true;
        GLuint renderWidth = 16, renderHeight = 16;
        float revealSens = 0.6f;
        float revealDecay = 0.92f;    // per-frame factor
    };
    struct Result {
        GLuint input = 0;  // what later passes read: the stabilised copy, or the host's texture
        bool stabilised = false;
        bool revealed = false;
    };
    Result Run(const Settings& settings, const ffglex::ScreenQuad& quad);

    // The main program reads the reveal field at its texel centres when the
    // frame has the input's picture size and the field the input texture's:
    // nearest filtering then gives the values linear filtering gives, at a
    // fraction of the cost. `aligned` says whether this frame's reads are.
    void SetRevealReadsAligned(bool aligned);
    bool RevealMatches(const FFGLTextureStruct& input) const {
        return stabWidth == input.HardwareWidth && stabHeight == input.HardwareHeight;
    }

    // The newest reveal field while both members exist, else 0.
    GLuint RevealTexture() const { return revealPair.Exists() ? revealPair.Current().GetTextureId() : 0; }
    GLuint StabilisedTexture() const { return stabPair.Current().GetTextureId(); }
    // Both members (0 when absent).
    GLuint StabTexture(int member) const { return stabPair.member[member & 1].GetTextureId(); }
    GLuint RevealMember(int member) const { return revealPair.member[member & 1].GetTextureId(); }
    GLuint RevealCurrent() const { return revealPair.Current().GetTextureId(); }

    void Release();

private:
    bool EnsureTargets(const Settings& settings);
    bool PrepareReveal();
    void ReleaseReveal();
    void RunReveal(const Settings& settings, const ffglex::ScreenQuad& quad);
    static float RevealThreshold(float revealSens) { return 0.14f - 0.11f * revealSens; }

    ffglex::ShaderProgram stabProgram, scaledStabProgram, histProgram;
    bool histFailed = false;
    PingPongPair stabPair, revealPair;
    // Per texel, 1 where the copy changed since the previous frame; written
    // by the stabilisation draw through changeOutputs[member] (that member
    // of stabPair, then changeField).
    ffglex::RenderTarget changeField;
    ffglex::MultiOutputFramebuffer changeOutputs[2];
    GLuint stabWidth = 0, stabHeight = 0;
    bool stabActive = false;
    bool revealActive = false;
    bool revealNearest = false;  // the reveal pair filters nearest
    WarmUp stabWarm, revealWarm;
};
