// The textures a pass reads: each on a fixed unit, with its sampler pointed
// there. Every pass of the engine, its capabilities and the debris layer
// binds its inputs this way.
#pragma once

#include <GL/glew.h>

#include "ShaderProgram.h"

namespace ffglex {

// One input of a pass: sampler name, texture unit and texture.
struct PassInput {
    const char* sampler;
    GLuint unit;
    GLuint texture;
};

// Binds each input with a texture on its unit and points its sampler there;
// an input without a texture is left out.
void BindPassInputs(ShaderProgram& program, const PassInput* begin, const PassInput* end);
// Leaves the units the inputs used empty and unit 0 active.
void UnbindPassInputs(const PassInput* begin, const PassInput* end);

}  // namespace ffglex
