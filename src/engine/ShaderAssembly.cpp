// Turns the effect's GLSL into complete programs: the common library, the
// effect and a wrapper, with guarded maths in place of fragile built-ins.
#include "ShaderAssembly.h"

#include <cctype>

#include "CommonLib.h"
#include "CompilerLog.h"
#include "FXBase.h"
#include "FXEngine.h"
#include "SafeMathLib.h"

namespace {

// Clamps every channel to ±65000, inside the range of the 16-bit float target the pre pass
// normally draws into; the state wrapper below clamps to 0..65000, so state never goes negative.
constexpr GLSLText kPreWrapper = {__FILE__, __LINE__,
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n"};
constexpr GLSLText kStateWrapper = {__FILE__, __LINE__,
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n"};
// The coordinate globals start at zero so that no compiler sees them read
// before they are written (main assigns them before the effect runs).
constexpr const char* kPassGlobals =
    "vec2 fxUV = vec2( 0.0 );\nvec2 fxUV0 = vec2( 0.0 );\nuniform sampler2D revealField;\n";

// Only the first occurrence changes; absent text leaves the string as it was.
void ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // Matches plain substrings, with no identifier boundaries. The search resumes after the
    // inserted text, so a replacement that contains `what` is not rescanned.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Appends `text` so that its first line is line `line` of `source`, its
// number carrying the source too (CompilerLog.h).
void AppendSection(std::string& out, int line, GLSLSource source, const std::string& text) {
    // Keeps each #line directive at the start of its own line even when the previous text lacks a
    // final newline.
    if (!out.empty() && out.back() != '\n') out += '\n';
    const int number = static_cast<int>(source);
    out += "#line " + std::to_string(number * ffglex::kLinesPerSource + line) + " " + std::to_string(number) + "\n";
    out += text;
}

// The '.' is included so that a member access such as "v.pow(" is not taken for a call.
bool IsIdentifierOrMember(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

}  // namespace

// A match is renamed only when no identifier character or '.' precedes it and only spaces or tabs
// separate it from '('. Example: for "sqrt", "sqrt (x)" becomes "fxSqrt (x)", while "mysqrt(" and
// "sqrtX(" stay.
void ReplaceCalls(std::string& text, const std::string& name, const std::string& newName) {
    size_t at = text.find(name);
    while (at != std::string::npos) {
        size_t next = at + 1;
        if (at == 0 || !IsIdentifierOrMember(text[at - 1])) {
            size_t after = at + name.size();
            while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
            if (after < text.size() && text[after] == '(') {
                text.replace(at, name.size(), newName);
                // Resumes after the inserted name, so the new name is never matched again.
                next = at + newName.size();
            }
        }
        at = text.find(name, next);
    }
}

std::string SanitizeGLSL(const std::string& text) {
    static const char* const kRenames[][2] = {
        {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
        {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"},
    };
    std::string result = text;
    for (const auto& rename : kRenames) ReplaceCalls(result, rename[0], rename[1]);
    return result;
}

void FXEngine::SetReferenceLooks(bool on) {
    // Acts only when the look field is in use and the setting actually changes. Reference looks on
    // means FX_LOOK_FIELD 0, so the define in the current text is flipped and the shader is set
    // again.
    if (!config.lookFieldUsed || on == referenceLooks) return;
    referenceLooks = on;
    std::string text = effect.fragmentBody;
    ReplaceFirst(text, on ? "#define FX_LOOK_FIELD 1\n" : "#define FX_LOOK_FIELD 0\n",
                 on ? "#define FX_LOOK_FIELD 0\n" : "#define FX_LOOK_FIELD 1\n");
    effect.SetFragmentShader(std::move(text));
}

// Indexed by GLSLSource number. Entry 0, the assembled header, is empty, so compiler places there
// stay unnamed. Both wrappers come from this file, so entry 5 serves the pre and state mains
// alike.
std::shared_ptr<const std::vector<std::string>> GLSLSourceNames(const char* effectFile) {
    return std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "", kSafeMathLibText.file, kCommonLibText.file, effectFile != nullptr ? effectFile : "effect text",
        kMainWrapperText.file, kPreWrapper.file});
}

void FXEngine::AssembleShaders(const std::string& effectText) {
    config.sourceNames = GLSLSourceNames(config.effectFile);
    // Without a file name the effect's lines count from 1.
    const int effectLine = config.effectFile != nullptr ? config.effectLine : 1;
    // The library, the effect and a wrapper, each from its own first line.
    auto body = [&](const std::string& ownText, const GLSLText& wrapper, GLSLSource wrapperSource) {
        std::string text;
        AppendSection(text, kCommonLibText.line, GLSLSource::Library, kCommonLib);
        AppendSection(text, effectLine, GLSLSource::Effect, ownText);
        AppendSection(text, wrapper.line, wrapperSource, wrapper.text);
        // Only library, effect and wrapper are sanitised. The header and the safe maths library
        // are joined outside this lambda, so their own calls to the real built-ins stay untouched.
        return SanitizeGLSL(text);
    };
    auto withSafeMath = [](std::string header) {
        AppendSection(header, kSafeMathLibText.line, GLSLSource::SafeMath, kSafeMathLib);
        return header;
    };

    std::string mainText = effectText;
    // The effect's main is renamed so the only main left is the wrapper's. Every i_uv, in any
    // position, becomes fxUV.
    ReplaceFirst(mainText, "void main()", "void fxMainZed()");
    ReplaceAll(mainText, "i_uv", "fxUV");

    std::string header;
    // Each feature appears as a 0/1 define, so a disabled feature's code can be removed by the
    // preprocessor.
    header += std::string("#define FX_GENERIC_INERTIA ") + (config.genericInertia ? "1" : "0") + "\n";
    header += std::string("#define FX_MAKE_3D ") + (config.make3D ? "1" : "0") + "\n";
    header += std::string("#define FX_MOTION_REVEAL ") + (config.revealEnabled ? "1" : "0") + "\n";
    header += std::string("#define FX_LOOK_FIELD ") + (config.lookFieldUsed ? "1" : "0") + "\n";
    header += kPassGlobals;
    // Without the "Inertia" control the body's spring acts at its own scale.
    const std::string inertiaFallback = effect.GetParam("Inertia") ? "" : "const float Inertia = 1.0;\n";
    header += inertiaFallback;
    header += "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
    effect.SetFragmentShader(withSafeMath(header) + body(mainText, kMainWrapperText, GLSLSource::MainWrapper));
    effect.mainProgram.SetLabel({"main", config.sourceNames});

    // The pre and state programs keep the effect's own i_uv.
    auto passText = [&](const char* define, const GLSLText& wrapper) {
        std::string text = effectText;
        // A different name from the main program's. i_uv is kept, so fxPre and fxState read the
        // interpolated coordinate directly.
        ReplaceFirst(text, "void main()", "void fxUnusedMainZed()");
        return withSafeMath(std::string(define) + kPassGlobals + inertiaFallback) +
               body(text, wrapper, GLSLSource::PassWrapper);
    };
    // Only enabled passes get their source assembled; a disabled pass's source is left as it was.
    if (config.preEnabled) config.preSource = passText("#define FX_PRE 1\n", kPreWrapper);
    if (config.stateEnabled) config.stateSource = passText("#define FX_STATE 1\n", kStateWrapper);
}
