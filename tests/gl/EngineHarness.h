// Drives an engine effect in-process as a host would, on the test context:
// an input texture (padded like a host's), an output target, host times,
// and read-back of the engine's fields.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FXBase.h"
#include "FXEngine.h"
#include "GLTestSupport.h"
#include "RenderTarget.h"
#include "ScopedBindings.h"

namespace fxtest {

// An effect whose own look is the input, so tests see the engine alone.
// An effect parameter set by name before a run.
struct Setting {
    const char* name;
    float value;
};

class PlainEffect : public FXBase {
public:
    explicit PlainEffect(int defaultScope = 0) {
        SetupEngine("void main() { fragColor = texture( inputTexture, i_uv ); }\n", true, 0, defaultScope);
    }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
};

class EngineHarness {
public:
    // The stored viewport (field height) and the output are width x height;
    // the input texture is padded by `padding` texels on the right and top.
    // Float hosts hand over RGBA16F/32F inputs and may render into float targets.
    EngineHarness(FXBase& engine, GLuint width, GLuint height, GLuint padding = 0, GLenum inputFormat = GL_RGBA8,
                  GLenum outputFormat = GL_RGBA8)
        : effect(engine), w(width), h(height), hw(width + padding), hh(height + padding) {
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        // Padding beyond the picture is loud green, as hosts may leave anything there.
        std::vector<float> green(size_t(hw) * hh * 4, 0.0f);
        for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 1.0f, green[i + 3] = 1.0f;
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(inputFormat), GLsizei(hw), GLsizei(hh), 0, GL_RGBA, GL_FLOAT,
                     green.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        output.Initialise(w, h, outputFormat);
        const FFGLViewportStruct viewport{0, 0, w, h};
        initialised = effect.InitGL(&viewport) == FF_SUCCESS;
    }
    ~EngineHarness() {
        if (initialised) effect.DeInitGL();
        output.Release();
        glDeleteTextures(1, &input);
    }
    bool Ready() const { return initialised; }

    // Premultiplied RGBA, w x h, rows bottom-up (GL order).
    void Upload(const std::vector<uint8_t>& rgba) {
        glBindTexture(GL_TEXTURE_2D, input);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Premultiplied RGBA floats, w x h, rows bottom-up; NaN and infinity pass as they are.
    void UploadFloat(const std::vector<float>& rgba) {
        glBindTexture(GL_TEXTURE_2D, input);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_FLOAT, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    std::vector<uint8_t> Flat(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
        std::vector<uint8_t> p(size_t(w) * h * 4);
        for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
        return p;
    }
    static void Put(std::vector<uint8_t>& p, GLuint width, GLuint x, GLuint y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* px = &p[(size_t(y) * width + x) * 4];
        px[0] = r, px[1] = g, px[2] = b, px[3] = a;
    }

    // One frame at host time `seconds` into the output target, with the
    // viewport over the whole output unless a smaller one is given.
    FFUInt32 Frame(double seconds, GLsizei viewportWidth = 0, GLsizei viewportHeight = 0) {
        effect.SetTime(seconds);
        FFGLTextureStruct texture{w, h, hw, hh, input};
        FFGLTextureStruct* textures[1] = {&texture};
        ProcessOpenGLStruct process{1, textures, output.GetFramebufferId()};
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        glViewport(0, 0, viewportWidth > 0 ? viewportWidth : GLsizei(w), viewportHeight > 0 ? viewportHeight : GLsizei(h));
        return effect.ProcessOpenGL(&process);
    }
    // Frames at 60 per second from `start`; answers the time after the last.
    double Frames(int count, double start) {
        for (int i = 0; i < count; ++i) EXPECT_EQ(Frame(start + i / 60.0), FF_SUCCESS);
        return start + count / 60.0;
    }

    // The whole output in one colour, as a host's framebuffer may hold anything.
    void FillOutput(float r, float g, float b, float a) {
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        const GLfloat colour[4] = {r, g, b, a};
        glClearBufferfv(GL_COLOR, 0, colour);
    }

    static std::vector<float> ReadTexture(GLuint texture, GLuint width, GLuint height) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        ffglex::ScopedFramebufferBinding binding(fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<float> pixels = ReadFloatPixels(0, 0, GLsizei(width), GLsizei(height));
        binding.EndScope();
        glDeleteFramebuffers(1, &fbo);
        return pixels;
    }
    // RGBA of one texel of a field (480 wide) or of the input-sized targets.
    static std::array<float, 4> At(const std::vector<float>& pixels, GLuint width, GLuint x, GLuint y) {
        const float* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<float> Field(GLuint texture) const { return ReadTexture(texture, 480, FieldRows()); }
    GLuint FieldRows() const { return FXEngine::FieldHeight(w, h); }
    GLuint InputTexture() const { return input; }
    std::vector<uint8_t> Output() const {
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        return ReadBytePixels(0, 0, GLsizei(w), GLsizei(h));
    }
    std::vector<float> OutputFloat() const {
        ffglex::ScopedFramebufferBinding binding(output.GetFramebufferId());
        return ReadFloatPixels(0, 0, GLsizei(w), GLsizei(h));
    }

    FXBase& effect;
    const GLuint w, h, hw, hh;

private:
    GLuint input = 0;
    ffglex::RenderTarget output;
    bool initialised = false;
};

}  // namespace fxtest
