// The main program's specialised forms against the main program itself:
// the same pictures over a moving clip, built once per combination of
// switches and never again while the combination comes back.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "EngineHarness.h"
#include "MovingFigure.h"
#include "VISO_Emberlag.h"

namespace {

using fxtest::EngineHarness;

class MainVariants : public fxtest::GLTest {};

struct Setting {
    const char* name;
    float value;
};

struct VariantCase {
    const char* what;
    std::vector<Setting> settings;
};

// Renders `frames` frames of the moving figure and answers the outputs.
std::vector<std::vector<uint8_t>> Render(bool specialised, const VariantCase& c, int frames) {
    VISO_Emberlag effect;
    effect.SetSpecialisedForms(specialised);
    effect.GetParam("Scope")->SetValue(1.0f);  // person: the fields see the figure
    for (const Setting& s : c.settings) effect.GetParam(s.name)->SetValue(s.value);
    EngineHarness host(effect, 192, 108);
    EXPECT_TRUE(host.Ready());
    std::vector<std::vector<uint8_t>> outputs;
    for (int i = 0; i < frames; ++i) {
        host.Upload(fxtest::MovingFigure(192, 108, i));
        EXPECT_EQ(host.Frame(i / 60.0), FF_SUCCESS);
        outputs.push_back(host.Output());
    }
    return outputs;
}

TEST_F(MainVariants, EachFormDrawsWhatTheMainProgramDraws) {
    // The block pattern and the 3D look's noise follow the clock: only the
    // host's clock makes two runs see the same times.
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    const VariantCase cases[] = {
        {"defaults: 3D, volume and reveal off, full mix", {}},
        {"half mix", {{"Mix", 0.5f}}},
        {"volume on", {{"Volume_3D", 0.6f}}},
        {"3D look on, reveal requested but at 0", {{"Studio_3D", 0.7f}, {"Motion_Mode", 1.0f}, {"Motion", 0.0f}}},
        {"reveal on, mix 0", {{"Motion_Mode", 1.0f}, {"Mix", 0.0f}}},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reference = Render(false, c, 12);
        const auto specialised = Render(true, c, 12);
        size_t differing = 0, values = 0;
        int worst = 0;
        for (size_t f = 0; f < reference.size(); ++f)
            for (size_t i = 0; i < reference[f].size(); ++i, ++values) {
                differing += reference[f][i] != specialised[f][i] ? 1 : 0;
                worst = std::max(worst, std::abs(int(reference[f][i]) - int(specialised[f][i])));
            }
        EXPECT_EQ(differing, 0u) << "of " << values << " values; worst difference " << worst;
    }
}

TEST_F(MainVariants, AFormIsBuiltOnceForItsCombinationAndReusedAfterwards) {
    VISO_Emberlag effect;
    EngineHarness host(effect, 64, 36);
    ASSERT_TRUE(host.Ready());
    // GL set-up built the form of the defaults, so the first frame waits for nothing.
    EXPECT_EQ(effect.GetMainVariantCount(), 1);
    const GLuint defaults = effect.GetMainProgramId();
    EXPECT_EQ(host.Frame(0.0), FF_SUCCESS);
    EXPECT_EQ(effect.GetMainProgramId(), defaults);

    struct Step {
        const char* name;
        float value;
        int forms;          // built so far
        bool defaultsForm;  // draws with the form of the defaults
    } steps[] = {
        {"Studio_3D", 0.5f, 2, false},  // a new combination: one more form
        {"Studio_3D", 0.0f, 2, true},   // back: the same form, nothing built
        {"Volume_3D", 0.25f, 3, false},
        {"Volume_3D", 0.0f, 3, true},
        {"Volume_3D", 0.25f, 3, false},  // seen before
    };
    double t = 1.0 / 60.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.value));
        effect.GetParam(s.name)->SetValue(s.value);
        EXPECT_EQ(host.Frame(t), FF_SUCCESS);
        t += 1.0 / 60.0;
        EXPECT_EQ(effect.GetMainVariantCount(), s.forms);
        EXPECT_EQ(effect.GetMainProgramId() == defaults, s.defaultsForm);
    }
}

}  // namespace
