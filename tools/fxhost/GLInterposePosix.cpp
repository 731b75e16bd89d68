// The GL 1.1 entry points the faults group needs, defined by the fxhost
// program itself. A plugin's references to them bind to the program's
// definitions before the GL library's, so switching one to fail reaches the
// plugin's calls as GLEW's swapped pointers reach the newer ones. Each passes
// straight through to the GL library's own unless the validator arms it.
#include "ValidateHooks.h"

#include <GL/gl.h>
#include <dlfcn.h>

namespace {

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Present from the start: the validator only needs to know it is there.
const bool gRegistered = (fxhost::validate::Interposer().present = true);

}  // namespace

#define FX_INTERPOSED extern "C" __attribute__((visibility("default")))

FX_INTERPOSED void glGenTextures(GLsizei count, GLuint* names) {
    static const auto next = Next<void (*)(GLsizei, GLuint*)>("glGenTextures");
    if (fxhost::validate::Interposer().genTextures.Fails()) {
        for (GLsizei i = 0; names && i < count; ++i) names[i] = 0;
        return;
    }
    next(count, names);
}

FX_INTERPOSED void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, const void* pixels) {
    static const auto next =
        Next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D");
    // A driver out of memory allocates nothing and raises GL_OUT_OF_MEMORY.
    if (fxhost::validate::Interposer().texImage.Fails()) {
        fxhost::validate::Interposer().outOfMemoryPending = true;
        return;
    }
    next(target, level, internalFormat, width, height, border, format, type, pixels);
}

FX_INTERPOSED GLenum glGetError() {
    static const auto next = Next<GLenum (*)()>("glGetError");
    if (fxhost::validate::Interposer().outOfMemoryPending) {
        fxhost::validate::Interposer().outOfMemoryPending = false;
        return GL_OUT_OF_MEMORY;
    }
    return next();
}
