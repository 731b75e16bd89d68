// Runs the debris layer on its own, on the test context: analysis fields
// and the effect output are textures the test fills, piece state can be
// written directly, and every step is read back.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "DebrisLayer.h"
#include "DebrisMaterials.h"
#include "EngineHarness.h"
#include "GLTestSupport.h"
#include "RenderTarget.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"

namespace fxtest {

using Texel = std::array<float, 4>;

// One piece written into the four state stages.
struct Piece {
    float x = 0.5f, y = 0.5f, vx = 0.0f, vy = 0.0f;
    float life = 1.0f, gravity = 0.0f, angle = 0.0f, spin = 0.0f;
    float size = 0.03f, phase = 0.0f, spawned = 0.0f, lifeScale = 1.0f;
    float depth = 0.0f, depthVel = 0.0f, tilt = 0.0f, tiltSpeed = 0.0f;
};

// The same hash as the simulation, for choices the tests predict, from the
// products a x 123.34 and b x 456.21.
inline float HashOfProducts(float px, float py) {
    px -= std::floor(px);
    py -= std::floor(py);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    const float v = px * py;
    return v - std::floor(v);
}
inline float Hash(float a, float b) { return HashOfProducts(a * 123.34f, b * 456.21f); }
inline float Seed(uint32_t debrisFrame) { return static_cast<float>(debrisFrame % 9973u) * 0.61803f + 1.0f; }

class DebrisRig {
public:
    static constexpr GLuint kFieldW = 64, kFieldH = 36;

    // Render size and output size w x h.
    DebrisRig(GLuint width = 160, GLuint height = 90) : w(width), h(height) {
        quad.Initialise();
        for (ffglex::RenderTarget* t : {&mask, &motion, &phys}) t->Initialise(kFieldW, kFieldH, GL_RGBA32F);
        output.Initialise(w, h, GL_RGBA8);
        ready = layer.Prepare(w, h, 0);
        // Inside the body, on its edge, moving fast, opaque effect output.
        SetFields([](float, float) { return Texel{1.0f, 0.5f, 0.5f, 0.0f}; },
                  [](float, float) { return Texel{1.0f, 0.0f, 0.0f, 0.0f}; },
                  [](float, float) { return Texel{0.6f, 0.0f, 0.0f, 0.0f}; });
        SetEffect([](float, float) { return Texel{0.2f, 0.4f, 0.6f, 1.0f}; });
        in.maskField = mask.GetTextureId();
        in.motionField = motion.GetTextureId();
        in.physField = phys.GetTextureId();
        in.motionEnabled = true;
        in.amount = 1.0f;
    }
    ~DebrisRig() {
        layer.Release();
        for (ffglex::RenderTarget* t : {&mask, &motion, &phys, &output}) t->Release();
        quad.Release();
    }
    bool Ready() const { return ready; }

