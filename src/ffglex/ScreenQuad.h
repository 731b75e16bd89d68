// Two triangles covering the viewport, with texture coordinate (0, 0) at the
// bottom-left corner: position at attribute 0, coordinate at attribute 1.
#pragma once

#include <GL/glew.h>

#include "ContextTag.h"

namespace ffglex {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Initialise();
    // Needs a program in use and the viewport set; does nothing when absent.
    void Draw() const;
    // The quad `instances` times over, for a vertex stage that places each
    // instance by gl_InstanceID.
    void DrawInstanced(GLsizei instances) const;
    void Release();

    bool IsReady() const { return vertexArray != 0 && vertexBuffer != 0; }

private:
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    ContextTag context;
};

}  // namespace ffglex
