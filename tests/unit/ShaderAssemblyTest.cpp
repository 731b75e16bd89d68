// The call renaming of the sanitiser and the assembly of complete programs
// from an effect text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "CommonLib.h"
#include "CompilerLog.h"
#include "FXInspector.h"
#include "SafeMathLib.h"
#include "ShaderAssembly.h"
#include "VISO_Emberlag.h"

namespace {

// The search restarts one character after each hit, so overlapping occurrences are counted too.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A call is renamed only when the name stands alone, not after a dot, an underscore or letters,
// and when only blanks and tabs lie before "(" on the same line. inversesqrt keeps its name even
// though it ends in sqrt. Comments are rewritten like code.
TEST(SanitizeGLSL, RenamesCallsOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"x = pow(a, b);", "x = fxPow(a, b);"},
        {"x = pow  \t(a, b);", "x = fxPow  \t(a, b);"},          // blanks stay in place
        {"x = pow\n(a, b);", "x = pow\n(a, b);"},                  // a line break does not count
        {"x = v.pow(a);", "x = v.pow(a);"},                        // member access
        {"x = my_pow(a);", "x = my_pow(a);"},
        {"x = mypow(a);", "x = mypow(a);"},
        {"x = power(a);", "x = power(a);"},
        {"x = inversesqrt(a);", "x = inversesqrt(a);"},
        {"sqrt(a)", "fxSqrt(a)"},                                  // at the first character
        {"log2(a) + log(b)", "fxLog2(a) + fxLog(b)"},
        {"normalize(smoothstep(0.0, 1.0, atan(y, x)))", "fxNormalize(fxSmoothstep(0.0, 1.0, fxAtan(y, x)))"},
        {"pow(pow(a, b), c)", "fxPow(fxPow(a, b), c)"},
        {"// sqrt(x) in a comment", "// fxSqrt(x) in a comment"},  // comments are not special
        {"fxPow(a, b)", "fxPow(a, b)"},                            // already guarded: never again
        {"pow", "pow"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeGLSL(c.in), c.out) << c.in;
}

// After each hit the search continues past it: "logx" and "logo" have no "(" and stay, while "log
// (" with a space before the parenthesis is renamed.
TEST(ReplaceCalls, SearchesOnAfterEveryOccurrence) {
    std::string text = "logx log( logo log (";
    ReplaceCalls(text, "log", "fxLog");
    EXPECT_EQ(text, "logx fxLog( logo fxLog (");
}

// An effect built only to look at what the engine makes of its text.
class TextEffect : public FXBase {
public:
    // The template accepts either a plain string or a GLSLText. Motion_Sens is added before
    // SetupEngine so that the engine finds the effect already has a motion control.
    template <typename Text>
    explicit TextEffect(const Text& text, bool with3D = true, bool pre = false, bool state = false,
                        bool ownMotion = false, int materialForAuto = 0, int defaultScope = 0) {
        if (ownMotion) AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.0f, 1.0f}));
        if (pre) EnablePre();
        if (state) EnableState();
        SetupEngine(text, with3D, materialForAuto, defaultScope);
    }
};

// i_uv inside "multi_uv" and the pow call show what the main program rewrites and what the pre and
// state programs leave alone.
constexpr const char* kEffect = "float multi_uv = 1.0;\nvec4 fxPre( vec2 p ) { return vec4( p, 0.0, 1.0 ); }\n"
                                "vec4 fxState( vec2 p ) { return vec4( p, 0.0, 1.0 ); }\n"
                                "void main()\n{ fragColor = texture( inputTexture, i_uv ) * pow( 1.0, 2.0 ); }\n";

