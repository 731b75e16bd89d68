#include "GLEntryPoints.h"

#include <GL/glew.h>

#include "platform.h"

namespace {
bool gLoaded = false;
}  // namespace

bool EnsureGLEntryPoints() {
    // Only a success is final: hosts probe plugins with no context current,
    // and the next instantiation, with a context, must still load.
    if (gLoaded) return true;
    if (platform::CurrentGLContext() == nullptr) return false;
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
