// An off-screen framebuffer with one colour texture (linear filtering,
// clamp to edge) in GL_RGBA8, GL_RGBA16F or GL_RGBA32F.
#pragma once

#include <GL/glew.h>

#include "ContextTag.h"
#include "FFGLInterface.h"

namespace ffglex {

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Fails on a target that exists: release it first, for example at a size change.
    bool Initialise(GLuint width, GLuint height, GLenum internalFormat);
    // Deletes the names with their context current; elsewhere only forgets them.
    void Release();

    GLuint GetFramebufferId() const { return framebuffer; }
    GLuint GetTextureId() const { return colourTexture; }
    GLuint GetWidth() const { return width; }
    GLuint GetHeight() const { return height; }
    GLenum GetInternalFormat() const { return internalFormat; }
    // The target described like a host input texture.
    FFGLTextureStruct GetTextureInfo() const;

private:
    GLuint width = 0;
    GLuint height = 0;
    GLenum internalFormat = 0;
    GLuint framebuffer = 0;
    GLuint colourTexture = 0;
    ContextTag context;
};

// Releases `target`, makes it anew and clears it to transparent black with
// glClearBuffer (the host's clear colour stays as it is).
bool InitialiseCleared(RenderTarget& target, GLuint width, GLuint height, GLenum internalFormat);

}  // namespace ffglex