TEST(AssembleShaders, MainProgramWrapsTheEffect) {
    TextEffect effect(kEffect);
    const std::string text = FXInspector(effect).GetMainSource();
    // The main program starts with four switch defines, then the fxUV globals and the reveal and
    // inertia declarations, all before the effect's text. Here generic inertia is 1 because
    // kEffect uses no inertia helpers.
    EXPECT_EQ(text.rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_LOOK_FIELD 1\n"
                         "vec2 fxUV = vec2( 0.0 );\nvec2 fxUV0 = vec2( 0.0 );\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
                         "uniform float fxInertiaPre;\n",
                         0),
              0u);
    // The effect's main is renamed fxMainZed. The wrapper's main is then the only one, and it
    // calls fxMainZed.
    EXPECT_EQ(Count(text, "void main()"), 1u) << "only the wrapper's main";
    EXPECT_EQ(Count(text, "void fxMainZed()"), 1u);
    // i_uv is replaced by fxUV even inside the identifier multi_uv, which becomes multfxUV.
    EXPECT_NE(text.find("float multfxUV = 1.0;"), std::string::npos);
    EXPECT_NE(text.find("texture( inputTexture, fxUV ) * fxPow( 1.0, 2.0 )"), std::string::npos);
    EXPECT_NE(text.find("fxMainZed();"), std::string::npos);
    // The safe maths comes before the library and is not renamed onto itself.
    EXPECT_LT(text.find("float fxPow( float x, float y ) { return pow("), text.find("// engine common library"));
    // Without EnablePre and EnableState, those programs are not assembled and their sources stay
    // empty.
    EXPECT_TRUE(FXInspector(effect).GetPreSource().empty());
    EXPECT_TRUE(FXInspector(effect).GetStateSource().empty());
}

// The pre and state programs share the globals but have no inertiaField and no 3D define. They
// keep i_uv and multi_uv as written, and turn the effect's main into an unused function. Their
// wrappers call fxPre or fxState at i_uv / maxUV. The vectors after the call differ: the state's
// lower one is 0.0 where the pre's is -65000.0.
TEST(AssembleShaders, PreAndStateProgramsKeepTheEffectsCoordinate) {
    TextEffect effect(kEffect, true, true, true);
    struct Case {
        const char* what;
        std::string text;
        const char* define;
        const char* wrapper;
    };
    const Case cases[] = {
        {"pre", FXInspector(effect).GetPreSource(), "#define FX_PRE 1\n", "fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 )"},
        {"state", FXInspector(effect).GetStateSource(), "#define FX_STATE 1\n", "fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 )"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.rfind(std::string(c.define) + "vec2 fxUV = vec2( 0.0 );\nvec2 fxUV0 = vec2( 0.0 );\nuniform sampler2D revealField;\n", 0), 0u)
            << c.what;
        EXPECT_EQ(c.text.find("inertiaField"), std::string::npos) << c.what;
        EXPECT_EQ(c.text.find("#define FX_MAKE_3D"), std::string::npos) << c.what;
        EXPECT_NE(c.text.find("void fxUnusedMainZed()"), std::string::npos) << c.what;
        EXPECT_NE(c.text.find("texture( inputTexture, i_uv )"), std::string::npos) << c.what;
        EXPECT_NE(c.text.find("float multi_uv"), std::string::npos) << c.what;
        EXPECT_NE(c.text.find(c.wrapper), std::string::npos) << c.what;
        EXPECT_EQ(Count(c.text, "void main()"), 1u) << c.what;
    }
}

// Emberlag has generic inertia off and auto material 9, and no pre or state program.
TEST(AssembleShaders, EmberlagSwitches) {
    VISO_Emberlag effect;
    EXPECT_EQ(FXInspector(effect).GetMainSource().rfind("#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_LOOK_FIELD 1\n", 0),
              0u);
    EXPECT_FALSE(FXInspector(effect).IsGenericInertia());
    EXPECT_TRUE(FXInspector(effect).IsMake3D());
    EXPECT_TRUE(FXInspector(effect).IsRevealEnabled());
    EXPECT_TRUE(FXInspector(effect).IsMotionEnabled());
    EXPECT_EQ(FXInspector(effect).GetAutoMaterial(), 9);
    EXPECT_TRUE(FXInspector(effect).GetPreSource().empty());
    EXPECT_TRUE(FXInspector(effect).GetStateSource().empty());
}

