// The render command line of a play run.
#include "SavedRun.h"

#include <charconv>
#include <cmath>

namespace fxhost {

// For an option, the value rounds to the nearest index, and the label stands in only when the
// index is in range and the label is unique, non-empty and not all digits. Otherwise the index is
// written as a decimal. For example, 1.6 with labels {"Fire","Gas","Gas"} gives index 2, whose
// label "Gas" appears twice, so the result is "2". Any other type goes through to_chars.
std::string ValueArgument(const ParamInfo& param, float value) {
    if (param.type == FF_TYPE_OPTION) {
        const long index = std::lround(value);
        if (index >= 0 && size_t(index) < param.elementNames.size()) {
            const std::string& label = param.elementNames[size_t(index)];
            size_t same = 0;
            // The count includes the label itself, so `same == 1` means no other entry shares it.
            for (const std::string& other : param.elementNames) same += other == label ? 1 : 0;
            // A label that reads as a number would be taken as an index.
            const bool numeric = !label.empty() && label.find_first_not_of("0123456789") == std::string::npos;
            if (same == 1 && !label.empty() && !numeric) return label;
        }
        // An index out of range is written as it stands; for example, -1.2 gives "-1".
        return std::to_string(index);
    }
    char text[32];
    // to_chars without a precision writes the shortest text that parses back to the same float;
    // 0.1f gives "0.1".
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

namespace {

// A tempo as render reads it back to the float the plugin was sent.
std::string BpmText(double bpm) {
    char text[32];
    // The double is narrowed to float first, so the text is that float's shortest form; 128.0
    // gives "128".
    const auto written = std::to_chars(text, text + sizeof text, float(bpm));
    return std::string(text, written.ptr);
}

}  // namespace

void SavedRun::Initial(const ParamInfo& param, float value) {
    // Appended in call order, with no merging of repeated names; render receives them as --set
    // words in this order.
    initial_.emplace_back(param.name, ValueArgument(param, value));
}

void SavedRun::Change(int frame, const ParamInfo& param, float value) {
    // Steps before one frame make one change.
    for (Timed& change : changes_)
        if (change.frame == frame && change.name == param.name) {
            change.value = ValueArgument(param, value);
            return;
        }
    // A new frame/name pair is appended, so changes_ stays in call order, not frame order.
    changes_.push_back({frame, param.name, ValueArgument(param, value)});
}

void SavedRun::Tempo(int frame, double bpm) { tempi_.emplace_back(frame, bpm); }

bool SavedRun::TempoChangedBy(int lastFrame) const {
    // A tempo at frame 0 is the starting tempo, not a change. With {(0,120),(10,140)}, lastFrame 9
    // gives false and lastFrame 10 gives true.
    for (const auto& [frame, bpm] : tempi_)
        if (frame > 0 && frame <= lastFrame) return true;
    return false;
}

std::string SavedRun::CommandLine(int lastFrame, const PluginDescription& description,
                                  const std::vector<float>& valuesNow, double bpmNow, const std::string& frames) const {
    std::string line;
    // Environment assignments come first, each followed by a space.
    for (const auto& [name, value] : start_.environment) line += ShellEnvironment(name, value) + " ";
    // A separating space is added only when the line is non-empty and does not already end in one,
    // so the environment prefix does not gain a double space.
    const auto add = [&line](const std::string& word) { line += (line.empty() || line.back() == ' ' ? "" : " ") + ShellWord(word); };
    add(start_.program);
    add("render");
    add(start_.plugin);
    add("--input");
    add(start_.input);
    add("--size");
    add(std::to_string(start_.width) + "x" + std::to_string(start_.height));
    if (start_.deterministic) {
        // The tempo of the saved frame: render holds one for the whole run.
        double tempo = tempi_.empty() ? bpmNow : tempi_.front().second;
        for (const auto& [frame, value] : tempi_)
            if (frame <= lastFrame) tempo = value;
        add("--fps");
        add("30");
        add("--bpm");
        add(BpmText(tempo));
        add("--frames");
        // Frames count from 0, so lastFrame + 1 frames make frame lastFrame the last one rendered.
        add(std::to_string(lastFrame + 1));
        for (const auto& [name, value] : initial_) {
            add("--set");
            add(name + "=" + value);
        }
        for (const Timed& change : changes_) {
            if (change.frame > lastFrame) continue;
            add("--set-at");
            add(std::to_string(change.frame) + ":" + change.name + "=" + change.value);
        }
    } else {
        add("--bpm");
        add(BpmText(bpmNow));
        for (size_t i = 0; i < description.params.size() && i < valuesNow.size(); ++i) {
            const ParamInfo& param = description.params[i];
            // Text and file parameters are never written. A value is left out only when it equals
            // the default exactly as a float.
            if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE || valuesNow[i] == param.defaultValue)
                continue;
            add("--set");
            add(param.name + "=" + ValueArgument(param, valuesNow[i]));
        }
    }
    add("--out");
    add(frames);
    return line;
}

}  // namespace fxhost
