// Zed Emberlag: blocks that smear along the performer's movement, graded warm.
#pragma once

#include "Effect.h"

class VISO_Emberlag : public ffglqs::Effect {
public:
    VISO_Emberlag();
};
