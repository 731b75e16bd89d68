// Zed Emberlag: blocks that smear along the performer's movement, graded warm.
#pragma once

#include "FXBase.h"

class VISO_Emberlag : public FXBase {
public:
    VISO_Emberlag();
};