    using Fill = std::function<Texel(float u, float v)>;
    static void FillTexture(GLuint texture, GLuint tw, GLuint th, GLenum type, const Fill& fill) {
        std::vector<float> f(size_t(tw) * th * 4);
        for (GLuint y = 0; y < th; ++y)
            for (GLuint x = 0; x < tw; ++x) {
                const Texel t = fill((float(x) + 0.5f) / float(tw), (float(y) + 0.5f) / float(th));
                for (int c = 0; c < 4; ++c) f[(size_t(y) * tw + x) * 4 + size_t(c)] = t[size_t(c)];
            }
        glBindTexture(GL_TEXTURE_2D, texture);
        if (type == GL_FLOAT) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(tw), GLsizei(th), GL_RGBA, GL_FLOAT, f.data());
        } else {
            std::vector<uint8_t> b(f.size());
            for (size_t i = 0; i < f.size(); ++i) b[i] = uint8_t(std::lround(std::fmin(std::fmax(f[i], 0.0f), 1.0f) * 255.0f));
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(tw), GLsizei(th), GL_RGBA, GL_UNSIGNED_BYTE, b.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void SetFields(const Fill& maskFill, const Fill& motionFill, const Fill& physFill) {
        FillTexture(mask.GetTextureId(), kFieldW, kFieldH, GL_FLOAT, maskFill);
        FillTexture(motion.GetTextureId(), kFieldW, kFieldH, GL_FLOAT, motionFill);
        FillTexture(phys.GetTextureId(), kFieldW, kFieldH, GL_FLOAT, physFill);
    }
    // The effect output (premultiplied) the layer draws over.
    void SetEffect(const Fill& fill) { FillTexture(layer.EffectTarget()->target.GetTextureId(), w, h, GL_UNSIGNED_BYTE, fill); }

    // The pictures the pieces carry (current half of the atlas).
    void SetAtlas(const Fill& fill) {
        FillTexture(layer.AtlasTexture(), DebrisLayer::kAtlasWidth, DebrisLayer::kAtlasHeight, GL_UNSIGNED_BYTE, fill);
    }

    // Every piece dead except those given, at indices 0.. or as placed.
    void Seed(const std::vector<std::pair<int, Piece>>& pieces) {
        std::array<std::vector<float>, 4> st;
        for (auto& s : st) s.assign(DebrisLayer::kPieces * 4, 0.0f);
        for (const auto& [i, p] : pieces) {
            const float v[16] = {p.x, p.y, p.vx, p.vy, p.life, p.gravity, p.angle, p.spin,
                                 p.size, p.phase, p.spawned, p.lifeScale, p.depth, p.depthVel, p.tilt, p.tiltSpeed};
            for (int s = 0; s < 4; ++s)
                for (int c = 0; c < 4; ++c) st[size_t(s)][size_t(i) * 4 + size_t(c)] = v[s * 4 + c];
        }
        for (int s = 0; s < 4; ++s) {
            glBindTexture(GL_TEXTURE_2D, layer.StateTexture(s));
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(DebrisLayer::kPieces), 1, GL_RGBA, GL_FLOAT, st[size_t(s)].data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // One debris frame: simulation, atlas, composite into the output.
    void Step(float dt = 1.0f / 60.0f) {
        in.frameDt = dt;
        EXPECT_TRUE(layer.Prepare(w, h, in.materialRow));
        layer.Simulate(in, quad);
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        const GLint viewport[4] = {0, 0, GLint(w), GLint(h)};
        layer.Draw(in, viewport, quad);
    }
    // Draws the current state again without simulating (the same frame).
    std::vector<float> Composite(DebrisLayer::CompositeForm form) {
        const GLint viewport[4] = {0, 0, GLint(w), GLint(h)};
        return CompositeOver(form, output, viewport);
    }
    // The same into `host` over `viewport`, as a host with a framebuffer of
    // its own sees it: the whole of `host` is read back, cleared to
    // transparent black first.
    std::vector<float> CompositeOver(DebrisLayer::CompositeForm form, const ffglex::RenderTarget& host,
                                     const GLint viewport[4]) {
        layer.SetCompositeForm(form);
        EXPECT_TRUE(layer.Prepare(w, h, in.materialRow));
        ffglex::ScopedFramebufferBinding binding(host.GetFramebufferId());
        glViewport(0, 0, GLsizei(host.GetWidth()), GLsizei(host.GetHeight()));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        layer.Composite(in, viewport, quad);
        layer.SetCompositeForm(DebrisLayer::CompositeForm::Binned);
        return ReadFloatPixels(0, 0, GLsizei(host.GetWidth()), GLsizei(host.GetHeight()));
    }

    std::vector<Texel> State(int stage) const {
        std::vector<float> f = ReadTexture(layer.StateTexture(stage), DebrisLayer::kPieces, 1);
        std::vector<Texel> out(DebrisLayer::kPieces);
        for (size_t i = 0; i < out.size(); ++i) out[i] = {f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]};
        return out;
    }
    int LiveCount() const {
        int n = 0;
        for (const Texel& t : State(1)) n += t[0] > 0.0f;
        return n;
    }
    static std::vector<float> ReadTexture(GLuint texture, GLuint tw, GLuint th) {
        return EngineHarness::ReadTexture(texture, tw, th);
    }
    std::vector<float> Output() const {
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        return ReadFloatPixels(0, 0, GLsizei(w), GLsizei(h));
    }
    // RGBA of the output at texture coordinate (u, v).
    static Texel At(const std::vector<float>& pixels, GLuint width, GLuint height, float u, float v) {
        const size_t x = size_t(std::fmin(std::floor(u * float(width)), float(width - 1)));
        const size_t y = size_t(std::fmin(std::floor(v * float(height)), float(height - 1)));
        const float* p = &pixels[(y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Texel OutputAt(float u, float v) const { return At(Output(), w, h, u, v); }

    const GLuint w, h;
    ffglex::ScreenQuad quad;
    DebrisLayer layer;
    DebrisFrameInputs in;
    ffglex::RenderTarget mask, motion, phys, output;

private:
    bool ready = false;
};

}  // namespace fxtest
