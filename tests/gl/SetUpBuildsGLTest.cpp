// Every program is built at set-up: once an instance has drawn its first
// frame, nothing a host does with the parameters compiles a shader or links
// a program, whatever they were at set-up, and a second instance in the same
// context builds nothing. Runs with the driver's parallel compile and, as
// gl_tests.no_parallel_compile, with it hidden.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EngineHarness.h"
#include "PassShaders.h"
#include "SyntheticPerformer.h"
#include "VISO_Emberlag.h"

namespace {

using fxtest::EngineHarness;
using Settings = std::vector<std::pair<std::string, float>>;

using fxtest::BuildCount;

class Emberlag : public VISO_Emberlag {
public:
    void Apply(const Settings& settings) {
        for (const auto& [name, value] : settings) GetParam(name)->SetValue(value);
    }
    // Every parameter at its minimum, middle and maximum, or at every option.
    std::vector<Settings> SingleMoves() const {
        std::vector<Settings> moves;
        for (FFUInt32 id = 0; id < GetNumParams(); ++id) {
            const std::string name = FindParamRecord(id)->name;
            const std::shared_ptr<ffglqs::Param> param = GetParam(name);
            if (const auto option = std::dynamic_pointer_cast<ffglqs::ParamOption>(param)) {
                for (size_t i = 0; i < option->GetOptions().size(); ++i) moves.push_back({{name, float(i)}});
            } else if (const auto range = std::dynamic_pointer_cast<ffglqs::ParamRange>(param)) {
                const auto r = range->GetRange();
                for (float v : {r.min, 0.5f * (r.min + r.max), r.max}) moves.push_back({{name, v}});
            }
        }
        return moves;
    }
    Settings Current() const {
        Settings now;
        for (FFUInt32 id = 0; id < GetNumParams(); ++id) {
            const std::string name = FindParamRecord(id)->name;
            now.emplace_back(name, GetParam(name)->GetValue());
        }
        return now;
    }
};

// The combinations a performer reaches that single moves miss.
std::vector<Settings> Combinations() {
    std::vector<Settings> combos;
    for (float scale : {0.0f, 1.0f, 2.0f, 3.0f}) {
        combos.push_back({{"Material", 1.0f}, {"Debris", 1.0f}, {"Scope", 1.0f}, {"Render_Scale", scale}});
        combos.push_back({{"Motion_Mode", 1.0f}, {"Render_Scale", scale}});
    }
    combos.push_back({{"Material", 0.0f}, {"Render_Scale", 3.0f}});
    // The default look's feature switches all off at once, whatever the start.
    combos.push_back({{"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}, {"Motion_Mode", 0.0f}, {"Mix", 1.0f}});
    return combos;
}

std::string Describe(const Settings& settings) {
    std::string text;
    for (const auto& [name, value] : settings) text += (text.empty() ? "" : " ") + name + "=" + std::to_string(value);
    return text;
}

class SetUpBuilds : public fxtest::GLTest {
protected:
    // One frame of the dancing performer.
    void Frame(EngineHarness& host) {
        std::vector<uint8_t> rgba;
        fxhost::RenderPerformer(frame, 30.0, host.w, host.h, &rgba);
        host.Upload(rgba);
        ASSERT_EQ(host.Frame(frame / 60.0), FF_SUCCESS);
        ++frame;
    }
    int frame = 0;
};

TEST_F(SetUpBuilds, NothingIsBuiltAfterTheFirstFrameWhateverTheParametersDo) {
    // A host's usual start, and one with every feature on.
    const Settings starts[] = {
        {},
        {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Motion_Mode", 1.0f}, {"Mix", 0.5f}, {"Material", 11.0f},
         {"Debris", 1.0f}, {"Render_Scale", 3.0f}},
    };
    for (const Settings& start : starts) {
        Emberlag effect;
        effect.Apply(start);
        EngineHarness host(effect, 160, 90);
        ASSERT_TRUE(host.Ready());
        Frame(host);
        const Settings defaults = effect.Current();
        std::vector<Settings> moves = effect.SingleMoves();
        const std::vector<Settings> combos = Combinations();
        moves.insert(moves.end(), combos.begin(), combos.end());
        BuildCount count;
        for (const Settings& move : moves) {
            effect.Apply(move);
            Frame(host);
            EXPECT_EQ(count.Builds(), 0) << "from \"" << Describe(start) << "\", after " << Describe(move);
            if (count.Builds() != 0) return;
            effect.Apply(defaults);
        }
    }
}

TEST_F(SetUpBuilds, ASecondInstanceInTheSameContextBuildsNothing) {
    Emberlag first;
    EngineHarness host(first, 160, 90);
    ASSERT_TRUE(host.Ready());
    Frame(host);
    BuildCount count;
    Emberlag second;
    EngineHarness other(second, 96, 54);
    ASSERT_TRUE(other.Ready());
    Frame(other);
    second.Apply({{"Material", 2.0f}, {"Debris", 1.0f}, {"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}});
    Frame(other);
    EXPECT_EQ(count.Builds(), 0);
}

TEST_F(SetUpBuilds, AStartedBuildIsAskedAboutOnlyWhenFinished) {
    ffglex::ShaderProgram program;
    ASSERT_TRUE(program.Start(kPassVS, kBlitFS));
    // With the driver's parallel compile the build goes on until asked for;
    // without it, it is done at once.
    EXPECT_EQ(program.IsPending(), ffglex::ShaderProgram::ParallelBuilds());
    EXPECT_EQ(program.IsReady(), !ffglex::ShaderProgram::ParallelBuilds());
    EXPECT_TRUE(program.Finish());
    EXPECT_TRUE(program.IsReady());
    EXPECT_TRUE(program.Finish()) << "asked again: still there";
    program.Release();

    // A program that does not compile starts, then fails when finished, leaving nothing.
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    ASSERT_TRUE(program.Start(kPassVS, "#version 410 core\nnot a shader\n"));
    EXPECT_FALSE(program.Finish());
    EXPECT_FALSE(program.IsReady());
    EXPECT_FALSE(program.Finish()) << "never started again";
    EXPECT_EQ(fxtest::GLCensus::Take(), before);
}

}  // namespace
