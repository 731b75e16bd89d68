#include "VISO_Emberlag.h"

#include "EmberlagFS.h"
#include "RegisterEffect.h"

FX_REGISTER_EFFECT(VISO_Emberlag, "K7Q2", "Zed Emberlag", "");

VISO_Emberlag::VISO_Emberlag() {
    using ffglqs::ParamRange;
    AddParam(ParamRange::Create("Block", 0.04f, {0.01f, 0.15f}));
    AddParam(ParamRange::Create("Mosh", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Warmth", 0.7f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Rate", 4.0f, {0.0f, 15.0f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    // The volume look off and the full effect (no blend with the input) is
    // the usual look: the specialised form drops their code.
    AddFormSwitch("Volume_3D", 0.0f);
    AddFormSwitch("Mix", 1.0f);
    // The volume look without the 3D look, with or without the reveal: a
    // form without the 3D look's code.
    AddFreeForm({"Volume_3D", "Motion_Mode"});
    SetupEngine(kEmberlagFS, true, 9, 2);
}
