// What an effect's build checks: its parameter names, the capabilities its
// text uses without switching them on, and its programs through
// glslangValidator with messages at the author's lines; and the naming of
// source numbers in any compiler's messages.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CompilerLog.h"
#include "EffectCheck.h"
#include "FXInspector.h"
#include "Param.h"
#include "VISO_Emberlag.h"

namespace {

// Mentions no parameter and no optional capability, so NamedEffect checks only what its names and
// switches add.
constexpr const char* kPlainText = "void main() { fragColor = srcPM( i_uv / maxUV ); }\n";

// An effect with the given parameters (all ranged) and text.
class NamedEffect : public FXBase {
public:
    // Parameters are added first, then the switches, and SetupEngine runs last with the 3D look
    // off, auto material 0 and default scope 0.
    explicit NamedEffect(const std::vector<std::string>& names, const GLSLText& text = {"fx/Plain.cpp", 10, kPlainText},
                         bool history = false, bool pre = false, bool state = false) {
        for (const std::string& name : names) AddParam(ffglqs::ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
        if (history) EnableHistory(2);
        if (pre) EnablePre();
        if (state) EnableState();
        SetupEngine(text, false, 0, 0);
    }
};

// Ends every entry with a newline so that failure messages list each problem on its own line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// An empty message means the names must pass. Otherwise the check must report exactly one problem
// that starts with the message. The duplicate case lists "Glow" twice but still gives one problem
// ("declared 2 times"), not one per occurrence.
TEST(EffectCheck, RefusesEachParameterNameThatCannotBeOneNamingItAndWhy) {
    struct Case {
        std::vector<std::string> names;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {{"Line_Width", "Glow", "Delay", "Motion_Sens"}, ""},
        {{"Line Width"},
         "parameter \"Line Width\": not a GLSL identifier (a space at position 5): a parameter's name is also its "
         "uniform, so it takes letters, digits and _, as \"Line_Width\" (hosts show _ as a space)"},
        {{"3D_Amount"}, "parameter \"3D_Amount\": not a GLSL identifier (it starts with a digit)"},
        {{"Glow%"}, "parameter \"Glow%\": not a GLSL identifier (\"%\" at position 5)"},
        {{"Motion"}, "parameter \"Motion\": the engine has a parameter of this name"},
        {{"Inertia"}, "parameter \"Inertia\": the engine has a parameter of this name"},
        {{"time"}, "parameter \"time\": the engine's programs declare \"time\" already"},
        {{"resolution"}, "parameter \"resolution\": the engine's programs declare \"resolution\" already"},
        {{"maskField"}, "parameter \"maskField\": the engine's programs declare \"maskField\" already"},
        {{"luma"}, "parameter \"luma\": the engine's programs declare \"luma\" already"},
        {{"PI"}, "parameter \"PI\": the engine's programs declare \"PI\" already"},
        {{"float"}, "parameter \"float\": a GLSL keyword or reserved word"},
        {{"filter"}, "parameter \"filter\": a GLSL keyword or reserved word"},
        {{"mix"}, "parameter \"mix\": a GLSL built-in function"},
        {{"gl_Glow"}, "parameter \"gl_Glow\": names starting with gl_ or holding __ are reserved"},
        {{"Glow__Size"}, "parameter \"Glow__Size\": names starting with gl_ or holding __ are reserved"},
        {{"Glow", "Width", "Glow"}, "parameter \"Glow\": declared 2 times"},
    };
    for (const Case& c : cases) {
        NamedEffect effect(c.names);
        const std::vector<std::string> problems = fxcheck::CheckParameterNames(effect);
        if (c.message[0] == 0) {
            EXPECT_TRUE(problems.empty()) << c.names[0] << ":\n" << Joined(problems);
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.names[0] << ":\n" << Joined(problems);
        // rfind with position 0 can only match at the start, so this is a prefix test: the long
        // space message, for example, may be followed by more text.
        EXPECT_EQ(problems[0].rfind(c.message, 0), 0u) << problems[0];
    }
}

// GlobalNames gives only the text's own global declarations, glowAt and main. The parameter Glow,
// read as a uniform, is not among them, and neither are the engine's names.
TEST(EffectCheck, NamesTheEffectDeclaresItselfAreItsOwn) {
    // A function of the effect's own may share nothing with the engine's
    // names; the check does not count it as the engine's.
    const GLSLText text = {"fx/Own.cpp", 1, "float glowAt( vec2 p ) { return 1.0; }\nvoid main() { fragColor = vec4( glowAt( vec2( 0.0 ) ) * Glow ); }\n"};
    NamedEffect effect({"Glow"}, text);
    EXPECT_TRUE(fxcheck::CheckParameterNames(effect).empty());
    const std::vector<std::string> names = fxcheck::GlobalNames(text.text);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"glowAt", "main"}));
}

TEST(EffectCheck, TheEngineParameterListHoldsEveryParameterTheEngineAdds) {
    VISO_Emberlag effect;  // every engine feature
    const auto& params = effect.GetParams();
    std::set<std::string> added;
    // Parameters from EffectParamCount onward are the ones the engine added. Comparing them as
    // sets ignores their order.
    for (size_t i = FXInspector(effect).EffectParamCount(); i < params.size(); ++i) added.insert(params[i]->GetName());
    const auto& listed = FXInspector::EngineParamNames();
    EXPECT_EQ(added, std::set<std::string>(listed.begin(), listed.end()));
    // Emberlag's own six are Block, Mosh, Warmth, Rate, Volume_3D and Mix, the first six ids in
    // the SetupEngine test.
    EXPECT_EQ(FXInspector(effect).EffectParamCount(), 6u);
}

