// The one way every offscreen pass draws: its target bound, the viewport
// over the whole target, its program in use, inputs on fixed units, one
// quad; everything unbound again afterwards and unit 0 active.
#pragma once

#include "FXBase.h"
#include "ScopedBindings.h"

template <typename SetUniforms>
void FXBase::RunPass(ffglex::ShaderProgram& program, ffglex::RenderTarget& target,
                     std::initializer_list<PassInput> inputs, SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding framebuffer(target.GetFramebufferId());
    glViewport(0, 0, static_cast<GLsizei>(target.GetWidth()), static_cast<GLsizei>(target.GetHeight()));
    ffglex::ScopedProgramBinding use(program.GetProgramId());
    ffglex::BindPassInputs(program, inputs.begin(), inputs.end());
    setUniforms(program);
    screenQuad.Draw();
    ffglex::UnbindPassInputs(inputs.begin(), inputs.end());
}
