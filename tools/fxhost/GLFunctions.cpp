// The host's GL entry points, loaded through GLEW.
#include "GLContext.h"

#include <GL/glew.h>

#include <mutex>

namespace fxhost {

bool LoadGLFunctions(std::string* error) {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded) return true;
    // Core profiles do not list extensions the old way; without this GLEW
    // leaves most entry points unresolved.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        *error = std::string("cannot load GL functions: ") + reinterpret_cast<const char*>(glewGetErrorString(result));
        return false;
    }
    // GLEW's probing leaves GL_INVALID_ENUM behind on core profiles.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    loaded = true;
    return true;
}

}  // namespace fxhost
