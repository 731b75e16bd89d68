// Specialised forms of the main program. Each parameter in a short list of
// feature switches (the 3D look, the volume look, the motion reveal, the
// generic inertia at 0; the blend with the input at its full-effect end)
// that stands exactly at its switch value is compiled as that constant, so
// the code of every feature that is off drops out of the program: the same
// picture at a fraction of the cost. A form is built the first time
// its combination is used and kept until GL clean-up; the main program
// itself serves the combination with no switch at 0 and any form that
// cannot be built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Plugin.h"
#include "ShaderProgram.h"

class MainVariants {
public:
    // A parameter (by index) and the value at which it is compiled as a constant.
    using Switch = ffglqs::Plugin::ConstantParam;
    // Before use (at most 16).
    void SetSwitches(std::vector<Switch> list);
    const std::vector<Switch>& Switches() const { return switches; }

    // Bit k set: switch k stands exactly at its value.
    template <typename ValueOf>
    uint32_t KeyFor(ValueOf&& valueOf) const {
        uint32_t key = 0;
        for (size_t k = 0; k < switches.size(); ++k)
            if (valueOf(switches[k].parameter) == switches[k].value) key |= 1u << k;
        return key;
    }

    // The form for `key`, built on first use from `buildText`(the switches
    // at their values); null for key 0 or a form that failed to build (the
    // failure is remembered until Release).
    template <typename BuildText>
    ffglex::ShaderProgram* Get(uint32_t key, const std::string& vertexText, BuildText&& buildText) {
        if (key == 0) return nullptr;
        for (Variant& v : variants)
            if (v.key == key) return v.failed ? nullptr : v.program.get();
        return Build(key, vertexText, buildText(Constants(key)));
    }

    int BuiltCount() const;
    void Release();

private:
    struct Variant {
        uint32_t key = 0;
        bool failed = false;
        std::unique_ptr<ffglex::ShaderProgram> program;
    };
    std::vector<Switch> Constants(uint32_t key) const;
    ffglex::ShaderProgram* Build(uint32_t key, const std::string& vertexText, const std::string& fragmentText);

    std::vector<Switch> switches;
    std::vector<Variant> variants;
};
