/*
 * Initialise makes the texture, then the framebuffer, then the storage and attachment, saving and
 * restoring the caller's framebuffer bindings around the completeness check. Every failure goes
 * through Release, which zeroes all fields, so a failed target reads as absent. AttachStencil adds
 * a renderbuffer later, trying two formats in turn. InitialiseCleared chains Release, Initialise
 * and a clear for callers that need defined contents.
 */
#include "RenderTarget.h"

#include "ScopedBindings.h"

namespace ffglex {

bool RenderTarget::Initialise(GLuint newWidth, GLuint newHeight, GLenum format) {
    // A live target is never overwritten, so its names cannot be lost.
    if (framebuffer != 0) return false;
    width = newWidth;
    height = newHeight;
    internalFormat = format;
    // Captured before any name is made, so Release can delete partial names in this context.
    context.Capture();

    // Larger than GL allows would only leave an error behind.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // For example, with a maximum of 16384, a width of 20000 fails here before any name exists.
    if (width > static_cast<GLuint>(maxSize) || height > static_cast<GLuint>(maxSize)) {
        Release();
        return false;
    }

    // The texture first: a missing framebuffer name then exercises the
    // release of a partly made target.
    glGenTextures(1, &colourTexture);
    if (colourTexture == 0) {
        Release();
        return false;
    }
    glGenFramebuffers(1, &framebuffer);
    if (framebuffer == 0) {
        Release();
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    // Only GL_RGBA8 takes byte components; the float formats take GL_FLOAT. No data is passed, so
    // the contents start undefined.
    const GLenum componentType = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, componentType, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLint savedDraw = 0;
    GLint savedRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    // GL_FRAMEBUFFER sets both the draw and read bindings, which is why both were saved.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Deleting the bound framebuffer makes GL fall back to 0 before the
    // host's bindings come back.
    if (!complete) Release();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
    return complete;
}

bool RenderTarget::AttachStencil() {
    if (stencil != 0) return true;
    if (framebuffer == 0 || stencilFailed || !context.IsCurrent()) return false;
    // Set before the attempts, so any early exit, such as a missing renderbuffer name, also blocks
    // later retries.
    stencilFailed = true;  // until a format makes the framebuffer complete
    GLint savedRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);
    ScopedFramebufferBinding binding(framebuffer);
    const struct {
        GLenum format, attachment;
    } tries[] = {{GL_STENCIL_INDEX8, GL_STENCIL_ATTACHMENT}, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT}};
    for (const auto& t : tries) {
        glGenRenderbuffers(1, &stencil);
        if (stencil == 0) break;
        glBindRenderbuffer(GL_RENDERBUFFER, stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, t.format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, t.attachment, GL_RENDERBUFFER, stencil);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            stencilFailed = false;
            break;
        }
        // A failed format is detached and deleted before the next is tried, so the framebuffer
        // never holds two.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, t.attachment, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &stencil);
        stencil = 0;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(savedRenderbuffer));
    return stencil != 0;
}

void RenderTarget::Release() {
    // Names are deleted only with their own context current; the fields are zeroed either way.
    if ((framebuffer != 0 || colourTexture != 0 || stencil != 0) && context.IsCurrent()) {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        if (colourTexture != 0) glDeleteTextures(1, &colourTexture);
        if (stencil != 0) glDeleteRenderbuffers(1, &stencil);
    }
    framebuffer = 0;
    colourTexture = 0;
    stencil = 0;
    stencilFailed = false;
    context.Clear();
    width = 0;
    height = 0;
}

FFGLTextureStruct RenderTarget::GetTextureInfo() const {
    // The size is given both as the used and the allocated size, since the texture has no padding.
    return FFGLTextureStruct{width, height, width, height, colourTexture};
}

bool InitialiseCleared(RenderTarget& target, GLuint width, GLuint height, GLenum internalFormat) {
    target.Release();
    if (!target.Initialise(width, height, internalFormat)) return false;
    ScopedFramebufferBinding binding(target.GetFramebufferId());
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The binding guard puts the caller's framebuffers back when the function returns.
    glClearBufferfv(GL_COLOR, 0, transparent);
    return true;
}

}  // namespace ffglex
