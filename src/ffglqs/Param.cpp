/*
 * Stores parameter values; ParamOption also turns an incoming value into the index of a chosen
 * option.
 */
#include "Param.h"

#include <cmath>
#include <utility>

namespace ffglqs {

Param::Param(std::string paramName, FFUInt32 paramType, float initialValue)
    : value(initialValue), name(std::move(paramName)), type(paramType) {}

Param::~Param() = default;

void Param::SetValue(float newValue) { value = newValue; }

float Param::GetValue() const { return value; }

std::shared_ptr<ParamRange> ParamRange::Create(const std::string& name, float value, Range range) {
    return std::make_shared<ParamRange>(name, value, range);
}

ParamRange::ParamRange(const std::string& paramName, float initialValue, Range paramRange)
    : Param(paramName, FF_TYPE_STANDARD, initialValue), range(paramRange) {}

std::shared_ptr<ParamOption> ParamOption::Create(const std::string& name, Options options, int defaultIndex) {
    return std::make_shared<ParamOption>(name, std::move(options), defaultIndex);
}

ParamOption::ParamOption(const std::string& paramName, Options paramOptions, int defaultIndex)
    : Param(paramName, FF_TYPE_OPTION, 0.0f), options(std::move(paramOptions)) {
    // Called in the constructor body after options is set, so ParamOption's own SetValue checks
    // the default index.
    SetValue(static_cast<float>(defaultIndex));
}

void ParamOption::SetValue(float newValue) {
    // Values that name no option (NaN included) fall back to option 0.
    if (newValue > -1.0f && std::trunc(newValue) < static_cast<float>(options.size())) {
        selected = static_cast<size_t>(std::trunc(newValue));
        value = newValue;
    } else {
        selected = 0;
        value = 0.0f;
    }
}

}  // namespace ffglqs
