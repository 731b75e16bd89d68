// Up to four past frames of the input, captured at a fixed interval, that
// the main program reads newest first as echoTex0..echoTex3, each with the
// performer's mask as maskAt found it in that picture at the capture: slot
// s's mask is channel s of one texture, echoMask, which echoMaskAt reads.
#pragma once

#include "CapabilityFrame.h"
#include "RenderTarget.h"
#include "ShaderProgram.h"

class EchoRing {
public:
    static constexpr int kMaxSlots = 4;

    bool BuildProgram();
    // Sizes the ring and captures the input when due: every slot after a
    // pause over 1.5 s, backwards time or a re-creation, else the next slot
    // once `delay` seconds passed.
    void Capture(const CapabilityFrame& frame, int frames, float scale, float delay);
    // The texture echoTex<i> reads, newest first, the oldest repeating; 0
    // when the ring is absent.
    GLuint TextureFor(int i, int frames) const;
    // The slots' masks, one channel each; 0 when the ring is absent.
    GLuint MaskTexture() const { return Exists() ? maskTarget.GetTextureId() : 0; }
    // echoAge, echoCount and which mask channel echoMaskAt(i) reads; zeros
    // when the ring is absent.
    void SetUniforms(ffglex::ShaderProgram& program, int frames, double now) const;
    // Clean-up: targets and program go; the next slot and the last capture reset.
    void Release();

    bool Exists() const { return width > 0; }
    GLuint Width() const { return width; }
    GLuint Height() const { return height; }
    int NextSlot() const { return next; }
    GLuint SlotTexture(int slot) const { return slots[slot].GetTextureId(); }
    // Slot read by echoTex<i> for a ring of `frames` slots.
    static int SlotFor(int i, int next, int frames);

private:
    bool EnsureSlots(int frames, GLuint w, GLuint h);
    void Draw(const CapabilityFrame& frame, int slot);
    // The mask into the channel of `slot`, or into every channel (-1).
    void DrawMask(const CapabilityFrame& frame, int slot);

    ffglex::ShaderProgram copyProgram;
    ffglex::ShaderProgram maskProgram;
    ffglex::RenderTarget slots[kMaxSlots];
    ffglex::RenderTarget maskTarget;
    GLuint width = 0, height = 0;  // zero: the ring is absent
    int next = 0;
    double captureTimes[kMaxSlots] = {};
    double lastCapture = -1.0;
};
