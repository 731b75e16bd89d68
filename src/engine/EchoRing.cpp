/*
 * Keeps up to kMaxSlots downscaled copies of the input in render targets, plus one mask target
 * whose four channels hold the masks of slots 0 to 3. Capture sizes the ring with CappedSize, then
 * either refills every slot with the current frame or, once `delay` seconds have passed,
 * overwrites the slot at `next`, the oldest. SlotFor turns an echo index, 0 for the newest, into a
 * slot, and TextureFor and SetUniforms both use it so textures, masks and ages agree.
 */
#include "EchoRing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "PassInputs.h"
#include "PassShaders.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"

namespace {
// Seconds; a longer gap between captures refills the whole ring rather than showing echoes that
// old.
constexpr double kRefillGap = 1.5;
}  // namespace

void CappedSize(GLint viewportWidth, GLint viewportHeight, float scale, GLint maxTextureSize, GLuint& width,
                GLuint& height) {
    constexpr float kMaxPixels = 2073600.0f;  // 1920 x 1080
    float w = std::max(8.0f, std::round(static_cast<float>(viewportWidth) * scale));
    float h = std::max(8.0f, std::round(static_cast<float>(viewportHeight) * scale));
    if (!std::isfinite(w)) w = 8.0f;  // NaN or infinite scale
    if (!std::isfinite(h)) h = 8.0f;
    // For example 3840 x 2160 at scale 1 is 4 times the budget, so both sides halve to 1920 x
    // 1080.
    ShrinkToPixels(w, h, kMaxPixels);
    // A very long, thin size fits the pixel count but not a texture side.
    if (maxTextureSize > 0) {
        // Each side is clamped on its own, so the aspect ratio can change here.
        w = std::min(w, static_cast<float>(maxTextureSize));
        h = std::min(h, static_cast<float>(maxTextureSize));
    }
    width = static_cast<GLuint>(w);
    height = static_cast<GLuint>(h);
}

bool EchoRing::BuildProgram() {
    return copyProgram.Compile(kPassVS, kEchoCopyFS) && maskProgram.Compile(kPassVS, kEchoMaskFS);
}

int EchoRing::SlotFor(int i, int nextSlot, int frames) {
    const int n = std::clamp(frames, 1, kMaxSlots);
    // % keeps the sign of a negative operand, hence the correction: with next 0 and 4 slots, echo
    // 0 gives -1 and so slot 3, the last one written.
    const int slot = (nextSlot - 1 - std::min(i, n - 1)) % n;
    return slot < 0 ? slot + n : slot;
}

bool EchoRing::EnsureSlots(int frames, GLuint w, GLuint h) {
    // Returns whether the slots' contents are no longer valid; only slot 0 is checked for being
    // allocated, and a failed allocation leaves width and height at 0.
    if (w == width && h == height && slots[0].GetFramebufferId() != 0) return false;
    for (ffglex::RenderTarget& slot : slots) slot.Release();
    maskTarget.Release();
    width = height = 0;
    for (int s = 0; s < frames; ++s)
        if (!slots[s].Initialise(w, h, GL_RGBA8)) return true;
    if (!maskTarget.Initialise(w, h, GL_RGBA8)) return true;
    width = w;
    height = h;
    return true;
}

void EchoRing::Draw(const CapabilityFrame& frame, int slot) {
    ffglex::RenderTarget& target = slots[slot];
    ffglex::ScopedFramebufferBinding framebuffer(target.GetFramebufferId());
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    ffglex::ScopedProgramBinding use(copyProgram.GetProgramId());
    const ffglex::PassInput input[] = {{"inputTexture", 0, frame.input}};
    ffglex::BindPassInputs(copyProgram, std::begin(input), std::end(input));
    copyProgram.SetVec2("maxUV", frame.maxU, frame.maxV);
    frame.quad->Draw();
    ffglex::UnbindPassInputs(std::begin(input), std::end(input));
    captureTimes[slot] = frame.now;
}

