// The host's GL state around one call into the plugin. Hosts in the wild
// leave blending, scissoring, a colour mask, sampler objects and such on;
// every pass of ours assumes the defaults. The guard reads what the passes
// touch or depend on, puts the defaults in place where the host left
// something else, and puts back exactly what the host had when it ends.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class HostStateGuard {
public:
    // Texture units whose bindings the plugin may change.
    static constexpr int kUnits = 16;

    HostStateGuard();
    ~HostStateGuard() { Restore(); }
    HostStateGuard(const HostStateGuard&) = delete;
    HostStateGuard& operator=(const HostStateGuard&) = delete;

    void Restore();

private:
    bool active = true;
    // Capabilities our passes need off, with the host's settings.
    GLboolean enabled[6] = {};
    bool anyEnabled = false;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    bool maskChanged = false;
    GLint samplers[kUnits] = {};
    bool anySampler = false;
    GLint textures[kUnits] = {};
    GLint activeUnit = GL_TEXTURE0;
    GLint program = 0;
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLfloat clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace ffglex
