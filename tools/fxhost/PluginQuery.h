// Everything a host reads from a plugin before and around instantiation, and
// setting parameters by name.
#pragma once

#include "PluginLibrary.h"

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

struct ParamInfo {
    FFUInt32 id = 0;
    std::string name;
    std::string displayName;  // empty without an instance
    FFUInt32 type = 0;
    float defaultValue = 0.0f;  // numeric types; option parameters: the default index
    std::string defaultText;    // text and file parameters
    float min = 0.0f, max = 1.0f;
    std::vector<std::string> elementNames;  // option parameters
};

struct PluginDescription {
    FFUInt32 apiMajor = 0, apiMinor = 0;
    std::string uniqueId, name;
    FFUInt32 type = 0;
    FFUInt32 versionMajor = 0, versionMinor = 0;
    std::string description, about;
    FFUInt32 minInputs = 0, maxInputs = 0;
    bool setTime = false;
    std::vector<ParamInfo> params;

    // By name, else display name, else either in any case with spaces for
    // underscores when that names one parameter; nullptr otherwise.
    const ParamInfo* FindParam(const std::string& nameOrDisplayName) const;
};

// Instance-less queries (codes 0, 13, 10, 4 and the per-parameter ones). Display
// names (code 51) need an instance: pass one, or nullptr to leave them empty.
bool DescribePlugin(const PluginLibrary& library, FFInstanceID instanceOrNull, PluginDescription* out,
                    std::string* error);

// Finds the parameter (FindParam) and the number to send for a value text: a
// float, or for option parameters an element label (exact, else in any case
// when that names one) or an element index. false + error text naming the
// problem and the nearest name or label.
bool ResolveParamValue(const PluginDescription& description, const std::string& name, const std::string& value,
                       const ParamInfo** param, float* number, std::string* error);

// Every Name=Value resolves (ResolveParamValue), with a warning on
// `warnings` for a value outside its parameter's range (RangeWarnings).
// false + the first fault's error text.
bool CheckParamSets(const PluginDescription& description,
                    const std::vector<std::pair<std::string, std::string>>& sets, std::ostream& warnings,
                    std::string* error);

// ResolveParamValue, then code 8 on the instance.
bool SetParamByName(const PluginLibrary& library, FFInstanceID instance, const PluginDescription& description,
                    const std::string& name, const std::string& value, std::string* error);

// Code 8 / code 9 with a float value.
bool SetParamValue(const PluginLibrary& library, FFInstanceID instance, FFUInt32 index, float value);
float GetParamValue(const PluginLibrary& library, FFInstanceID instance, FFUInt32 index);

const char* ParamTypeName(FFUInt32 type);  // "float", "option", ...

// Values outside a numeric parameter's range go to the plugin as they are
// (it must keep them); the user hears of it once per parameter:
// "fxhost: warning: Mix = 2 is outside its range 0 .. 1 (sent as it is)".
class RangeWarnings {
public:
    void Check(const ParamInfo& param, float value, std::ostream& out);

private:
    std::set<std::string> warned_;
};

}  // namespace fxhost
