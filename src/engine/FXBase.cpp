// Engine construction: the features an effect states, its capabilities and
// forms, the engine parameters and their display names; and the host
// layer's calls, which the engine carries out.
#include "FXBase.h"

#include <algorithm>

#include "FXEngine.h"
#include "platform.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// The engine exists before any parameter is added, so every setter below can write its config at
// once; the unique_ptr owns it for the effect's whole life.
FXBase::FXBase() : engine(std::make_unique<FXEngine>(*this)) {}
FXBase::~FXBase() = default;

void FXBase::OnMainUniforms() {}
void FXBase::OnMainDrawn() {}
void FXBase::OnFieldsReady() {}

// Replaces the whole options set; SetupEngine reads it once, so a later call changes nothing
// already decided.
void FXBase::SetEngineOptions(const EngineOptions& options) { engine->config.options = options; }

// Negative frame counts become 0, which leaves the echo off.
void FXBase::EnableHistory(int frames, float scale, float delaySeconds) {
    EngineConfig& c = engine->config;
    c.historyFrames = std::max(frames, 0);
    c.historyScale = scale;
    c.historyDelay = delaySeconds;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    EngineConfig& c = engine->config;
    c.preEnabled = true;
    c.preScale = scale;
    c.prePixelBudget = pixelBudget;
    c.preFixedWidth = fixedWidth;
    c.preFixedHeight = fixedHeight;
}

void FXBase::EnableState(float scale, int iterations) {
    EngineConfig& c = engine->config;
    c.stateEnabled = true;
    c.stateScale = scale;
    c.stateIterations = iterations;
}

// Kept in call order; ConfigureForms later drops names no parameter carries.
void FXBase::AddFormSwitch(const char* name, float value) { engine->config.formSwitches.emplace_back(name, value); }

void FXBase::AddFreeForm(std::vector<std::string> freeSwitches) {
    engine->config.freeForms.push_back(std::move(freeSwitches));
}

// The file pointer itself is stored, not a copy of its characters, so they need to stay valid
// while the engine reports compile messages.
void FXBase::SetupEngine(const GLSLText& effectSource, bool withMake3D, int materialForAuto, int defaultScope) {
    engine->config.effectFile = effectSource.file;
    engine->config.effectLine = effectSource.line;
    SetupEngine(effectSource.text, withMake3D, materialForAuto, defaultScope);
}

void FXBase::SetupEngine(const char* effectSource, bool withMake3D, int materialForAuto, int defaultScope) {
    EngineConfig& c = engine->config;
    // Counted before the engine adds any, so it marks where the effect's parameters end and the
    // engine's begin.
    c.effectParamCount = GetNumParams();
    const EngineOptions& stated = c.options;
    c.autoMaterial = std::clamp(materialForAuto, 0, 9);
    // A stated look3D overrides the make3D argument either way.
    c.make3D = stated.look3D.value_or(withMake3D);
    const std::string effectText = effectSource != nullptr ? effectSource : "";

    // Motion: an effect that declares its own motion sensitivity manages
    // motion itself, unless it states otherwise.
    const bool ownSensitivity = GetParam("Motion_Sens") != nullptr;
    // Unstated, motion is on exactly when the effect has no Motion_Sens; stated on with the
    // effect's own Motion_Sens, the engine keeps that one and adds no second.
    if (stated.motion.value_or(!ownSensitivity)) {
        c.revealEnabled = true;
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        if (!ownSensitivity) AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
        c.motionEnabled = true;
    } else {
        c.revealEnabled = false;
    }

    // Effects that read the body physics themselves get no generic displacement.
    c.genericInertia = stated.genericInertia.value_or(effectText.find("bodyVel") == std::string::npos &&
                                                      effectText.find("inertia") == std::string::npos);
    // Unstated, debris is on.
    c.debrisEnabled = stated.debris.value_or(true);

    // The lit looks read their field-rate inputs from the look field.
    c.volumeLook = effectText.find("vol3D") != std::string::npos;
    // The look field is needed for the 3D look or for an effect text that calls vol3D.
    c.lookFieldUsed = c.make3D || c.volumeLook;

    if (c.make3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
    // "Inertia" scales the body's spring wherever it acts: the generic
    // displacement and the debris. An effect that states its features and
    // takes neither gets no control that would do nothing.
    const bool statedAny = stated.genericInertia || stated.motion || stated.look3D || stated.debris;
    // A field set even to false counts as stated: options with only debris off still get Inertia
    // through the default generic inertia, while options with both debris and genericInertia off
    // get none.
    AddEngineParams(defaultScope, c.debrisEnabled, !statedAny || c.genericInertia || c.debrisEnabled);

    for (FFUInt32 id = 0; id < GetNumParams(); ++id) {
        std::string display = FindParamRecord(id)->name;
        std::replace(display.begin(), display.end(), '_', ' ');
        SetParamDisplayName(id, display, false);
    }

    // Shaders are assembled only after every parameter exists and carries its display name.
    engine->AssembleShaders(effectText);
    // For comparing pictures: the lit looks' straightforward form.
    static const bool referenceLooksAtLoad = platform::HasEnv("FX_REFERENCE_LOOKS");
    if (referenceLooksAtLoad) engine->SetReferenceLooks(true);
    // Forms come last because their switches are matched to parameters by name, which needs the
    // full list.
    engine->ConfigureForms();
}

// Built on the first call and shared; it lists every engine name, such as Debris or Inertia, even
// when this effect left it out.
const std::vector<std::string>& FXBase::EngineParamNames() {
    static const std::vector<std::string> names = {
        "Motion_Mode", "Motion",      "Motion_Sens", "Motion_Decay", "Studio_3D", "Debris",      "Collide",     "Ground",
        "Material",    "Edge_Smooth", "Inertia",     "Scope",        "Mask_Source", "Luma_Key", "Render_Scale"};
    return names;
}

void FXBase::AddEngineParams(int defaultScope, bool debris, bool inertiaControl) {
    // The debris controls come only with debris on; without them Material's "Auto" row has no
    // control to pick it.
    if (debris) {
        AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamOption::Create("Material",
                                     {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                                      "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                                     0));
    }
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    if (inertiaControl) AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, defaultScope == 2 ? 0 : 1));
    AddParam(ParamOption::Create("Mask_Source", {"Alpha (ZedAlpha)", "Luma Key"}, defaultScope == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));
}

ffglex::ShaderProgram& FXBase::MainProgram() { return engine->MainProgram(); }

float FXBase::ParamOr(std::string_view name, float fallback) const { return engine->ParamOr(name, fallback); }

// Any program failing to build fails the host's GL set-up.
FFUInt32 FXBase::OnInitGL() { return engine->BuildPrograms() ? FF_SUCCESS : FF_FAIL; }

FFUInt32 FXBase::OnRender(ProcessOpenGLStruct* process) { return engine->Render(process); }

// Frees the engine's GL objects; the engine itself lives on until the effect is destroyed.
void FXBase::OnDeInitGL() { engine->ReleaseResources(); }

ffglex::ShaderProgram& FXBase::FrameProgram() { return engine->FrameProgram(); }
