// Zed Outline: a glowing outline of the performer whose colour turns with
// the bar clock, and fainter outlines of where the performer stood a moment
// ago, kept by the echo slots.
#include "FXBase.h"
#include "RegisterEffect.h"

extern const GLSLText kOutlineFS;  // OutlineFS.cpp

class OutlineEffect : public FXBase {
public:
    OutlineEffect() {
        using ffglqs::ParamOption;
        using ffglqs::ParamRange;
        // The outline's width in pixels of a 1080-row picture (it scales with the output).
        AddParam(ParamRange::Create("Width", 5.0f, {1.0f, 16.0f}));
        // The halo around the performer: 0 none, 1 full.
        AddParam(ParamRange::Create("Glow", 0.5f, {0.0f, 1.0f}));
        // Turns of the outline's hue per bar.
        AddParam(ParamRange::Create("Turn", 0.25f, {0.0f, 1.0f}));
        // The strength of the past outlines: 0 none, 1 full.
        AddParam(ParamRange::Create("Echoes", 0.6f, {0.0f, 1.0f}));
        // Seconds between two past outlines: the engine reads it by this name.
        AddParam(ParamRange::Create("Delay", 0.15f, {0.02f, 0.5f}));
        // Over the picture, or the outlines alone.
        AddParam(ParamOption::Create("Show", {"Picture", "Outline Only"}, 0));

        // Four past pictures at half the output size, each with its mask.
        EnableHistory(4, 0.5f);
        // "Show" at "Picture" is the usual look: its form compiles the other out.
        AddFormSwitch("Show", 0.0f);
        // The outline follows the mask: the picture stays where the input puts
        // it, and the 3D look and debris do not suit a line drawing.
        EngineOptions options;
        options.genericInertia = false;
        options.motion = false;
        options.look3D = false;
        options.debris = false;
        SetEngineOptions(options);
        SetupEngine(kOutlineFS, false, 0, 0);
    }
};

FX_REGISTER_EFFECT(OutlineEffect, "ZOUT", "Zed Outline",
                   "A glowing outline of the performer, its colour on the bar clock");
