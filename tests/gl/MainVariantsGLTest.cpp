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
#include "ProgramCache.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;

class MainVariants : public fxtest::GLTest {};

using fxtest::Setting;

// A setting changed before a frame, as a performer does mid-run.
struct Change {
    int frame;
    Setting setting;
};

struct VariantCase {
    const char* what;
    std::vector<Setting> settings;
    size_t form;  // the form the specialised run draws with (while nothing changes)
    std::vector<Change> changes = {};
};

// Renders `frames` frames of the moving figure and answers the outputs.
std::vector<std::vector<uint8_t>> Render(bool specialised, const VariantCase& c, int frames) {
    VISO_Emberlag effect;
    FXInspector(effect).SetSpecialisedForms(specialised);
    effect.GetParam("Scope")->SetValue(1.0f);  // person: the fields see the figure
    for (const Setting& s : c.settings) effect.GetParam(s.name)->SetValue(s.value);
    EngineHarness host(effect, 192, 108);
    EXPECT_TRUE(host.Ready());
    std::vector<std::vector<uint8_t>> outputs;
    for (int i = 0; i < frames; ++i) {
        for (const Change& change : c.changes)
            if (change.frame == i) effect.GetParam(change.setting.name)->SetValue(change.setting.value);
        host.Upload(fxtest::MovingFigure(192, 108, i));
        EXPECT_EQ(host.Frame(i / 60.0), FF_SUCCESS);
        outputs.push_back(host.Output());
        if (!c.changes.empty() && specialised) continue;  // the form follows the changes
        const GLuint expected = specialised ? FXInspector(effect).GetFormProgramId(c.form) : FXInspector(effect).GetGeneralProgramId();
        EXPECT_NE(expected, 0u);
        EXPECT_EQ(FXInspector(effect).GetMainProgramId(), expected) << "frame " << i;
    }
    return outputs;
}

TEST_F(MainVariants, TheFormsDrawWhatTheMainProgramDraws) {
    // The block pattern follows the clock: only the host's clock makes two
    // runs see the same times.
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    const VariantCase cases[] = {
        {"defaults: 3D, volume and reveal off, full mix", {}, 0},
        {"defaults with a moshier, warmer look", {{"Mosh", 1.0f}, {"Warmth", 1.0f}, {"Block", 0.1f}}, 0},
        {"the motion reveal alone", {{"Motion_Mode", 1.0f}}, 1},
        {"the motion reveal alone, half shown, quick", {{"Motion_Mode", 1.0f}, {"Motion", 0.5f}, {"Motion_Sens", 1.0f}}, 1},
        {"the volume look alone", {{"Volume_3D", 0.8f}}, 2},
        {"the volume look with the reveal", {{"Volume_3D", 0.8f}, {"Motion_Mode", 1.0f}}, 2},
        // Looks switched mid-run: a form that reads the look field after
        // frames drawn by one that does not must see this frame's field.
        {"the 3D look on at frame 6, off at frame 9", {}, 0, {{6, {"Studio_3D", 1.0f}}, {9, {"Studio_3D", 0.0f}}}},
        {"the volume look on at frame 7", {}, 0, {{7, {"Volume_3D", 0.8f}}}},
        {"the 3D look on at 6, the volume look on at 7, the 3D look off at 9",
         {},
         0,
         {{6, {"Studio_3D", 1.0f}}, {7, {"Volume_3D", 0.8f}}, {9, {"Studio_3D", 0.0f}}}},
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
        // The form computes "Mix" 1 as exactly the processed colour; the main
        // program's mix( input, processed, 1.0 ) can land one float step off
        // it, which now and then rounds to the neighbouring 8-bit value.
        EXPECT_LE(worst, 1);
        EXPECT_LE(double(differing), 1e-3 * double(values)) << "of " << values << " values";
    }
}

TEST_F(MainVariants, TurningFeaturesOnAndOffBuildsNothing) {
    VISO_Emberlag effect;
    EngineHarness host(effect, 64, 36);
    ASSERT_TRUE(host.Ready());
    // GL set-up built the forms; the first frame draws with that of the defaults.
    EXPECT_TRUE(FXInspector(effect).HasSpecialisedForm(0));
    EXPECT_TRUE(FXInspector(effect).HasSpecialisedForm(1));
    EXPECT_TRUE(FXInspector(effect).HasSpecialisedForm(2));
    EXPECT_EQ(host.Frame(0.0), FF_SUCCESS);
    EXPECT_EQ(FXInspector(effect).GetMainProgramId(), FXInspector(effect).GetFormProgramId(0));
    const GLuint programsById[] = {FXInspector(effect).GetGeneralProgramId(), FXInspector(effect).GetFormProgramId(0), FXInspector(effect).GetFormProgramId(1),
                                   FXInspector(effect).GetFormProgramId(2)};

    const fxtest::BuildCount builds;
    const size_t programs = ffglex::ProgramCache::Instance().EntryCount();
    struct Step {
        const char* name;
        float value;
        // Draws with: -1 the main program, 0 the form of the defaults, 1 that
        // of the reveal alone, 2 that of the volume look without the 3D look.
        int form;
    } steps[] = {
        {"Studio_3D", 0.5f, -1},  {"Studio_3D", 0.0f, 0},  {"Volume_3D", 0.25f, 2}, {"Mix", 0.5f, -1},
        {"Volume_3D", 0.0f, -1},  {"Mix", 1.0f, 0},        {"Motion_Mode", 1.0f, 1}, {"Studio_3D", 0.5f, -1},
        {"Studio_3D", 0.0f, 1},   {"Volume_3D", 0.5f, 2},  {"Mix", 0.5f, -1},        {"Mix", 1.0f, 2},
        {"Volume_3D", 0.0f, 1},   {"Motion_Mode", 0.0f, 0},
    };
    double t = 1.0 / 60.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.value));
        effect.GetParam(s.name)->SetValue(s.value);
        EXPECT_EQ(host.Frame(t), FF_SUCCESS);
        t += 1.0 / 60.0;
        EXPECT_EQ(FXInspector(effect).GetMainProgramId(), programsById[s.form + 1]);
    }
    EXPECT_EQ(builds.Links(), 0);
    EXPECT_EQ(ffglex::ProgramCache::Instance().EntryCount(), programs);
}

}  // namespace
