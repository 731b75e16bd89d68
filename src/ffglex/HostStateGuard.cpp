/*
 * The constructor saves the host's state. It switches off the six capabilities, opens the colour
 * mask and unbinds sampler objects where the host had them on, then leaves unit 0 active. Restore
 * runs once and writes every saved value back. Capabilities, mask and samplers are written back
 * only when the constructor changed them.
 */
#include "HostStateGuard.h"

namespace ffglex {

namespace {
// Restore walks this same table, so its order must match the order of enabled[].
constexpr GLenum kCapabilities[6] = {GL_BLEND, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
                                     GL_RASTERIZER_DISCARD};
}  // namespace

HostStateGuard::HostStateGuard() {
    for (int i = 0; i < 6; ++i) {
        enabled[i] = glIsEnabled(kCapabilities[i]);
        // Only capabilities the host left on are switched off. For example, blend and cull on give
        // TRUE at entries 0 and 4, and Restore re-enables just those two.
        if (enabled[i] == GL_TRUE) {
            glDisable(kCapabilities[i]);
            anyEnabled = true;
        }
    }
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    // Any closed channel counts. For example, {TRUE,TRUE,TRUE,FALSE} opens all four now and closes
    // alpha again at Restore.
    maskChanged = !(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]);
    if (maskChanged) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // Each unit is made active in turn, because texture and sampler bindings are read for the
    // active unit.
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        // A sampler object would override our targets' filtering and wrapping.
        if (samplers[unit] != 0) {
            glBindSampler(static_cast<GLuint>(unit), 0);
            anySampler = true;
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
}

void HostStateGuard::Restore() {
    // Clearing the flag first makes a second call, such as the destructor's after an explicit
    // Restore, do nothing.
    if (!active) return;
    active = false;
    if (anyEnabled)
        for (int i = 0; i < 6; ++i)
            if (enabled[i] == GL_TRUE) glEnable(kCapabilities[i]);
    if (maskChanged) glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        if (anySampler) glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    }
    // Comes after the loop, which leaves the last unit active.
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

}  // namespace ffglex
