// Reading a plugin's registration and parameters, and setting parameters by name.
#include "PluginQuery.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fxhost {

namespace {

// Copies bytes rather than casting pointers, so the float is read without aliasing. BitsFromFloat
// is the inverse, used when a value is sent to the plugin.
float FloatFromBits(FFUInt32 bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

FFUInt32 BitsFromFloat(float value) {
    FFUInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A fixed-size, possibly unterminated text field.
std::string FieldText(const char* field, size_t size) {
    // Stops at the first NUL or at `size`, so a name that fills the whole field without a
    // terminator is still read without running past it.
    size_t length = 0;
    while (length < size && field[length] != '\0') ++length;
    return std::string(field, length);
}

std::string PointerText(FFMixed answer) {
    // A null or FF_FAIL answer becomes an empty string, so a missing name or option label reads as
    // empty instead of failing the whole description.
    if (IsFailedPointer(answer)) return std::string();
    return std::string(static_cast<const char*>(answer.PointerValue));
}

// Code 51 copies at most the capacity and writes no terminator.
std::string DisplayName(const PluginLibrary& library, FFInstanceID instance, FFUInt32 index) {
    // The buffer is one byte longer than maxToWrite and zeroed first, so the text stays terminated
    // when a plugin that keeps to maxToWrite fills all 256 bytes.
    char buffer[257];
    std::memset(buffer, 0, sizeof buffer);
    GetStringStruct request{};
    request.parameterNumber = index;
    request.buffer = buffer;
    request.maxToWrite = sizeof buffer - 1;
    if (library.CallPointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance).UIntValue != FF_SUCCESS)
        return std::string();
    return std::string(buffer);
}

bool ParseFloat(const std::string& text, float* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    // Rejects trailing text such as "0.5x", values out of float range (errno set to ERANGE), and
    // inf or nan. errno is cleared first because strtof only sets it on error.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

bool ParseIndex(const std::string& text, unsigned long* index) {
    // Only digits pass, so the signs and leading spaces that strtoul would accept are refused.
    // errno then catches a value too large for unsigned long.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    *index = std::strtoul(text.c_str(), nullptr, 10);
    return errno == 0;
}

}  // namespace

namespace {

// Lower case with underscores as spaces: "Motion_Mode", "motion mode" and
// "MOTION MODE" read alike, as the guide and hosts write them.
std::string Folded(const std::string& text) {
    std::string folded = text;
    // Example: "Motion_Mode" folds to "motion mode". The cast to unsigned char keeps tolower
    // defined for bytes above 127.
    for (char& c : folded) c = c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The one index of `names` whose folded form is `text`'s; -1 for none or
// several.
int FoldedMatch(const std::vector<std::string>& names, const std::string& text) {
    // A second match returns -1 at once, so an ambiguous text never picks one name arbitrarily.
    // Example: names "Mix" and "MIX" with text "mix" give -1.
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (Folded(names[i]) != Folded(text)) continue;
        if (found >= 0) return -1;
        found = int(i);
    }
    return found;
}

size_t EditDistance(const std::string& a, const std::string& b) {
    // Levenshtein distance kept in one row. Before row[j] is overwritten, `diagonal` carries the
    // previous row's row[j-1], which is the substitution predecessor.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three terms are deletion, insertion and substitution, with substitution free
            // when the characters match. Example: "mix" against "max" gives 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The names nearest to `text` (folded, by edit distance), quoted and joined
// by " or ": what a mistyped or ambiguous name most likely meant.
std::string Nearest(const std::vector<std::string>& names, const std::string& text) {
    // best starts at npos, so the first name sets it. A name at equal distance is appended and a
    // closer one restarts the list. Example: names Mix, Max, Gain with text "Mux" give "\"Mix\" or
    // \"Max\"". An empty list gives "".
    size_t best = std::string::npos;
    std::string nearest;
    for (const std::string& name : names) {
        const size_t distance = EditDistance(Folded(name), Folded(text));
        if (distance > best) continue;
        if (distance < best) nearest.clear();
        best = distance;
        nearest += (nearest.empty() ? "\"" : " or \"") + name + "\"";
    }
    return nearest;
}

}  // namespace

const ParamInfo* PluginDescription::FindParam(const std::string& nameOrDisplayName) const {
    // Separate passes make an exact name beat every display name, even a display name of an
    // earlier parameter. An empty display name (no instance) is never matched.
    for (const ParamInfo& param : params)
        if (param.name == nameOrDisplayName) return &param;
    for (const ParamInfo& param : params)
        if (!param.displayName.empty() && param.displayName == nameOrDisplayName) return &param;
    // Any case, spaces for underscores, when that names one parameter.
    std::vector<std::string> names;
    // Only names take part in the folded match, not display names. Two names that fold alike give
    // nullptr.
    for (const ParamInfo& param : params) names.push_back(param.name);
    const int folded = FoldedMatch(names, nameOrDisplayName);
    return folded >= 0 ? &params[size_t(folded)] : nullptr;
}

bool DescribePlugin(const PluginLibrary& library, FFInstanceID instanceOrNull, PluginDescription* out,
                    std::string* error) {
    *out = PluginDescription();
    const FFMixed info = library.CallValue(FF_GET_INFO, 0);
    if (IsFailedPointer(info)) {
        *error = "plugin answers no info record (code 0)";
        return false;
    }
    // The record is read in place from the plugin's memory. Its fixed-size text fields go through
    // FieldText because they need not be terminated.
    const auto* record = static_cast<const PluginInfoStruct*>(info.PointerValue);
    out->apiMajor = record->APIMajorVersion;
    out->apiMinor = record->APIMinorVersion;
    out->uniqueId = FieldText(record->PluginUniqueID, sizeof record->PluginUniqueID);
    out->name = FieldText(record->PluginName, sizeof record->PluginName);
    out->type = record->PluginType;

    const FFMixed extended = library.CallValue(FF_GET_EXTENDED_INFO, 0);
    // Extended info is optional. Without it the versions stay 0 and description and about stay
    // empty. Null text pointers inside it are skipped.
    if (!IsFailedPointer(extended)) {
        const auto* ext = static_cast<const PluginExtendedInfoStruct*>(extended.PointerValue);
        out->versionMajor = ext->PluginMajorVersion;
        out->versionMinor = ext->PluginMinorVersion;
        if (ext->Description) out->description = ext->Description;
        if (ext->About) out->about = ext->About;
    }

    // Only an answer of exactly 1 counts as supporting set-time. FF_FAIL and any other value read
    // as false.
    out->setTime = library.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME).UIntValue == 1;
    const FFUInt32 minInputs = library.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES).UIntValue;
    const FFUInt32 maxInputs = library.CallValue(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES).UIntValue;
    // A plugin that refuses the frame-count queries gets 0 for that bound instead of FF_FAIL's
    // large value.
    out->minInputs = minInputs == FF_FAIL ? 0 : minInputs;
    out->maxInputs = maxInputs == FF_FAIL ? 0 : maxInputs;

    const FFUInt32 count = library.CallValue(FF_GET_NUM_PARAMETERS, 0).UIntValue;
    if (count == FF_FAIL) {
        *error = "plugin answers no parameter count (code 4)";
        return false;
    }
    // Parameters are queried by index and stored in that order, so params[i].id == i.
    // SetParamByName sends this id to the plugin.
    for (FFUInt32 i = 0; i < count; ++i) {
        ParamInfo param;
        param.id = i;
        param.name = PointerText(library.CallValue(FF_GET_PARAMETER_NAME, i));
        param.type = library.CallValue(FF_GET_PARAMETER_TYPE, i).UIntValue;
        const FFMixed defaultAnswer = library.CallValue(FF_GET_PARAMETER_DEFAULT, i);
        // For text and file parameters the default answer is a text pointer; otherwise it holds
        // float bits. A numeric FF_FAIL leaves the default at 0.
        if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE)
            param.defaultText = PointerText(defaultAnswer);
        else if (defaultAnswer.UIntValue != FF_FAIL)
            param.defaultValue = FloatFromBits(defaultAnswer.UIntValue);

        // The struct is filled in both directions. It is prefilled with 0..1, the ParamInfo
        // defaults, and the answered values are copied only on FF_SUCCESS.
        RangeStruct range{i, 0.0f, 1.0f};
        if (library.CallPointer(FF_GET_RANGE, &range).UIntValue == FF_SUCCESS) {
            param.min = range.min;
            param.max = range.max;
        }
        if (param.type == FF_TYPE_OPTION) {
            const FFUInt32 elements = library.CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
            // If the plugin refuses the element count, elementNames stays empty. ResolveParamValue
            // then rejects every label and index for this parameter.
            for (FFUInt32 e = 0; elements != FF_FAIL && e < elements; ++e) {
                GetParamElementStruct request{i, e};
                param.elementNames.push_back(PointerText(library.CallPointer(FF_GET_PARAM_ELEMENT_NAME, &request)));
            }
        }
        if (instanceOrNull) param.displayName = DisplayName(library, instanceOrNull, i);
        out->params.push_back(std::move(param));
    }
    return true;
}

