// Two equal render targets: passes read the newest member, write the
// other, then flip.
#pragma once

#include "RenderTarget.h"

struct PingPongPair {
    ffglex::RenderTarget member[2];
    int cur = 0;  // never reset: survives clean-up and re-creation

    ffglex::RenderTarget& Current() { return member[cur]; }
    ffglex::RenderTarget& Next() { return member[1 - cur]; }
    const ffglex::RenderTarget& Current() const { return member[cur]; }
    void Flip() { cur = 1 - cur; }
    bool Exists() const { return member[0].GetFramebufferId() != 0 && member[1].GetFramebufferId() != 0; }
    void Release() {
        member[0].Release();
        member[1].Release();
    }
};

// Guards a temporal pass's history: the first two runs after Arm() ignore it.
struct WarmUp {
    int count = 2;

    void Arm() { count = 2; }
    float Warm() const { return count < 1 ? 1.0f : 0.0f; }
    void Ran() {
        if (count > 0) --count;
    }
};