// slot picks the one mask channel written: slot 2 writes only blue, and the -1 of a refill writes
// all four.
void EchoRing::DrawMask(const CapabilityFrame& frame, int slot) {
    ffglex::ScopedFramebufferBinding framebuffer(maskTarget.GetFramebufferId());
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // The other slots' masks stay as they are.
    if (slot >= 0) glColorMask(slot == 0, slot == 1, slot == 2, slot == 3);
    ffglex::ScopedProgramBinding use(maskProgram.GetProgramId());
    const ffglex::PassInput input[] = {{"inputTexture", 0, frame.input}};
    ffglex::BindPassInputs(maskProgram, std::begin(input), std::end(input));
    maskProgram.SetVec2("maxUV", frame.maxU, frame.maxV);
    maskProgram.SetInt("maskMode", frame.maskMode);
    maskProgram.SetFloat("lumaKey", frame.lumaKey);
    frame.quad->Draw();
    ffglex::UnbindPassInputs(std::begin(input), std::end(input));
    if (slot >= 0) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void EchoRing::Capture(const CapabilityFrame& frame, int frames, float scale, float delay) {
    const int n = std::min(frames, kMaxSlots);
    if (n <= 0) return;
    GLuint w = 0, h = 0;
    CappedSize(frame.viewportWidth, frame.viewportHeight, scale, frame.maxTextureSize, w, h);
    bool refill = EnsureSlots(n, w, h);
    const double gap = lastCapture < 0.0 ? 1e9 : frame.now - lastCapture;
    refill = refill || lastCapture < 0.0 || gap < 0.0 || gap > kRefillGap;
    // For example with delay 0.25 s and the last capture at 10.0, a frame at 10.2 captures nothing
    // and one at 10.3 overwrites the next slot.
    if (!Exists() || !(refill || gap >= static_cast<double>(delay))) return;
    if (refill) {
        // Every slot gets the same frame, so each echo starts as a copy of the present.
        for (int s = 0; s < n; ++s) Draw(frame, s);
        DrawMask(frame, -1);
        next = 0;
    } else {
        // next is taken modulo n because the frame count may have dropped since it was advanced.
        Draw(frame, next % n);
        DrawMask(frame, next % n);
        next = (next + 1) % n;
    }
    lastCapture = frame.now;
}

GLuint EchoRing::TextureFor(int i, int frames) const {
    if (frames <= 0 || !Exists()) return 0;
    return slots[SlotFor(i, next, std::min(frames, kMaxSlots))].GetTextureId();
}

void EchoRing::SetUniforms(ffglex::ShaderProgram& program, int frames, double now) const {
    // Set every frame, so that no form of the main program keeps the values
    // of a ring that is gone: without a ring there are no echoes.
    static const char* const kPick[kMaxSlots] = {"fxEchoMaskPick[0]", "fxEchoMaskPick[1]", "fxEchoMaskPick[2]",
                                                 "fxEchoMaskPick[3]"};
    // Without a ring every pick row and age is zero and echoCount is 0.
    const int n = Exists() ? std::min(frames, kMaxSlots) : 0;
    float ages[kMaxSlots] = {};
    for (int i = 0; i < kMaxSlots; ++i) {
        // echoMaskAt(i) reads the channel of slot(i): its row of the pick is that axis.
        const int slot = n > 0 ? SlotFor(i, next, n) : -1;
        // A capture time ahead of now, after the clock went back, gives age 0.
        if (slot >= 0) ages[i] = static_cast<float>(std::max(0.0, now - captureTimes[slot]));
        program.SetVec4(kPick[i], slot == 0 ? 1.0f : 0.0f, slot == 1 ? 1.0f : 0.0f, slot == 2 ? 1.0f : 0.0f,
                        slot == 3 ? 1.0f : 0.0f);
    }
    program.SetVec4("echoAge", ages[0], ages[1], ages[2], ages[3]);
    program.SetInt("echoCount", n);
}

void EchoRing::Release() {
    copyProgram.Release();
    maskProgram.Release();
    for (ffglex::RenderTarget& slot : slots) slot.Release();
    maskTarget.Release();
    width = height = 0;
    next = 0;
    // -1 means no capture yet, so the next Capture refills the ring.
    lastCapture = -1.0;
}