// Where a compiler's messages place the first line of `text` holding
// `needle`: counted on from the last #line line as GLSL 4.10 counts (the
// line after "#line N S" is line N), then read as the source and the line
// of its file (N = S x kLinesPerSource + line).
std::pair<int, int> CompilerPlace(const std::string& text, const std::string& needle) {
    // Line numbers start at 1. A "#line N S" line sets the count to N, then the decrement undoes
    // the loop's ++, so the following line is N. The assert requires every #line to encode its
    // source as N / kLinesPerSource. The result is (-1, -1) if the needle is never found.
    std::istringstream lines(text);
    std::string line;
    int source = 0, number = 1;
    for (; std::getline(lines, line); ++number) {
        if (line.rfind("#line ", 0) == 0) {
            std::istringstream(line.substr(6)) >> number >> source;
            EXPECT_EQ(number / ffglex::kLinesPerSource, source) << line;
            --number;
        } else if (line.find(needle) != std::string::npos) {
            return {number / ffglex::kLinesPerSource, number % ffglex::kLinesPerSource};
        }
    }
    return {-1, -1};
}

// The line of `file` holding `needle`, from 1.
int FileLine(const std::string& file, const std::string& needle) {
    // The path is opened as given, so the library and wrapper files must be reachable from the
    // directory the tests run in.
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (line.find(needle) != std::string::npos) return number;
    return -1;
}

TEST(AssembleShaders, EveryLineCarriesTheLineOfTheFileItIsWrittenIn) {
    // The effect's text as a GLSLText starting on line 40 of its file.
    const GLSLText located = {"fx/Lines.cpp", 40, "\nfloat first = 1.0;\n\nfloat fourth = 4.0;\n"};
    // Static, so withoutEnd's pointer into its characters stays valid.
    static const std::string text = std::string(kEffect) + "float last = 0.0;";  // no newline at its end
    const GLSLText withoutEnd = {"fx/Lines.cpp", 40, text.c_str()};
    struct Case {
        const char* what;
        GLSLText source;
        const char* needle;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {"effect, second line", located, "float first", {3, 41}},
        {"effect, fourth line", located, "float fourth", {3, 43}},
        {"effect, last line without a newline", withoutEnd, "float last", {3, 45}},
    };
    for (const Case& c : cases) {
        TextEffect effect(c.source, true, true, true);
        for (const std::string& program :
             {FXInspector(effect).GetMainSource(), FXInspector(effect).GetPreSource(), FXInspector(effect).GetStateSource()})
            EXPECT_EQ(CompilerPlace(program, c.needle), c.expected) << c.what;
    }
    // The library and the wrapper name the lines of the file they are written in.
    TextEffect effect(located, true, true);
    const std::string main = FXInspector(effect).GetMainSource();
    const std::string library = kCommonLibText.file;
    const std::string over = "vec4 over( vec4 top, vec4 under )";
    ASSERT_GT(FileLine(library, over), 0) << library;
    EXPECT_EQ(CompilerPlace(main, over), std::make_pair(2, FileLine(library, over)));
    EXPECT_EQ(CompilerPlace(main, "\tfxMainZed();"), std::make_pair(4, FileLine(kMainWrapperText.file, "\tfxMainZed();")));
    EXPECT_EQ(CompilerPlace(main, "float fxSqrt( float x )"), std::make_pair(1, FileLine(kSafeMathLibText.file, "float fxSqrt( float x )")));
    EXPECT_EQ(FXInspector(effect).SourceNames().at(3), "fx/Lines.cpp");
    // A text without its place counts its own lines from 1.
    TextEffect plain("float first = 1.0;\nvoid main() { fragColor = vec4( first ); }\n");
    EXPECT_EQ(CompilerPlace(FXInspector(plain).GetMainSource(), "float first"), std::make_pair(3, 1));
    EXPECT_EQ(FXInspector(plain).SourceNames().at(3), "effect text");
}

std::vector<std::string> Names(const FXBase& effect) {
    // Names come in parameter order, so front() is the first one added.
    std::vector<std::string> names;
    for (const auto& p : effect.GetParams()) names.push_back(p->GetName());
    return names;
}

