/*
 * Bind walks an input range, putting each texture on its unit and setting the sampler uniform to
 * that unit number. Unbind clears the same units.
 */
#include "PassInputs.h"

namespace ffglex {

void BindPassInputs(ShaderProgram& program, const PassInput* begin, const PassInput* end) {
    for (const PassInput* input = begin; input != end; ++input) {
        if (input->texture == 0) continue;  // absent: not bound
        // For example, unit 3 binds on GL_TEXTURE3 and sets the sampler to 3.
        glActiveTexture(GL_TEXTURE0 + input->unit);
        glBindTexture(GL_TEXTURE_2D, input->texture);
        program.SetInt(input->sampler, static_cast<GLint>(input->unit));
    }
}

void UnbindPassInputs(const PassInput* begin, const PassInput* end) {
    for (const PassInput* input = begin; input != end; ++input) {
        if (input->texture == 0) continue;
        glActiveTexture(GL_TEXTURE0 + input->unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace ffglex
