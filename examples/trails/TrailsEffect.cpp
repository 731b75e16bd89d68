#include "TrailsEffect.h"

#include "RegisterEffect.h"
#include "TrailsFS.h"

FX_REGISTER_EFFECT(TrailsEffect, "ZTRL", "Zed Trails",
                   "The performer leaves a fading trail and ghosts of where it stood");

TrailsEffect::TrailsEffect() {
    using ffglqs::ParamRange;
    AddParam(ParamRange::Create("Trail", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Fade", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Echoes", 0.5f, {0.0f, 1.0f}));
    // Seconds between two echo captures: the engine reads it by this name.
    AddParam(ParamRange::Create("Delay", 0.12f, {0.02f, 0.5f}));
    AddParam(ParamRange::Create("Hue", 0.55f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    // Four past frames at half size; the silhouette at half the render
    // height; the trail's memory at half the output size, one pass a frame.
    EnableHistory(4, 0.5f);
    EnablePre(0.5f);
    EnableState(0.5f, 1);
    // At full mix the blend with the input drops out of the usual look.
    AddFormSwitch("Mix", 1.0f);
    // The trail follows the mask alone: the picture stays where the input
    // puts it, with no motion controls, no 3D look and no debris.
    EngineOptions options;
    options.genericInertia = false;
    options.motion = false;
    options.look3D = false;
    options.debris = false;
    SetEngineOptions(options);
    SetupEngine(kTrailsFS, false, 0, 0);
}
