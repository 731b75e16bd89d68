// The main program's specialised form for the look with every feature off.
// Each parameter in a short list of feature switches (the engine's: the 3D
// look and the motion reveal at 0; then those the effect declares with
// FXBase::AddFormSwitch) is compiled as that constant, so the code of every
// feature that is off drops out of the program: the same picture at a
// fraction of the cost. Any other combination draws with the main program
// itself, which computes the same picture with every feature's code in it.
// Only these two programs exist, both built at set-up and drawn in the
// first frame, so turning a feature on or off never waits for a compile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Plugin.h"
#include "ShaderProgram.h"

class MainVariants {
public:
    // A parameter (by index) and the value at which it is compiled as a constant.
    using Switch = ffglqs::Plugin::ConstantParam;
    // Before use.
    void SetSwitches(std::vector<Switch> list) { switches = std::move(list); }
    const std::vector<Switch>& Switches() const { return switches; }

    bool HasSwitches() const { return !switches.empty(); }

    // Whether every switch stands exactly at its value.
    template <typename ValueOf>
    bool AllHold(ValueOf&& valueOf) const {
        if (switches.empty()) return false;
        for (const Switch& s : switches)
            if (valueOf(s.parameter) != s.value) return false;
        return true;
    }

    // The form, built on the first call from `buildText`(the switches); null
    // when it failed to build (remembered until Release).
    template <typename BuildText>
    ffglex::ShaderProgram* Form(const std::string& vertexText, BuildText&& buildText) {
        if (form || failed) return failed ? nullptr : form.get();
        const std::string fragmentText = buildText(switches);
        failed = true;  // until the compile succeeds
        form = std::make_unique<ffglex::ShaderProgram>();
        failed = !form->Compile(vertexText, fragmentText);
        return failed ? nullptr : form.get();
    }

    bool Built() const { return form && !failed; }
    void Release() {
        if (form) form->Release();
        form.reset();
        failed = false;
    }

private:
    std::vector<Switch> switches;
    std::unique_ptr<ffglex::ShaderProgram> form;
    bool failed = false;
};
