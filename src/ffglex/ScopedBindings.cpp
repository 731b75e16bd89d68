/*
 * The framebuffer binding saves both current bindings and binds its own for both. EndScope
 * restores them once; the destructor's later call then does nothing.
 */
#include "ScopedBindings.h"

namespace ffglex {

ScopedFramebufferBinding::ScopedFramebufferBinding(GLuint framebuffer) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void ScopedFramebufferBinding::EndScope() {
    if (!Disarm()) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
}

}  // namespace ffglex
