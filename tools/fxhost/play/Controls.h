// The player's keyboard: a selected parameter changed in steps, reset or
// typed, and the switches and commands keys give. No window or GL here: keys
// come in as PlayKey, changes and commands go out.
#pragma once

#include "PluginQuery.h"

#include <string>
#include <vector>

namespace fxhost {

// A key as the window reports it, whatever the platform.
struct PlayKey {
    enum class Key { Character, Up, Down, Left, Right, Enter, Escape, Backspace, Other };
    Key key = Key::Other;
    char character = 0;  // Key::Character: the text the key types (ASCII), shift applied
    bool shift = false;
    bool control = false;
};

// What a key asks of the player beyond parameter changes.
enum class PlayCommand {
    None,
    Quit,
    Save,
    TogglePause,
    ToggleOverlay,
    ToggleBackground,
    ToggleVsync,
    ToggleFullscreen,
    TapTempo,
};

// One parameter value sent to the plugin.
struct ParamChange {
    FFUInt32 id = 0;
    float value = 0.0f;
};

class PlayControls {
public:
    // Every parameter at its default; the first one selected.
    explicit PlayControls(const PluginDescription& description);

    const PluginDescription& Description() const { return description_; }
    size_t Selected() const { return selected_; }
    float Value(size_t index) const { return values_[index]; }
    // A value set from outside (--set): no change is reported.
    void SetValue(size_t index, float value) { values_[index] = value; }

    // Handles one key: parameter changes are appended to `changes` in the
    // order they are made; answers the command the key gives, if any.
    PlayCommand Handle(const PlayKey& key, std::vector<ParamChange>* changes);

    // Whether a value is being typed, and what has been typed so far.
    bool Typing() const { return typing_; }
    const std::string& Typed() const { return typed_; }
    // The last thing the controls have to say ("Mix takes a number"), or "".
    const std::string& Message() const { return message_; }

    // A value as the overlay shows it: the label of an option, "on"/"off"
    // for a boolean, a number with up to four decimals otherwise.
    std::string DisplayText(size_t index) const;

private:
    void Step(int direction, bool fine, std::vector<ParamChange>* changes);
    void Set(size_t index, float value, std::vector<ParamChange>* changes);
    void Reset(size_t index, std::vector<ParamChange>* changes);
    void ApplyTyped(std::vector<ParamChange>* changes);

    PluginDescription description_;
    std::vector<float> values_;
    size_t selected_ = 0;
    bool typing_ = false;
    std::string typed_;
    std::string message_;
};

// Steps of a ranged parameter: a twentieth of its range, a two-hundredth
// with the fine modifier.
constexpr int kCoarseSteps = 20;
constexpr int kFineSteps = 200;

// Tap tempo: taps less than kTapGapSeconds apart form one run; from its
// second tap on, the tempo is the run's mean interval, and its first tap
// starts a bar.
class TapTempo {
public:
    static constexpr double kTapGapSeconds = 2.0;

    explicit TapTempo(double bpm) : bpm_(bpm) {}
    // A tap at `seconds` of host time. Answers whether the tempo changed.
    bool Tap(double seconds);
    double Bpm() const { return bpm_; }
    // Host time at which the current bar count began.
    double BarOrigin() const { return origin_; }

private:
    double bpm_;
    double origin_ = 0.0;
    double first_ = 0.0, last_ = -1e300;
    int taps_ = 0;
};

}  // namespace fxhost
