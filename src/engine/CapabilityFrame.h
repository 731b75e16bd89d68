// What the echo, pre and state passes take from the frame pipeline.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace ffglqs {
class Plugin;
}
namespace ffglex {
class ScreenQuad;
}

struct CapabilityFrame {
    const ffglqs::Plugin* plugin = nullptr;  // uploads parameter and built-in uniforms
    ffglex::ScreenQuad* quad = nullptr;
    double now = 0.0;                         // host time
    GLint viewportWidth = 0, viewportHeight = 0;
    GLuint renderWidth = 16, renderHeight = 16;
    GLuint input = 0;
    float maxU = 1.0f, maxV = 1.0f;
    GLuint maskField = 0;
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    GLuint motionField = 0;  // 0 without motion
    GLuint physField = 0;
    float beatClock = 0.0f;
    // How maskAt finds the performer this frame: 0 the input's alpha, 1 the
    // luma key at `lumaKey`, 2 the full frame ("Scope" "Full Frame").
    int maskMode = 0;
    float lumaKey = 0.12f;
    GLuint absent = 0;  // 1x1 transparent black for a sampler whose target is missing
    GLint maxTextureSize = 0;  // the context's GL_MAX_TEXTURE_SIZE; 0 when unknown
};

// Width and height of `viewport` x `scale`, each at least 8 and nearest in
// single precision (8 when not finite), then shrunk to at most the pixels of
// a 1920 x 1080 frame; a side still above `maxTextureSize` (when positive)
// is clamped to it, keeping the other.
void CappedSize(GLint viewportWidth, GLint viewportHeight, float scale, GLint maxTextureSize, GLuint& width,
                GLuint& height);

// Scales both sides down by the same factor until width x height fits
// `maxPixels`, truncating and keeping each at least 8.
template <typename Real>
void ShrinkToPixels(Real& width, Real& height, Real maxPixels) {
    const Real ratio = width * height / maxPixels;
    if (!(ratio > Real(1))) return;
    const Real shrink = Real(1) / std::sqrt(ratio);
    width = std::max(Real(8), std::trunc(width * shrink));
    height = std::max(Real(8), std::trunc(height * shrink));
}
