// Parameter objects: a host parameter, a float uniform of the same name and
// a value the engine reads back by name.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FFGLInterface.h"

namespace ffglqs {

class Param {
public:
    Param(std::string name, FFUInt32 type, float value);
    virtual ~Param();
    virtual void SetValue(float newValue);
    virtual float GetValue() const;

    const std::string& GetName() const { return name; }
    FFUInt32 GetType() const { return type; }

protected:
    float value;

private:
    std::string name;
    FFUInt32 type;
};

// A float in its own units, reported to the host with its range.
class ParamRange : public Param {
public:
    struct Range {
        float min;
        float max;
    };

    static std::shared_ptr<ParamRange> Create(const std::string& name, float value, Range range);
    ParamRange(const std::string& name, float value, Range range);

    Range GetRange() const { return range; }

private:
    Range range;
};

// A list of named options; the value is the index the host sent.
class ParamOption : public Param {
public:
    // An option is its label: ParamOption::Create("Shape", {"Round", "Square"}, 0).
    // Hosts and programs see only the chosen option's index; `value` is kept
    // with the option and read by nothing.
    struct Option {
        Option(const char* label) : name(label) {}  // NOLINT: a label stands for its option
        Option(std::string label, float optionValue = 0.0f) : name(std::move(label)), value(optionValue) {}
        std::string name;
        float value = 0.0f;
    };
    using Options = std::vector<Option>;

    static std::shared_ptr<ParamOption> Create(const std::string& name, Options options, int defaultIndex);
    ParamOption(const std::string& name, Options options, int defaultIndex);

    void SetValue(float newValue) override;

    const Options& GetOptions() const { return options; }
    size_t GetSelectedIndex() const { return selected; }

private:
    Options options;
    size_t selected = 0;
};

}  // namespace ffglqs
