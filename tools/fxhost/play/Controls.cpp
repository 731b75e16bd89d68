// Keys to parameter changes and player commands.
#include "Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fxhost {

namespace {

// A type counts as ranged unless it is one of the types listed here, so any other type has a
// min..max range. Only ApplyTyped uses this, to warn about values outside that range.
bool IsRanged(FFUInt32 type) {
    return type != FF_TYPE_OPTION && type != FF_TYPE_BOOLEAN && type != FF_TYPE_EVENT && type != FF_TYPE_INTEGER &&
           type != FF_TYPE_TEXT && type != FF_TYPE_FILE;
}

// A stepped value kept to six decimals, so that 0.8 + 0.05 is the float
// nearest 0.85 and reads back as "0.85".
float Tidy(double value) { return float(std::round(value * 1e6) / 1e6); }

}  // namespace

// values_ follows description_.params index for index. Text and file parameters get a slot too,
// which keeps the indices aligned.
PlayControls::PlayControls(const PluginDescription& description) : description_(description) {
    for (const ParamInfo& param : description_.params) values_.push_back(param.defaultValue);
}

std::string PlayControls::DisplayText(size_t index) const {
    const ParamInfo& param = description_.params[index];
    const float value = values_[index];
    // values_ holds only floats, so text and file parameters show their default text.
    if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE) return "\"" + param.defaultText + "\"";
    if (param.type == FF_TYPE_OPTION) {
        // An option value rounds to an index (1.6 shows element 2). A value outside the element
        // names is shown as its number.
        const long option = std::lround(value);
        if (option >= 0 && size_t(option) < param.elementNames.size()) return param.elementNames[size_t(option)];
        return std::to_string(option);
    }
    if (param.type == FF_TYPE_BOOLEAN) return value >= 0.5f ? "on" : "off";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(value));
    std::string shown = text;
    // Trailing zeros go: 0.8000 is "0.8", 1.0000 is "1".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    // A tiny negative value such as -0.00001 prints "-0.0000", which trims to "-0" and is shown as
    // "0".
    return shown == "-0" ? "0" : shown;
}

void PlayControls::Set(size_t index, float value, std::vector<ParamChange>* changes) {
    // Setting an unchanged value reports nothing, so stepping against the end of a range adds no
    // changes.
    if (values_[index] == value) return;
    values_[index] = value;
    changes->push_back({description_.params[index].id, value});
}

void PlayControls::Reset(size_t index, std::vector<ParamChange>* changes) {
    const ParamInfo& param = description_.params[index];
    // Reset skips text and file parameters, which the player never sets.
    if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE) return;
    Set(index, param.defaultValue, changes);
}

void PlayControls::Step(int direction, bool fine, std::vector<ParamChange>* changes) {
    if (description_.params.empty()) return;
    const ParamInfo& param = description_.params[selected_];
    const float value = values_[selected_];
    switch (param.type) {
    case FF_TYPE_TEXT:
    case FF_TYPE_FILE:
        message_ = param.name + " takes text, which the player does not set";
        return;
    case FF_TYPE_OPTION: {
        // With no element names, last is -1; the max with 0 keeps the clamp valid and the value at
        // 0.
        const long last = long(param.elementNames.size()) - 1;
        Set(selected_, float(std::clamp(std::lround(value) + direction, 0L, std::max(last, 0L))), changes);
        return;
    }
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        // Right always sets 1 and left always sets 0, whatever the current value.
        Set(selected_, direction > 0 ? 1.0f : 0.0f, changes);
        return;
    case FF_TYPE_INTEGER:
        // An integer value is rounded first, then moved by one and clamped to min..max.
        Set(selected_, float(std::clamp(std::round(double(value)) + direction, double(param.min), double(param.max))),
            changes);
        return;
    default:
        break;
    }
    // A ranged value moves on the grid of its steps from the minimum, and
    // stays within the range (a value from outside comes back in).
    const double range = double(param.max) - double(param.min);
    // A zero, inverted or NaN range leaves the value as it is.
    if (!(range > 0.0)) return;
    const double step = range / (fine ? kFineSteps : kCoarseSteps);
    const double position = (double(value) - param.min) / step;
    // A value within a thousandth of a step of the grid is on it.
    double next = direction > 0 ? std::floor(position + 1e-3) + 1.0 : std::ceil(position - 1e-3) - 1.0;
    next = std::clamp(param.min + next * step, double(param.min), double(param.max));
    Set(selected_, Tidy(next), changes);
}