// The effect's six parameters come first, then the fifteen the engine adds. Display names show _
// as a space. Setting them raises no event. The Material option holds "Auto" at index 1 and
// "Digital" at 11, which matches the option-to-row rule (11 - 2 = row 9).
TEST(SetupEngine, EmberlagParametersInOrderWithDefaultsAndDisplayNames) {
    VISO_Emberlag effect;
    struct Expected {
        const char* name;
        const char* display;
        FFUInt32 type;
        float defaultFloat;
        float min, max;
        size_t elements;
    };
    const Expected expected[] = {
        {"Block", "Block", FF_TYPE_STANDARD, 0.04f, 0.01f, 0.15f, 1},
        {"Mosh", "Mosh", FF_TYPE_STANDARD, 0.6f, 0.0f, 1.0f, 1},
        {"Warmth", "Warmth", FF_TYPE_STANDARD, 0.7f, 0.0f, 1.0f, 1},
        {"Rate", "Rate", FF_TYPE_STANDARD, 4.0f, 0.0f, 15.0f, 1},
        {"Volume_3D", "Volume 3D", FF_TYPE_STANDARD, 0.0f, 0.0f, 1.0f, 1},
        {"Mix", "Mix", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, 1},
        {"Motion_Mode", "Motion Mode", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, 2},
        {"Motion", "Motion", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, 1},
        {"Motion_Sens", "Motion Sens", FF_TYPE_STANDARD, 0.6f, 0.0f, 1.0f, 1},
        {"Motion_Decay", "Motion Decay", FF_TYPE_STANDARD, 0.92f, 0.0f, 0.99f, 1},
        {"Studio_3D", "Studio 3D", FF_TYPE_STANDARD, 0.0f, 0.0f, 1.0f, 1},
        {"Debris", "Debris", FF_TYPE_STANDARD, 0.35f, 0.0f, 1.0f, 1},
        {"Collide", "Collide", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, 1},
        {"Ground", "Ground", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, 1},
        {"Material", "Material", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, 12},
        {"Edge_Smooth", "Edge Smooth", FF_TYPE_STANDARD, 0.8f, 0.0f, 1.0f, 1},
        {"Inertia", "Inertia", FF_TYPE_STANDARD, 1.0f, 0.0f, 2.0f, 1},
        {"Scope", "Scope", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, 2},
        {"Mask_Source", "Mask Source", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, 2},
        {"Luma_Key", "Luma Key", FF_TYPE_STANDARD, 0.12f, 0.0f, 1.0f, 1},
        {"Render_Scale", "Render Scale", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, 4},
    };
    ASSERT_EQ(effect.GetNumParams(), 21u);
    for (FFUInt32 id = 0; id < 21; ++id) {
        const ParamRecord* record = effect.FindParamRecord(id);
        const Expected& e = expected[id];
        EXPECT_EQ(record->name, e.name);
        EXPECT_EQ(record->displayName, e.display) << e.name;
        EXPECT_EQ(record->type, e.type) << e.name;
        EXPECT_FLOAT_EQ(record->defaultFloat, e.defaultFloat) << e.name;
        EXPECT_FLOAT_EQ(record->range.min, e.min) << e.name;
        EXPECT_FLOAT_EQ(record->range.max, e.max) << e.name;
        EXPECT_EQ(record->elements.size(), e.elements) << e.name;
        EXPECT_EQ(record->pendingEvents, 0u) << "display names raise no host event";
    }
    const ParamRecord* material = effect.FindParamRecord(14);
    EXPECT_EQ(material->elements[1].name, "Auto");
    EXPECT_EQ(material->elements[11].name, "Digital");
    EXPECT_EQ(effect.FindParamRecord(17)->elements[0].name, "Full Frame");
    EXPECT_EQ(effect.FindParamRecord(18)->elements[0].name, "Alpha (ZedAlpha)");
    EXPECT_EQ(effect.FindParamRecord(20)->elements[2].name, "75%");
}

// An effect with its own Motion_Sens gets none of the engine's motion controls, and reveal and
// motion are off. Without it the engine adds 15 parameters starting with Motion_Mode. Turning off
// the 3D look removes Studio_3D and leaves 14.
TEST(SetupEngine, MotionControlsOnlyWhenTheEffectHasNone) {
    TextEffect own("void main() {}", true, false, false, true);
    EXPECT_FALSE(FXInspector(own).IsRevealEnabled());
    EXPECT_FALSE(FXInspector(own).IsMotionEnabled());
    EXPECT_EQ(own.GetParam("Motion_Mode"), nullptr);
    EXPECT_EQ(own.GetParam("Motion_Decay"), nullptr);
    EXPECT_NE(FXInspector(own).GetMainSource().find("#define FX_MOTION_REVEAL 0\n"), std::string::npos);

    TextEffect none("void main() {}");
    EXPECT_EQ(Names(none).front(), "Motion_Mode");
    EXPECT_EQ(none.GetNumParams(), 15u);
    TextEffect flat("void main() {}", false);
    EXPECT_EQ(flat.GetNumParams(), 14u);
    EXPECT_EQ(flat.GetParam("Studio_3D"), nullptr);
    EXPECT_NE(FXInspector(flat).GetMainSource().find("#define FX_MAKE_3D 0\n"), std::string::npos);
}

