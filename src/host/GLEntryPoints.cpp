#include "GLEntryPoints.h"

#include <GL/glew.h>

namespace {
bool gTried = false;
bool gLoaded = false;
}  // namespace

bool EnsureGLEntryPoints() {
    if (gTried) return gLoaded;
    gTried = true;
    // Core profiles need the experimental path to resolve every entry point.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    // GLEW probes extensions in a way a core profile may reject; its error
    // must not be mistaken for one of ours or the host's.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    gLoaded = true;
    return true;
}
