// An off-screen framebuffer with one colour texture (linear filtering,
// clamp to edge) in GL_RGBA8, GL_RGBA16F or GL_RGBA32F, and on request a
// stencil attachment.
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
    // Gives the framebuffer an 8-bit stencil attachment of its size
    // (GL_STENCIL_INDEX8, else packed depth and stencil); true when it has
    // one. A framebuffer that is not complete with either keeps none, and
    // the target never tries again until it is made anew.
    bool AttachStencil();
    bool HasStencil() const { return stencil != 0; }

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
    GLuint stencil = 0;  // renderbuffer
    bool stencilFailed = false;
    ContextTag context;
};

// Releases `target`, makes it anew and clears it to transparent black with
// glClearBuffer (the host's clear colour stays as it is).
bool InitialiseCleared(RenderTarget& target, GLuint width, GLuint height, GLenum internalFormat);

}  // namespace ffglex
