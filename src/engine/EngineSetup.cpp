// Engine construction: configuration, the engine parameters and their
// display names.
#include <algorithm>

#include "FXBase.h"
#include "platform.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

FXBase::FXBase() = default;
FXBase::~FXBase() = default;

void FXBase::OnMainUniforms() {}
void FXBase::OnMainDrawn() {}
void FXBase::OnFieldsReady() {}

// Negative frame counts become 0, which leaves the echo off; scale and delay are kept as given,
// with no range check.
void FXBase::EnableHistory(int frames, float scale, float delaySeconds) {
    historyFrames = std::max(frames, 0);
    historyScale = scale;
    historyDelay = delaySeconds;
}

// Turns the pre pass on; scale, budget and fixed sizes are stored as given, unchecked.
void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preFixedWidth = fixedWidth;
    preFixedHeight = fixedHeight;
}

// Turns state on; the iteration count is stored as given, without clamping.
void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateScale = scale;
    stateIterations = iterations;
}

// Switches pile up in call order; a name that matches no parameter later adds no switch, because
// SetupEngine keeps only names it finds.
void FXBase::AddFormSwitch(const char* name, float value) { formSwitches.emplace_back(name, value); }

void FXBase::AddFreeForm(std::vector<std::string> freeSwitches) { freeForms.push_back(std::move(freeSwitches)); }

// Order matters: Motion_Sens is looked up before the engine adds its own, so only an effect's
// declaration turns the reveal off; the switches are matched only after every parameter exists, so
// they can find engine parameters such as Studio_3D.
void FXBase::SetupEngine(const char* effectSource, bool withMake3D, int materialForAuto, int defaultScope) {
    // An out-of-range row is pulled to the nearest end, e.g. 12 becomes 9 and -1 becomes 0.
    autoMaterial = std::clamp(materialForAuto, 0, 9);
    make3D = withMake3D;
    // A null source is read as empty text, so every search below misses: generic inertia stays on
    // and the look field follows make3D alone.
    const std::string effectText = effectSource != nullptr ? effectSource : "";

    // An effect that declares its own motion sensitivity manages motion itself.
    if (GetParam("Motion_Sens") == nullptr) {
        revealEnabled = true;
        // Starts at index 0, "No Motion", so the reveal is off until a performer picks "Motion".
        AddParam(ParamOption::Create("Motion_Mode", {{"No Motion", 0.0f}, {"Motion", 0.0f}}, 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
        motionEnabled = true;
    } else {
        revealEnabled = false;
    }

    // Effects that read the body physics themselves get no generic displacement.
    genericInertia =
        effectText.find("bodyVel") == std::string::npos && effectText.find("inertia") == std::string::npos;

    // The lit looks read their field-rate inputs from the look field.
    lookFieldUsed = make3D || effectText.find("vol3D") != std::string::npos;

    if (make3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
    AddEngineParams(defaultScope);

    // Each underscore in a name becomes a space, e.g. Motion_Decay shows as "Motion Decay"; the
    // effect's own parameters get the same treatment.
    for (FFUInt32 id = 0; id < GetNumParams(); ++id) {
        std::string display = FindParamRecord(id)->name;
        std::replace(display.begin(), display.end(), '_', ' ');
        SetParamDisplayName(id, display, false);
    }

    AssembleShaders(effectText);
    // For comparing pictures: the lit looks' straightforward form.
    static const bool referenceLooksAtLoad = platform::HasEnv("FX_REFERENCE_LOOKS");
    // The flag is a function-local static, so the environment is read once, at the first
    // SetupEngine in the process, and every later effect reuses that answer.
    if (referenceLooksAtLoad) SetReferenceLooks(true);

    // The engine's own feature switches of the main program's specialised
    // form, the 3D look and the motion reveal off (at 0), then the effect's.
    std::vector<std::pair<std::string, float>> named = {{"Studio_3D", 0.0f}, {"Motion_Mode", 0.0f}};
    // Engine switches come first, the effect's after; a name given twice yields a switch for each
    // time.
    named.insert(named.end(), formSwitches.begin(), formSwitches.end());
    std::vector<MainVariants::Switch> switches;
    // Every name is compared with every parameter, so a switch whose parameter is absent, such as
    // Studio_3D without make3D, is dropped.
    for (const auto& s : named)
        for (size_t index = 0; index < params.size(); ++index)
            if (params[index]->GetName() == s.first) switches.push_back({index, s.second});
    mainVariants.SetSwitches(std::move(switches));
    // Indices come out in parameter order, not in the order of the names, and unknown names are
    // skipped; a list of only unknown names gives an empty form.
    auto indicesOf = [this](const std::vector<std::string>& names) {
        std::vector<size_t> indices;
        for (size_t index = 0; index < params.size(); ++index)
            if (std::find(names.begin(), names.end(), params[index]->GetName()) != names.end()) indices.push_back(index);
        return indices;
    };
    // The motion reveal alone: a look performers turn on by itself, which
    // the main program would draw with the code of every other look in it.
    if (revealEnabled) mainVariants.AddForm(indicesOf({"Motion_Mode"}));
    // The effect's free forms follow the reveal form, in the order they were declared.
    for (const auto& names : freeForms) mainVariants.AddForm(indicesOf(names));
}

// Added in this fixed order after the effect's own parameters, which fixes their indices.
void FXBase::AddEngineParams(int defaultScope) {
    AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Material",
                                 {{"None", 0.0f},
                                  {"Auto", 0.0f},
                                  {"Fragment", 0.0f},
                                  {"Solid", 0.0f},
                                  {"Leaf Paper", 0.0f},
                                  {"Water", 0.0f},
                                  {"Viscous", 0.0f},
                                  {"Gas Fire", 0.0f},
                                  {"Light", 0.0f},
                                  {"Sparks", 0.0f},
                                  {"Sand Dust", 0.0f},
                                  {"Digital", 0.0f}},
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    // defaultScope 2 starts at "Full Frame" (index 0); 0 and 1 start at "Person".
    AddParam(ParamOption::Create("Scope", {{"Full Frame", 0.0f}, {"Person", 0.0f}}, defaultScope == 2 ? 0 : 1));
    // Only defaultScope 1 starts at "Luma Key"; 0 and 2 keep alpha.
    AddParam(ParamOption::Create("Mask_Source", {{"Alpha (ZedAlpha)", 0.0f}, {"Luma Key", 0.0f}},
                                 defaultScope == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", {{"Auto", 0.0f}, {"Full", 0.0f}, {"75%", 0.0f}, {"50%", 0.0f}}, 0));
}