// The look field is on when the 3D look is on, or when the text calls vol3D.
// SetReferenceLooks(true) forces it off and false restores it. Each call goes through a new
// inspector, so the setting is kept by the effect.
TEST(SetupEngine, TheLitLooksReadTheLookFieldWhereTheEffectHasOne) {
    struct Case {
        const char* what;
        const char* effectText;
        bool make3D;
        const char* define;
    } cases[] = {
        {"the 3D look", "void main() {}", true, "#define FX_LOOK_FIELD 1\n"},
        {"the volume look alone", "void main() { fragColor = vec4( vol3D( vec3( 0.5 ), i_uv, 1.0 ), 1.0 ); }", false,
         "#define FX_LOOK_FIELD 1\n"},
        {"neither", "void main() {}", false, "#define FX_LOOK_FIELD 0\n"},
    };
    for (const Case& c : cases) {
        TextEffect effect(c.effectText, c.make3D);
        EXPECT_NE(FXInspector(effect).GetMainSource().find(c.define), std::string::npos) << c.what;
    }
    // The straightforward form for comparisons, and back.
    TextEffect effect("void main() {}");
    FXInspector(effect).SetReferenceLooks(true);
    EXPECT_NE(FXInspector(effect).GetMainSource().find("#define FX_LOOK_FIELD 0\n"), std::string::npos);
    FXInspector(effect).SetReferenceLooks(false);
    EXPECT_NE(FXInspector(effect).GetMainSource().find("#define FX_LOOK_FIELD 1\n"), std::string::npos);
}

// Generic inertia is switched off by any mention of bodyVel (bodyVelP included, even inside a
// comment) or of inertiaP. Reading the Inertia parameter alone leaves it on.
TEST(SetupEngine, GenericInertiaFollowsTheEffectText) {
    struct Case {
        const char* text;
        bool generic;
    };
    const Case cases[] = {
        {"void main() { vec2 v = bodyVelP( uv ); }", false},
        {"// uses bodyVel somewhere\nvoid main() {}", false},
        {"void main() { vec2 d = inertiaP( uv ); }", false},
        {"void main() { float k = Inertia; }", true},
        {"void main() {}", true},
    };
    for (const Case& c : cases) {
        TextEffect effect(c.text);
        EXPECT_EQ(FXInspector(effect).IsGenericInertia(), c.generic) << c.text;
    }
}

// The auto material is clamped into 0 to 9 (12 becomes 9, -1 becomes 0). Default scope 1 sets both
// Scope and Mask_Source to 1, and 2 sets Scope to 0. 0 and the unknown 7 give Scope 1 with
// Mask_Source 0.
TEST(SetupEngine, AutoMaterialClampsAndScopeDefaults) {
    struct Case {
        int autoMaterial, expectedMaterial;
        int defaultScope;
        float scope, maskSource;
    };
    const Case cases[] = {
        {12, 9, 0, 1.0f, 0.0f}, {-1, 0, 1, 1.0f, 1.0f}, {5, 5, 2, 0.0f, 0.0f}, {9, 9, 7, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        TextEffect effect("void main() {}", true, false, false, false, c.autoMaterial, c.defaultScope);
        EXPECT_EQ(FXInspector(effect).GetAutoMaterial(), c.expectedMaterial);
        EXPECT_FLOAT_EQ(effect.GetParam("Scope")->GetValue(), c.scope) << c.defaultScope;
        EXPECT_FLOAT_EQ(effect.GetParam("Mask_Source")->GetValue(), c.maskSource) << c.defaultScope;
    }
}

}  // namespace
