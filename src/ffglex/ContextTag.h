// The GL context an object's names belong to. Names may be deleted only
// while that context is current: in any other context the same numbers name
// someone else's objects (the host's included). Away from it an object just
// forgets its names; they die with their context.
#pragma once

#include "platform.h"

namespace ffglex {

class ContextTag {
public:
    // Remembers the context current on this thread.
    void Capture() { context = platform::CurrentGLContext(); }
    void Clear() { context = nullptr; }
    // True when the remembered context is the one current on this thread.
    bool IsCurrent() const { return context != nullptr && platform::CurrentGLContext() == context; }
    void* Get() const { return context; }

private:
    void* context = nullptr;
};

}  // namespace ffglex
