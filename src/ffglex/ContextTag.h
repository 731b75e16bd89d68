// The GL context an object's names belong to. Names may be deleted only
// while that context is current: in any other context the same numbers name
// someone else's objects (the host's included). Away from it an object just
// forgets its names; they die with their context.
#pragma once

#include "ContextIdentity.h"

namespace ffglex {

class ContextTag {
public:
    // Remembers the context current on this thread.
    void Capture() { context = CurrentContextId(); }
    void Clear() { context = 0; }
    // True when the remembered context is the one current on this thread.
    bool IsCurrent() const { return context != 0 && CurrentContextId() == context; }
    ContextId Get() const { return context; }

private:
    ContextId context = 0;
};

}  // namespace ffglex
