/*
 * Saves the stencil state of both faces, the stencil test switch, the stencil clear value and the
 * colour write mask when constructed, and writes them all back when destroyed, so a pass can
 * change any of them inside one scope. Read fills one Face from GL and Write sets one face back,
 * so the destructor writes front and back separately.
 */
#include "ScopedStencilState.h"

namespace ffglex {

ScopedStencilState::Face ScopedStencilState::Read(bool back) {
    Face f;
    // Each query picks the back-face enum when back is true, so one reader fills either Face.
    glGetIntegerv(back ? GL_STENCIL_BACK_FUNC : GL_STENCIL_FUNC, &f.func);
    glGetIntegerv(back ? GL_STENCIL_BACK_REF : GL_STENCIL_REF, &f.ref);
    glGetIntegerv(back ? GL_STENCIL_BACK_VALUE_MASK : GL_STENCIL_VALUE_MASK, &f.valueMask);
    glGetIntegerv(back ? GL_STENCIL_BACK_WRITEMASK : GL_STENCIL_WRITEMASK, &f.writeMask);
    glGetIntegerv(back ? GL_STENCIL_BACK_FAIL : GL_STENCIL_FAIL, &f.fail);
    glGetIntegerv(back ? GL_STENCIL_BACK_PASS_DEPTH_FAIL : GL_STENCIL_PASS_DEPTH_FAIL, &f.depthFail);
    glGetIntegerv(back ? GL_STENCIL_BACK_PASS_DEPTH_PASS : GL_STENCIL_PASS_DEPTH_PASS, &f.pass);
    return f;
}

void ScopedStencilState::Write(GLenum face, const Face& f) {
    glStencilFuncSeparate(face, static_cast<GLenum>(f.func), f.ref, static_cast<GLuint>(f.valueMask));
    glStencilMaskSeparate(face, static_cast<GLuint>(f.writeMask));
    glStencilOpSeparate(face, static_cast<GLenum>(f.fail), static_cast<GLenum>(f.depthFail),
                        static_cast<GLenum>(f.pass));
}

ScopedStencilState::ScopedStencilState() {
    test = glIsEnabled(GL_STENCIL_TEST);
    front = Read(false);
    back = Read(true);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
}

ScopedStencilState::~ScopedStencilState() {
    Write(GL_FRONT, front);
    Write(GL_BACK, back);
    glClearStencil(clear);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    // glIsEnabled gave GL_TRUE or GL_FALSE, so the switch is set back explicitly either way.
    if (test == GL_TRUE) glEnable(GL_STENCIL_TEST);
    else glDisable(GL_STENCIL_TEST);
}

}  // namespace ffglex
