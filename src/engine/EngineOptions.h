// The engine features an effect states before SetupEngine.
#pragma once

#include <optional>

// The engine features an effect takes. A feature left unset keeps the
// engine's default; an effect that states none gets every default. A
// feature that is off adds neither its controls nor its programs.
struct EngineOptions {
    // The picture moved along the performer's body by the body physics'
    // spring. Default: on, unless the effect's text contains "bodyVel" or
    // "inertia" (an effect reading the body physics moves the picture
    // itself).
    std::optional<bool> genericInertia;
    // Motion analysis, the motion reveal and their controls "Motion_Mode",
    // "Motion", "Motion_Sens" and "Motion_Decay". Default: on, unless the
    // effect declares its own "Motion_Sens" (then it handles motion itself).
    std::optional<bool> motion;
    // The lit "3D" look and its control "Studio_3D". Default: SetupEngine's make3D.
    std::optional<bool> look3D;
    // The debris layer and its controls "Debris", "Collide", "Ground" and
    // "Material". Default: on.
    std::optional<bool> debris;
};