bool SetParamValue(const PluginLibrary& library, FFInstanceID instance, FFUInt32 index, float value) {
    SetParameterStruct request{};
    request.ParameterNumber = index;
    // Zeroing the pointer member before storing the float bits leaves the bytes beyond the 32-bit
    // value zero, as CallValue does.
    request.NewParameterValue.PointerValue = nullptr;
    request.NewParameterValue.UIntValue = BitsFromFloat(value);
    return library.CallPointer(FF_SET_PARAMETER, &request, instance).UIntValue == FF_SUCCESS;
}

float GetParamValue(const PluginLibrary& library, FFInstanceID instance, FFUInt32 index) {
    return FloatFromBits(library.CallValue(FF_GET_PARAMETER, index, instance).UIntValue);
}

bool ResolveParamValue(const PluginDescription& description, const std::string& name, const std::string& value,
                       const ParamInfo** param, float* number, std::string* error) {
    const ParamInfo* found = description.FindParam(name);
    // The error lists the nearest names and then all of them. Example: "Mux" with Mix and Gain
    // reports the nearest: "Mix" (parameters: Mix, Gain).
    if (!found) {
        std::vector<std::string> names;
        std::string known;
        for (const ParamInfo& p : description.params) {
            names.push_back(p.name);
            known += (known.empty() ? "" : ", ") + p.name;
        }
        *error = "unknown parameter \"" + name + "\"; the nearest: " + Nearest(names, name) + " (parameters: " + known +
                 ")";
        return false;
    }
    *param = found;
    // Options resolve in order: exact label (first wins among duplicates), then a unique folded
    // label, then a decimal index below the label count. The element position is sent as a float.
    if (found->type == FF_TYPE_OPTION) {
        const auto& labels = found->elementNames;
        for (size_t i = 0; i < labels.size(); ++i) {
            if (labels[i] == value) {
                *number = static_cast<float>(i);
                return true;
            }
        }
        if (const int folded = FoldedMatch(labels, value); folded >= 0) {
            *number = static_cast<float>(folded);
            return true;
        }
        // Digit-only text is tried as a label first. Example: labels "Off" and "On" with value "1"
        // give 1.0.
        unsigned long index = 0;
        if (ParseIndex(value, &index) && index < labels.size()) {
            *number = static_cast<float>(index);
            return true;
        }
        std::string known;
        for (size_t i = 0; i < labels.size(); ++i) known += (i ? ", " : "") + std::to_string(i) + " \"" + labels[i] + "\"";
        *error = "parameter " + found->name + " has no option \"" + value + "\"; the nearest: " + Nearest(labels, value) +
                 " (options: " + known + ")";
        return false;
    }
    // Text and file parameters are found but refused here, so CheckParamSets rejects them before
    // any instance exists.
    if (found->type == FF_TYPE_TEXT || found->type == FF_TYPE_FILE) {
        *error = "parameter " + found->name + " takes text, which this host does not set";
        return false;
    }
    // Any finite number is accepted for numeric types. Range is only reported by RangeWarnings,
    // never enforced.
    if (!ParseFloat(value, number)) {
        *error = "parameter " + found->name + " needs a number, not \"" + value + "\"";
        return false;
    }
    return true;
}

