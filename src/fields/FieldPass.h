// The one way every analysis pass draws: its framebuffer bound, the
// viewport over it, its program in use, inputs on fixed units, one quad;
// everything unbound again afterwards and unit 0 active.
#pragma once

#include <initializer_list>

#include "PassInputs.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

template <typename SetUniforms>
void RunFieldPass(ffglex::ShaderProgram& program, GLuint framebuffer, GLuint width, GLuint height,
                  std::initializer_list<ffglex::PassInput> inputs, const ffglex::ScreenQuad& quad,
                  SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding binding(framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    ffglex::ScopedProgramBinding use(program.GetProgramId());
    ffglex::BindPassInputs(program, inputs.begin(), inputs.end());
    setUniforms(program);
    quad.Draw();
    ffglex::UnbindPassInputs(inputs.begin(), inputs.end());
}
