// The main program's specialised forms. Each parameter in a short list of
// feature switches (the engine's: the 3D look and the motion reveal at 0;
// then those the effect declares with FXBase::AddFormSwitch) can be
// compiled in as that constant, so the code of every feature that is off
// drops out of the program: the same picture at a fraction of the cost.
// A form holds every switch but those it leaves free (form 0 leaves none
// free: the usual look). A frame draws with the first form whose held
// switches all stand at their values, else with the main program itself,
// which computes the same picture with every feature's code in it. Every
// form is built at set-up and drawn in the first frame, so turning a
// feature on or off never waits for a compile.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Plugin.h"
#include "ShaderProgram.h"

class MainVariants {
public:
    // A parameter (by index) and the value at which it is compiled as a constant.
    using Switch = ffglqs::Plugin::ConstantParam;
    // Before use: the switches, which also makes form 0 (none free).
    void SetSwitches(std::vector<Switch> list) {
        switches = std::move(list);
        forms.clear();
        if (!switches.empty()) forms.emplace_back().held = switches;
    }
    // Before use: a form leaving these parameters (by index) free, after
    // the forms added before it. Ignored when it would hold no switch or
    // the same switches as a form before it.
    void AddForm(const std::vector<size_t>& freeParameters) {
        Form form;
        for (const Switch& s : switches)
            if (std::find(freeParameters.begin(), freeParameters.end(), s.parameter) == freeParameters.end())
                form.held.push_back(s);
        const bool known =
            std::any_of(forms.begin(), forms.end(), [&form](const Form& other) { return other.held == form.held; });
        if (!form.held.empty() && !known) forms.push_back(std::move(form));
    }
    size_t FormCount() const { return forms.size(); }

    // The switches form `index` compiles in as constants (none for an unknown index).
    std::vector<Switch> Held(size_t index) const { return index < forms.size() ? forms[index].held : std::vector<Switch>(); }

    // The first form whose held switches all stand exactly at their values; -1 when none.
    template <typename ValueOf>
    int Select(ValueOf&& valueOf) const {
        for (size_t i = 0; i < forms.size(); ++i) {
            bool hold = true;
            for (const Switch& s : forms[i].held) hold = hold && valueOf(s.parameter) == s.value;
            if (hold) return static_cast<int>(i);
        }
        return -1;
    }

    // Form `index`, built on the first call from `buildText`(its held
    // switches) and named by `label` in a failed build's report; null when it
    // failed to build (remembered until Release) or the index is unknown.
    template <typename BuildText>
    ffglex::ShaderProgram* Build(size_t index, const std::string& vertexText, BuildText&& buildText,
                                 ffglex::ShaderProgram::Label label = {}) {
        if (index >= forms.size()) return nullptr;
        Form& form = forms[index];
        if (form.program || form.failed) return form.failed ? nullptr : form.program.get();
        const std::string fragmentText = buildText(form.held);
        form.failed = true;  // until the compile succeeds
        form.program = std::make_unique<ffglex::ShaderProgram>();
        form.program->SetLabel(std::move(label));
        form.failed = !form.program->Compile(vertexText, fragmentText);
        return form.failed ? nullptr : form.program.get();
    }
    // Form `index` when built; else null.
    ffglex::ShaderProgram* Built(size_t index) const {
        return index < forms.size() && forms[index].program && !forms[index].failed ? forms[index].program.get()
                                                                                      : nullptr;
    }
    void Release() {
        for (Form& form : forms) {
            if (form.program) form.program->Release();
            form.program.reset();
            form.failed = false;
        }
    }

private:
    struct Form {
        std::vector<Switch> held;
        std::unique_ptr<ffglex::ShaderProgram> program;
        bool failed = false;
    };

    std::vector<Switch> switches;
    std::vector<Form> forms;
};
