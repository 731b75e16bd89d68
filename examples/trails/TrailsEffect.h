// Zed Trails: the performer leaves a fading trail in a colour of its own,
// with ghosts of where it stood a moment ago.
#pragma once

#include "FXBase.h"

class TrailsEffect : public FXBase {
public:
    TrailsEffect();
};
