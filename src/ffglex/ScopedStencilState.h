// The stencil state a pass of ours sets, put back as the host had it. The
// host state guard turns the stencil test off for every call; a pass that
// tests or writes stencil changes function, reference, masks, operations
// and clear value as well, and this restores each of them, for both faces.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedStencilState {
public:
    ScopedStencilState();
    ~ScopedStencilState();
    ScopedStencilState(const ScopedStencilState&) = delete;
    ScopedStencilState& operator=(const ScopedStencilState&) = delete;

private:
    struct Face {
        GLint func = GL_ALWAYS, ref = 0, valueMask = 0, writeMask = 0, fail = GL_KEEP, depthFail = GL_KEEP,
              pass = GL_KEEP;
    };
    static Face Read(bool back);
    static void Write(GLenum face, const Face& f);

    GLboolean test = GL_FALSE;
    Face front, back;
    GLint clear = 0;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

}  // namespace ffglex