bool SetParamByName(const PluginLibrary& library, FFInstanceID instance, const PluginDescription& description,
                    const std::string& name, const std::string& value, std::string* error) {
    const ParamInfo* param = nullptr;
    float number = 0.0f;
    if (!ResolveParamValue(description, name, value, &param, &number, error)) return false;
    if (!SetParamValue(library, instance, param->id, number)) {
        *error = "plugin refused " + param->name + " = " + value + " (code 8)";
        return false;
    }
    return true;
}

bool CheckParamSets(const PluginDescription& description,
                    const std::vector<std::pair<std::string, std::string>>& sets, std::ostream& warnings,
                    std::string* error) {
    // A single RangeWarnings serves the whole list, so a parameter set out of range twice is
    // warned about once.
    RangeWarnings range;
    for (const auto& [name, value] : sets) {
        const ParamInfo* param = nullptr;
        float number = 0.0f;
        // Stops at the first pair that does not resolve. Warnings for earlier pairs have already
        // been written by then.
        if (!ResolveParamValue(description, name, value, &param, &number, error)) return false;
        range.Check(*param, number, warnings);
    }
    return true;
}

void RangeWarnings::Check(const ParamInfo& param, float value, std::ostream& out) {
    // Option indices are excluded because ResolveParamValue already bounded them by the label
    // count.
    const bool numeric = param.type != FF_TYPE_OPTION && param.type != FF_TYPE_TEXT && param.type != FF_TYPE_FILE;
    // set::insert gives false in .second for a name already warned about, which ends the check
    // silently.
    if (!numeric || (value >= param.min && value <= param.max) || !warned_.insert(param.name).second) return;
    // The line is assembled first and written in one piece, then flushed, so it appears whole and
    // at once.
    std::ostringstream text;
    text << "fxhost: warning: " << param.name << " = " << value << " is outside its range " << param.min << " .. "
         << param.max << " (sent as it is)\n";
    out << text.str() << std::flush;
}

const char* ParamTypeName(FFUInt32 type) {
    switch (type) {
    case FF_TYPE_BOOLEAN: return "boolean";
    case FF_TYPE_EVENT: return "event";
    case FF_TYPE_RED: return "red";
    case FF_TYPE_GREEN: return "green";
    case FF_TYPE_BLUE: return "blue";
    case FF_TYPE_XPOS: return "x";
    case FF_TYPE_YPOS: return "y";
    case FF_TYPE_STANDARD: return "float";
    case FF_TYPE_OPTION: return "option";
    case FF_TYPE_BUFFER: return "buffer";
    case FF_TYPE_INTEGER: return "integer";
    case FF_TYPE_FILE: return "file";
    case FF_TYPE_TEXT: return "text";
    default: return "unknown";
    }
}

}  // namespace fxhost