TEST(EffectCheck, WarnsOfACapabilityUsedWithoutItsSwitchAtTheFirstUse) {
    // Line 1 of the text is line 20 of its file.
    const char* const text = "\n// echoAt( 0, p ) in a comment is no use\nvec4 fxPre( vec2 p ) { return vec4( 0.0 ); }\n"
                             "vec4 fxState( vec2 p ) { return vec4( stateDt ); }\n"
                             "void main() { fragColor = echoAt( 1, i_uv / maxUV ) * echoMaskAt( 1, i_uv / maxUV ) + preAt( i_uv ); }\n";
    const GLSLText located = {"fx/Uses.cpp", 20, text};
    struct Case {
        bool history, pre, state;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {false, false, false,
         {"fx/Uses.cpp:24: warning: echoAt without EnableHistory: no echo is ever captured",
          "fx/Uses.cpp:24: warning: preAt without EnablePre: fxPre never runs",
          "fx/Uses.cpp:23: warning: stateDt without EnableState: fxState never runs"}},
        {true, true, false, {"fx/Uses.cpp:23: warning: stateDt without EnableState"}},
        {true, true, true, {}},
    };
    for (const Case& c : cases) {
        NamedEffect effect({"Level"}, located, c.history, c.pre, c.state);
        const std::vector<std::string> warnings = fxcheck::CheckCapabilityUse(effect);
        ASSERT_EQ(warnings.size(), c.warnings.size()) << Joined(warnings);
        // Prefix matching lets the first case check the full explanations while the second checks
        // only the start of the stateDt warning.
        for (size_t i = 0; i < warnings.size(); ++i) EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << warnings[i];
    }
}

TEST(EffectCheck, ABrokenLineFailsAtTheLineOfTheAuthorsFileInEveryProgram) {
    // Line 1 of the text is line 30 of its file; line 4 misspells a name.
    const GLSLText broken = {"fx/Broken.cpp", 30,
                             "\nvec4 fxPre( vec2 p ) { return vec4( p, 0.0, 1.0 ); }\nfloat glow( vec2 p )\n"
                             "{ return lenght( p ); }\nvoid main() { fragColor = vec4( glow( i_uv ) ); }\n"};
    NamedEffect effect({"Level"}, broken, false, true);
    const std::string folder = ::testing::TempDir();
    // glslangValidator is found by name, so it must be on the path where these tests run.
    const fxcheck::CompileReport report = fxcheck::CompilePrograms(effect, "glslangValidator", folder);
    EXPECT_FALSE(report.ok);
    ASSERT_EQ(report.errors.size(), 1u) << Joined(report.errors);
    const std::string& error = report.errors[0];
    EXPECT_EQ(error.rfind("fx/Broken.cpp:33: error: 'lenght' : no matching overloaded function found", 0), 0u) << error;
    // The main program, its specialised forms and the pre program all hold the line.
    std::string programs;
    // Builds "a, b, c" from the inspector's program names in order, the exact list the single
    // error must carry in brackets.
    for (const auto& p : FXInspector(effect).EffectPrograms()) programs += (programs.empty() ? "" : ", ") + p.name;
    EXPECT_NE(error.find("[" + programs + " programs]"), std::string::npos) << error;

    // An effect that uses every engine feature must compile with neither errors nor warnings. That
    // shows the failure above comes from the misspelling, not from the engine's own text.
    VISO_Emberlag emberlag;
    const fxcheck::CompileReport clean = fxcheck::CompilePrograms(emberlag, "glslangValidator", folder);
    EXPECT_TRUE(clean.ok) << Joined(clean.errors);
    EXPECT_TRUE(clean.errors.empty() && clean.warnings.empty()) << Joined(clean.errors) << Joined(clean.warnings);
}

TEST(CompilerLog, NamesTheSourceNumbersOfEveryCompilersMessages) {
    const std::vector<std::string> sources = {"", "lib/Safe.h", "lib/Common.cpp", "fx/Effect.cpp"};
    struct Case {
        const char* what;
        const char* log;
        const char* named;
    };
    const Case cases[] = {
        {"Mesa", "3:300036(12): error: `lenght' undeclared\n", "fx/Effect.cpp:36(12): error: `lenght' undeclared\n"},
        {"Mesa, a message that lost its source number", "0:300036(12): error: no function with name 'lenght'",
         "fx/Effect.cpp:36(12): error: no function with name 'lenght'"},
        {"glslang", "ERROR: 3:300036: 'lenght' : undeclared identifier",
         "ERROR: fx/Effect.cpp:36: 'lenght' : undeclared identifier"},
        {"NVIDIA", "3(300036) : error C1008: undefined variable", "fx/Effect.cpp(36) : error C1008: undefined variable"},
        {"several lines", "2:200005(1): warning: x\n3:300007(2): error: y",
         "lib/Common.cpp:5(1): warning: x\nfx/Effect.cpp:7(2): error: y"},
        {"the program's own lines stay as they are", "0:12(3): error: z", "0:12(3): error: z"},
        {"a source past the list", "9:900012(3): error: z", "9:900012(3): error: z"},
        {"no place", "error: linking failed\n3 errors", "error: linking failed\n3 errors"},
    };
    for (const Case& c : cases) EXPECT_EQ(ffglex::NameSources(c.log, sources), c.named) << c.what;
}

}  // namespace
