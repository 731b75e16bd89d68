// The engine features an effect states: each it takes adds its controls
// and builds its programs, each it leaves out adds and builds neither, and
// an effect that states nothing gets the engine's defaults. Every row
// renders and then builds nothing, whatever its controls do.
#include <algorithm>
#include <string>
#include <vector>

#include "DebrisSimShader.h"
#include "EngineHarness.h"
#include "FXInspector.h"
#include "FieldShaders.h"

namespace {

using fxtest::EngineHarness;

// One control of the effect's own, and a text that reads nothing of the
// body physics.
class OptionsEffect : public FXBase {
public:
    // Glow is added before the engine's controls, so it leads every expected name list. A null
    // options pointer means SetEngineOptions is never called and the engine's defaults apply. The
    // options are stated before SetupEngine, the call that adds the engine's controls and chooses
    // its programs.
    OptionsEffect(const EngineOptions* options, bool make3D) {
        AddParam(ffglqs::ParamRange::Create("Glow", 0.5f, {0.0f, 1.0f}));
        if (options != nullptr) SetEngineOptions(*options);
        // The text reads only the source and Glow, so any physics program that gets built comes
        // from the options and not from the effect.
        SetupEngine("void main() { fragColor = srcPM( i_uv / maxUV ) * ( 0.5 + Glow ); }\n", make3D, 0, 0);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& param : GetParams()) names.push_back(param->GetName());
        return names;
    }
};

// The fragment texts of every shader compiled while it lives.
class SourceLog {
public:
    // The swap replaces glShaderSource for as long as this object lives. The log is cleared here,
    // so Has sees only shaders given source after construction.
    SourceLog() : swap(__glewShaderSource, &Record) {
        real = swap.original();
        texts.clear();
    }
    // Has matches a substring of any recorded text, so a whole shader source such as kHistFS is
    // found when it was passed in as one part.
    static bool Has(const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&part](const std::string& text) { return text.find(part) != std::string::npos; });
    }

private:
    // A plain function pointer cannot capture state, so the log lives in static members. As in GL,
    // a null lengths array or a negative length means that part ends at its terminating zero. The
    // source is then passed on to the real entry point, so compiles still happen.
    static void GLAPIENTRY Record(GLuint shader, GLsizei count, const GLchar* const* parts, const GLint* lengths) {
        std::string text;
        for (GLsizei i = 0; i < count; ++i)
            text += lengths != nullptr && lengths[i] >= 0 ? std::string(parts[i], size_t(lengths[i])) : parts[i];
        texts.push_back(text);
        real(shader, count, parts, lengths);
    }
    static inline PFNGLSHADERSOURCEPROC real = nullptr;
    static inline std::vector<std::string> texts;
    fxtest::EntryPointSwap<PFNGLSHADERSOURCEPROC> swap;
};

struct OptionsCase {
    const char* what;
    // When stated is false, the options field is ignored.
    bool stated;  // SetEngineOptions called with `options`
    EngineOptions options;
    bool make3D;
    std::vector<std::string> names;  // every parameter, in order
    // These flags cover motion (the reveal pass and the motion define), the generic inertia
    // program, the 3D look program and the debris simulation.
    bool motion, inertia, look, debris;  // the programs built at set-up
};

const std::vector<std::string> kTail = {"Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key", "Render_Scale"};
std::vector<std::string> Names(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
const std::vector<std::string> kMotion = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
const std::vector<std::string> kDebris = {"Debris", "Collide", "Ground", "Material"};
// Unlike kTail, this list lacks Inertia; it is used only where generic inertia and debris are both
// off.
const std::vector<std::string> kNoInertiaTail = {"Edge_Smooth", "Scope", "Mask_Source", "Luma_Key", "Render_Scale"};

// An empty optional leaves that feature at the engine's default; true or false states it.
EngineOptions Options(std::optional<bool> inertia, std::optional<bool> motion, std::optional<bool> look3D,
                      std::optional<bool> debris) {
    EngineOptions options;
    options.genericInertia = inertia;
    options.motion = motion;
    options.look3D = look3D;
    options.debris = debris;
    return options;
}

class EngineOptionsTest : public fxtest::GLTest {};

TEST_F(EngineOptionsTest, AFeatureLeftOutAddsNeitherItsControlsNorItsPrograms) {
    // In the row with generic inertia off and debris on, Inertia stays in the names while no
    // inertia program is built, so the control follows debris too.
    const OptionsCase cases[] = {
        {"nothing stated", false, {}, false, Names({{"Glow"}, kMotion, kDebris, kTail}), true, true, false, true},
        {"nothing stated, make3D", false, {}, true, Names({{"Glow"}, kMotion, {"Studio_3D"}, kDebris, kTail}), true,
         true, true, true},
        {"everything off", true, Options(false, false, false, false), true, Names({{"Glow"}, kNoInertiaTail}), false,
         false, false, false},
        {"debris off, the rest by default", true, Options({}, {}, {}, false), false, Names({{"Glow"}, kMotion, kTail}),
         true, true, false, false},
        {"the 3D look on over make3D false, no motion", true, Options({}, false, true, {}), false,
         Names({{"Glow"}, {"Studio_3D"}, kDebris, kTail}), false, true, true, true},
        {"generic inertia off, debris keeps Inertia", true, Options(false, {}, {}, true), false,
         Names({{"Glow"}, kMotion, kDebris, kTail}), true, false, false, true},
        {"generic inertia alone", true, Options(true, false, false, false), false, Names({{"Glow"}, kTail}), false,
         true, false, false},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsEffect effect(c.stated ? &c.options : nullptr, c.make3D);
        EXPECT_EQ(effect.Names(), c.names);
        const FXInspector inspect(effect);
        EXPECT_EQ(inspect.IsMotionEnabled(), c.motion);
        EXPECT_EQ(inspect.IsGenericInertia(), c.inertia);
        EXPECT_EQ(inspect.IsDebrisEnabled(), c.debris);
        {
            // The log is scoped to this block, so it sees the programs that the harness's InitGL
            // builds, and is gone before the next row starts.
            const SourceLog built;
            EngineHarness host(effect, 96, 54);
            ASSERT_TRUE(host.Ready());
            EXPECT_EQ(SourceLog::Has("#define FX_WITH_MOTION 1"), c.motion);
            EXPECT_EQ(SourceLog::Has(kHistFS), c.motion) << "the reveal pass";
            EXPECT_EQ(SourceLog::Has(kInertiaFS), c.inertia);
            EXPECT_EQ(SourceLog::Has(kLookFS), c.look);
            EXPECT_EQ(SourceLog::Has(kDebrisSimFS), c.debris);
            // Every control at its top: the features this row has work, and
            // nothing is built for them after the first frame.
            EXPECT_EQ(host.Frame(0.0), FF_SUCCESS);
            const fxtest::BuildCount builds;
            // Render_Scale is set to 3, while every other control (Glow included) is set to 1,
            // which switches on every feature the row has.
            for (const auto& param : effect.GetParams())
                param->SetValue(param->GetName() == "Render_Scale" ? 3.0f : 1.0f);
            host.Upload(host.Flat(120, 60, 30, 255));
            EXPECT_EQ(host.Frame(1.0 / 60.0), FF_SUCCESS);
            EXPECT_EQ(host.Frame(2.0 / 60.0), FF_SUCCESS);
            EXPECT_EQ(FXInspector(effect).GetFrameReport().debris, c.debris);
            // No shader is built on the frames after the controls change, whatever those controls
            // switch on.
            EXPECT_EQ(builds.Builds(), 0);
        }
    }
}

}  // namespace
