// Bindings that undo themselves at the end of their scope, or earlier
// through EndScope, so a pass leaves nothing bound behind it.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedBinding {
public:
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;

protected:
    ScopedBinding() = default;
    ~ScopedBinding() = default;
    // True once: the caller then undoes its binding.
    bool Disarm() {
        bool wasArmed = armed;
        armed = false;
        return wasArmed;
    }

private:
    bool armed = true;
};

// Binds a framebuffer for drawing and reading; restores both previous bindings.
class ScopedFramebufferBinding : ScopedBinding {
public:
    explicit ScopedFramebufferBinding(GLuint framebuffer);
    ~ScopedFramebufferBinding() { EndScope(); }
    void EndScope();

private:
    GLint savedDraw = 0;
    GLint savedRead = 0;
};

class ScopedProgramBinding : ScopedBinding {
public:
    explicit ScopedProgramBinding(GLuint program) { glUseProgram(program); }
    ~ScopedProgramBinding() { EndScope(); }
    void EndScope() {
        if (Disarm()) glUseProgram(0);
    }
};

class ScopedTextureUnit : ScopedBinding {
public:
    explicit ScopedTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedTextureUnit() { EndScope(); }
    void EndScope() {
        if (Disarm()) glActiveTexture(GL_TEXTURE0);
    }
};

class ScopedTextureBinding : ScopedBinding {
public:
    ScopedTextureBinding(GLenum textureTarget, GLuint texture) : target(textureTarget) { glBindTexture(target, texture); }
    virtual ~ScopedTextureBinding() { EndScope(); }
    void EndScope() {
        if (Disarm()) glBindTexture(target, 0);
    }

private:
    GLenum target;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

class ScopedBufferBinding : ScopedBinding {
public:
    ScopedBufferBinding(GLenum bufferTarget, GLuint buffer) : target(bufferTarget) { glBindBuffer(target, buffer); }
    virtual ~ScopedBufferBinding() { EndScope(); }
    void EndScope() {
        if (Disarm()) glBindBuffer(target, 0);
    }

private:
    GLenum target;
};

class ScopedVBOBinding : public ScopedBufferBinding {
public:
    explicit ScopedVBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ARRAY_BUFFER, buffer) {}
};

}  // namespace ffglex

// The effect base and the engine name these without the namespace.
using ffglex::ScopedFramebufferBinding;
using ffglex::ScopedProgramBinding;
using ffglex::ScopedTextureUnit;
