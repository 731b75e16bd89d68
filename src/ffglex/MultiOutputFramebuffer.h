// A framebuffer drawing into several existing colour textures at once, for
// passes that write more than one field in one draw. It owns only the
// framebuffer name; the textures belong to their render targets.
#pragma once

#include <GL/glew.h>

#include "ContextTag.h"

namespace ffglex {

class MultiOutputFramebuffer {
public:
    static constexpr int kMaxOutputs = 4;

    MultiOutputFramebuffer() = default;
    MultiOutputFramebuffer(const MultiOutputFramebuffer&) = delete;
    MultiOutputFramebuffer& operator=(const MultiOutputFramebuffer&) = delete;

    // Attaches textures[k] as colour output k (fragment output location k).
    // All textures must have the same size. Fails (and holds nothing) when
    // the framebuffer cannot be made or is incomplete.
    bool Initialise(const GLuint* textures, int count, GLuint width, GLuint height);
    // Deletes the name with its context current; elsewhere only forgets it.
    void Release();

    GLuint GetFramebufferId() const { return framebuffer; }
    GLuint GetWidth() const { return width; }
    GLuint GetHeight() const { return height; }

private:
    GLuint framebuffer = 0;
    GLuint width = 0, height = 0;
    ContextTag context;
};

}  // namespace ffglex
