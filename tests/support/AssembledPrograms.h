// Every program the plugin can build, with the texts its own build steps
// assemble, plus the capability programs of the test effect: what the
// compiler tests check and shaderdump prints.
#pragma once

#include <string>
#include <utility>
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

using AssembledProgram = FXInspector::Program;

inline std::vector<AssembledProgram> AssembledPrograms() {
    VISO_Emberlag effect;
    StagesEffect stages;
    // Emberlag's main program and its specialised forms.
    std::vector<AssembledProgram> list = FXInspector(effect).EffectPrograms();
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
    for (AssembledProgram& program : FXInspector(stages).EffectPrograms()) {
        program.name = "stages-" + program.name;
        list.push_back(std::move(program));
    }
    return list;
}

}  // namespace fxtest
