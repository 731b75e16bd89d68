// The plugin the player drives: a library and one instance of it on the
// player's context, with what it says about itself. The player makes every
// call to the plugin through this, so that another instance (of a new build
// of the library, say) can take its place between two frames.
#pragma once

#include "HostSurface.h"
#include "PluginQuery.h"

namespace fxhost {

class PlayedPlugin {
public:
    // Drives `instance` of `library`, which outlive it; `description` as
    // answered with the instance (display names included).
    PlayedPlugin(const PluginLibrary& library, FFInstanceID instance, PluginDescription description)
        : library_(library), instance_(instance), description_(std::move(description)) {}

    const PluginDescription& Description() const { return description_; }
    bool UsesInput() const { return description_.maxInputs >= 1; }

    bool Set(FFUInt32 id, float value) const;  // code 8
    // The host time (when the plugin takes it) and the beat, before a frame.
    void Time(double seconds) const;
    void Beat(double bpm, double barPhase) const;
    void Resize(const FFGLViewportStruct& viewport) const;  // code 23
    // One frame into the surface's host framebuffer (HostSurface::Process).
    FFUInt32 Process(HostSurface& surface) const;

private:
    const PluginLibrary& library_;
    FFInstanceID instance_;
    PluginDescription description_;
};

}  // namespace fxhost