void PlayControls::ApplyTyped(std::vector<ParamChange>* changes) {
    typing_ = false;
    // Enter always ends typing. Empty text leaves the value unchanged.
    if (typed_.empty() || description_.params.empty()) return;
    const ParamInfo& param = description_.params[selected_];
    const ParamInfo* found = nullptr;
    float number = 0.0f;
    std::string error;
    // On failure the resolver's error text becomes the message and no change is made.
    if (!ResolveParamValue(description_, param.name, typed_, &found, &number, &error)) {
        message_ = error;
        return;
    }
    // An out-of-range value is still sent; the message only warns about it.
    if (IsRanged(param.type) && (number < param.min || number > param.max))
        message_ = param.name + " = " + typed_ + " is outside its range (sent as it is)";
    Set(selected_, number, changes);
}

PlayCommand PlayControls::Handle(const PlayKey& key, std::vector<ParamChange>* changes) {
    using Key = PlayKey::Key;
    // Control-C quits even in the middle of typing.
    if (key.control && key.key == Key::Character && (key.character == 'c' || key.character == 'C'))
        return PlayCommand::Quit;
    if (typing_) {
        switch (key.key) {
        case Key::Enter: ApplyTyped(changes); break;
        case Key::Escape: typing_ = false; break;
        case Key::Backspace:
            if (!typed_.empty()) typed_.pop_back();
            break;
        case Key::Character:
            // Only printable ASCII is taken, up to 64 characters.
            if (key.character >= ' ' && key.character <= '~' && typed_.size() < 64) typed_ += key.character;
            break;
        default: break;
        }
        return PlayCommand::None;
    }
    const size_t count = description_.params.size();
    switch (key.key) {
    case Key::Up:
        // Selection wraps around: Up from the first of five parameters selects the fifth.
        if (count) selected_ = (selected_ + count - 1) % count;
        return PlayCommand::None;
    case Key::Down:
        if (count) selected_ = (selected_ + 1) % count;
        return PlayCommand::None;
    case Key::Left:
    case Key::Right:
        message_.clear();
        // Shift selects the fine steps, a two-hundredth of the range.
        Step(key.key == Key::Right ? 1 : -1, key.shift, changes);
        return PlayCommand::None;
    case Key::Enter:
        if (!count) return PlayCommand::None;
        message_.clear();
        typing_ = true;
        typed_.clear();
        return PlayCommand::None;
    // Outside typing, Escape quits. While typing, it only cancels the entry.
    case Key::Escape: return PlayCommand::Quit;
    case Key::Character: break;
    default: return PlayCommand::None;
    }
    switch (key.character) {
    case 'q': return PlayCommand::Quit;
    case 's': return PlayCommand::Save;
    case ' ': return PlayCommand::TogglePause;
    case 'o': return PlayCommand::ToggleOverlay;
    case 'b': return PlayCommand::ToggleBackground;
    case 'v': return PlayCommand::ToggleVsync;
    case 'f': return PlayCommand::ToggleFullscreen;
    case 't': return PlayCommand::TapTempo;
    case 'r':
        if (count) Reset(selected_, changes);
        return PlayCommand::None;
    case 'R':
        for (size_t i = 0; i < count; ++i) Reset(i, changes);
        return PlayCommand::None;
    default: return PlayCommand::None;
    }
}

bool TapTempo::Tap(double seconds) {
    // A tap more than kTapGapSeconds after the last one, or earlier than it, starts a new run. The
    // initial last_ of -1e300 makes the very first tap start one.
    if (seconds - last_ > kTapGapSeconds || seconds < last_) {
        taps_ = 0;
        first_ = seconds;
    }
    last_ = seconds;
    ++taps_;
    // A tempo needs at least two taps, spread over some time.
    if (taps_ < 2 || !(last_ > first_)) return false;
    // Taps at 10.0, 10.5 and 11.0 give 60 * 2 / 1.0 = 120 bpm, and the bar origin becomes 10.0.
    const double bpm = 60.0 * (taps_ - 1) / (last_ - first_);
    origin_ = first_;
    if (!std::isfinite(bpm)) return false;
    // Very fast taps are capped, so taps 0.01 s apart (6000 bpm) give 999.
    bpm_ = std::clamp(bpm, 20.0, 999.0);
    return true;
}

}  // namespace fxhost
