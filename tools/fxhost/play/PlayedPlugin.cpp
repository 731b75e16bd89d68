// The player's calls to its plugin.
#include "PlayedPlugin.h"

namespace fxhost {

bool PlayedPlugin::Set(FFUInt32 id, float value) const { return SetParamValue(library_, instance_, id, value); }

void PlayedPlugin::Time(double seconds) const {
    // FF_SET_TIME is sent only when the description says the plugin takes host time.
    if (description_.setTime) library_.CallPointer(FF_SET_TIME, &seconds, instance_);
}

void PlayedPlugin::Beat(double bpm, double barPhase) const {
    // Both values are narrowed to float to fit SetBeatinfoStruct.
    const SetBeatinfoStruct beat{float(bpm), float(barPhase)};
    library_.CallPointer(FF_SET_BEATINFO, &beat, instance_);
}

void PlayedPlugin::Resize(const FFGLViewportStruct& viewport) const {
    library_.CallPointer(FF_RESIZE, &viewport, instance_);
}

// UsesInput, true when maxInputs >= 1, tells the surface whether to hand the plugin an input.
FFUInt32 PlayedPlugin::Process(HostSurface& surface) const { return surface.Process(library_, instance_, UsesInput()); }

}  // namespace fxhost
