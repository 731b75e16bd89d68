/*
 * Initialise builds one framebuffer with up to four existing textures as colour attachments and
 * sets its draw-buffer list. The caller's framebuffer bindings are put back before it returns. The
 * sizes given are recorded, not checked.
 */
#include "MultiOutputFramebuffer.h"

namespace ffglex {

bool MultiOutputFramebuffer::Initialise(const GLuint* textures, int count, GLuint newWidth, GLuint newHeight) {
    // Any earlier framebuffer goes first, so a failed call leaves the object empty.
    Release();
    if (textures == nullptr || count < 1 || count > kMaxOutputs) return false;
    for (int k = 0; k < count; ++k)
        if (textures[k] == 0) return false;
    context.Capture();
    glGenFramebuffers(1, &framebuffer);
    if (framebuffer == 0) {
        Release();
        return false;
    }
    GLint savedDraw = 0, savedRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLenum buffers[kMaxOutputs] = {};
    for (int k = 0; k < count; ++k) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + k, GL_TEXTURE_2D, textures[k], 0);
        buffers[k] = GL_COLOR_ATTACHMENT0 + k;
    }
    // Draw buffers belong to the framebuffer, so fragment output k lands in attachment k at every
    // later bind.
    glDrawBuffers(count, buffers);  // framebuffer state: set once
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Deleting it while bound drops the binding to 0 before the saved bindings return.
    if (!complete) Release();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
    if (!complete) return false;
    width = newWidth;
    height = newHeight;
    return true;
}

void MultiOutputFramebuffer::Release() {
    if (framebuffer != 0 && context.IsCurrent()) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    width = height = 0;
    context.Clear();
}

}  // namespace ffglex
