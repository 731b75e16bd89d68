// Reduced-size targets shared by the engine instances of one GL context:
// each instance clears, draws and copies out within its own frame.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "RenderTarget.h"

class SharedTargetPool {
public:
    struct Entry {
        ffglex::ContextId context = 0;
        GLuint width = 0;
        GLuint height = 0;
        GLenum format = GL_RGBA8;
        int refCount = 0;
        ffglex::RenderTarget target;
    };

    // Created on first use, never destroyed. Unguarded: every instance is
    // driven from the host's one GL thread.
    static SharedTargetPool& Instance();

    // Makes `holder` refer to an entry of this size in the current context.
    bool Acquire(Entry*& holder, GLuint width, GLuint height);
    // Drops the holder's reference; the last one releases the target.
    void Release(Entry*& holder);

    size_t EntryCount() const { return entries.size(); }

private:
    SharedTargetPool() = default;
    std::vector<std::unique_ptr<Entry>> entries;
};
