// The engine's programs and render targets: built at GL set-up or lazily,
// re-created when a size rule changes, released at clean-up.
#include <algorithm>

#include "FXBase.h"
#include "FXEngine.h"

void FXEngine::ConfigureForms() {
    // The engine's own feature switches of the main program's specialised
    // form, the 3D look and the motion reveal off (at 0), then the effect's.
    const auto& params = effect.GetParams();
    std::vector<std::pair<std::string, float>> named = {{"Studio_3D", 0.0f}, {"Motion_Mode", 0.0f}};
    named.insert(named.end(), config.formSwitches.begin(), config.formSwitches.end());
    std::vector<MainVariants::Switch> switches;
    for (const auto& s : named)
        for (size_t index = 0; index < params.size(); ++index)
            if (params[index]->GetName() == s.first) switches.push_back({index, s.second});
    MainVariants& variants = mainPass.Variants();
    variants.SetSwitches(std::move(switches));
    auto indicesOf = [&params](const std::vector<std::string>& names) {
        std::vector<size_t> indices;
        for (size_t index = 0; index < params.size(); ++index)
            if (std::find(names.begin(), names.end(), params[index]->GetName()) != names.end())
                indices.push_back(index);
        return indices;
    };
    // The motion reveal alone: a look performers turn on by itself, which
    // the main program would draw with the code of every other look in it.
    if (config.revealEnabled) variants.AddForm(indicesOf({"Motion_Mode"}));
    for (const auto& names : config.freeForms) variants.AddForm(indicesOf(names));
}

bool FXEngine::BuildPrograms() {
    // Programs first used later are started first: with the driver's
    // parallel compile they build while the rest is made. Their failure only
    // latches their feature off (no reveal, full scale, no debris).
    mainPass.StartBlit();
    if (config.debrisEnabled) debris.StartPrograms();
    if (ReadsLookField() && !lookField.Start()) return false;
    // In this order; the first failure stops the set-up.
    fields.Configure(config.motionEnabled, config.genericInertia);
    if (!fields.BuildMaskPrograms()) return false;
    const std::string& vertexText = effect.GetVertexShaderText();
    if (config.stateEnabled &&
        !statePasses.BuildProgram(vertexText, effect.BuildFragmentText(config.stateSource),
                                  {"state", config.sourceNames}))
        return false;
    if (config.preEnabled &&
        !prePass.BuildProgram(vertexText, effect.BuildFragmentText(config.preSource), {"pre", config.sourceNames}))
        return false;
    if (config.historyFrames > 0 && !echoRing.BuildProgram()) return false;
    if (!fields.BuildOtherPrograms()) return false;
    if (!stabiliser.BuildProgram(config.revealEnabled)) return false;
    if (ReadsLookField() && !lookField.Finish()) return false;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Every specialised form, whatever the parameters now, then the form for them.
    if (!mainPass.Build(vertexText, FormText())) return false;
    FrameProgram();
    return true;
}

MainPass::FragmentText FXEngine::FormText() const {
    return [this](const std::vector<MainVariants::Switch>& constants, int tileForm) {
        const std::string& body = effect.fragmentBody;
        return effect.BuildFragmentText(
            tileForm == 0 ? body : "#define FX_TILE_FORM " + std::to_string(tileForm) + "\n" + body, constants);
    };
}

ffglex::ShaderProgram& FXEngine::FrameProgram() {
    const auto& params = effect.GetParams();
    return mainPass.Choose([&params](size_t i) { return params[i]->GetValue(); });
}

void FXEngine::ReleaseResources() {
    mainPass.Release();
    fields.Release();
    stabiliser.Release();
    lookField.Release();
    echoRing.Release();
    prePass.Release();
    statePasses.Release();
    debris.Release();
    perfLog.ReleaseGL();
    passTimerHold.Release();
}

bool FXEngine::EnsureFieldSet(GLuint fieldHeight) {
    bool created = false;
    if (!fields.Ensure(fieldHeight, &created)) return false;
    // A new set starts the physics clock afresh.
    if (created) lastPhysicsTime = -1.0;
    // Made with the fields, so that turning a lit look on makes nothing.
    return !ReadsLookField() || lookField.Ensure(AnalysisFields::kWidth, fieldHeight);
}
