// Every program the plugin can build, with the texts its own build steps
// assemble, plus the capability programs of the test effect: what the
// compiler tests check and shaderdump prints.
#pragma once

#include <string>
#include <vector>

#include "AnalysisFields.h"
#include "DebrisCompositeShaders.h"
#include "DebrisSimShader.h"
#include "FieldShaders.h"
#include "PassShaders.h"
#include "StagesEffect.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace fxtest {

struct AssembledProgram {
    std::string name;
    std::string vertex, fragment;
};

inline std::vector<AssembledProgram> AssembledPrograms() {
    VISO_Emberlag effect;
    StagesEffect stages;
    const std::string effectVS = effect.GetVertexShaderText();
    const std::string stagesVS = stages.GetVertexShaderText();
    std::vector<AssembledProgram> list = {
        {"main", effectVS, effect.BuildFragmentText(FXInspector(effect).GetMainSource())},
        {"main-specialised", effectVS, FXInspector(effect).BuildSpecialisedMainText(0)},
        {"main-specialised-reveal", effectVS, FXInspector(effect).BuildSpecialisedMainText(1)},
        {"main-specialised-volume", effectVS, FXInspector(effect).BuildSpecialisedMainText(2)},
    };
    for (int shape = 0; shape < kDebrisShapeCount; ++shape)
        list.push_back({"debris-composite-shape" + std::to_string(shape), kDebrisTileVS, DebrisBinnedCompositeFS(shape)});
    const auto pass = [&list](const std::string& name, const std::string& fragment) {
        list.push_back({name, kPassVS, fragment});
    };
    pass("debris-composite-direct", kDebrisCompositeFS);
    pass("debris-base", DebrisBaseFS(false));
    pass("debris-base-same-size", DebrisBaseFS(true));
    pass("debris-sim", kDebrisSimFS);
    pass("debris-atlas", kDebrisAtlasFS);
    pass("debris-bounds", kDebrisBoundsFS);
    pass("debris-bin", kDebrisBinFS);
    for (int motion = 0; motion < 2; ++motion)
        pass("mask-motion" + std::to_string(motion), WithDefine("FX_WITH_MOTION", motion, kMaskFS));
    pass("blur-horizontal", WithDefine("FX_HORIZONTAL", 1, kBlurFS));
    pass("blur-vertical", WithDefine("FX_HORIZONTAL", 0, kBlurFS));
    pass("flow", WithDefine("FX_FLOW_MARGIN", static_cast<int>(AnalysisFields::kFlowMargin), kFlowFS));
    pass("physics", kPhysFS);
    pass("inertia", kInertiaFS);
    pass("stabilise-same-size", WithDefine("FX_SAME_SIZE", 1, kStabFS));
    pass("stabilise-scaled", WithDefine("FX_SAME_SIZE", 0, kStabFS));
    pass("reveal", kHistFS);
    pass("look", kLookFS);
    pass("blit", kBlitFS);
    pass("echo-copy", kEchoCopyFS);
    // The capability passes: pre, state and a main program without the 3D
    // look or motion reveal.
    list.push_back({"stages-main", stagesVS, stages.BuildFragmentText(FXInspector(stages).GetMainSource())});
    list.push_back({"stages-pre", stagesVS, stages.BuildFragmentText(FXInspector(stages).GetPreSource())});
    list.push_back({"stages-state", stagesVS, stages.BuildFragmentText(FXInspector(stages).GetStateSource())});
    return list;
}

}  // namespace fxtest
