/*
 * Checks an effect's GLSL before its plugin is built, working on the assembled source that
 * FXInspector hands out. A small tokenizer drops comments, keeps each preprocessor line whole and
 * records line numbers, and both GlobalNames and the capability scan read its tokens.
 * EffectSection cuts the author's own text out of the assembled main program by its #line markers.
 * With it, CheckParameterNames can tell the engine's declarations from the effect's, and
 * CheckCapabilityUse can point each warning at the author's file and line. CompilePrograms writes
 * every program to files, runs glslangValidator on them and turns its output into deduplicated
 * messages at the effect's lines.
 */
#include "EffectCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>

#include "CompilerLog.h"
#include "FXInspector.h"
#include "ShaderAssembly.h"

namespace fxcheck {

namespace {

// ---- GLSL words ----

// Keywords of GLSL 4.10 and the words reserved in it or in later versions.
const std::set<std::string>& ReservedWords() {
    // Built once on the first call and shared afterwards. A word in this set can never be a
    // parameter's name, and GlobalNames never counts it as a declared name, which is how type
    // words such as vec3 are skipped.
    static const std::set<std::string> words = {
        // keywords
        "attribute", "const", "uniform", "varying", "layout", "centroid", "flat", "smooth", "noperspective",
        "patch", "sample", "break", "continue", "do", "for", "while", "switch", "case", "default", "if", "else",
        "subroutine", "in", "out", "inout", "float", "double", "int", "void", "bool", "true", "false", "invariant",
        "precise", "discard", "return", "mat2", "mat3", "mat4", "dmat2", "dmat3", "dmat4", "mat2x2", "mat2x3",
        "mat2x4", "dmat2x2", "dmat2x3", "dmat2x4", "mat3x2", "mat3x3", "mat3x4", "dmat3x2", "dmat3x3", "dmat3x4",
        "mat4x2", "mat4x3", "mat4x4", "dmat4x2", "dmat4x3", "dmat4x4", "vec2", "vec3", "vec4", "ivec2", "ivec3",
        "ivec4", "bvec2", "bvec3", "bvec4", "dvec2", "dvec3", "dvec4", "uint", "uvec2", "uvec3", "uvec4", "lowp",
        "mediump", "highp", "precision", "sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler1DShadow",
        "sampler2DShadow", "samplerCubeShadow", "sampler1DArray", "sampler2DArray", "sampler1DArrayShadow",
        "sampler2DArrayShadow", "isampler1D", "isampler2D", "isampler3D", "isamplerCube", "isampler1DArray",
        "isampler2DArray", "usampler1D", "usampler2D", "usampler3D", "usamplerCube", "usampler1DArray",
        "usampler2DArray", "sampler2DRect", "sampler2DRectShadow", "isampler2DRect", "usampler2DRect",
        "samplerBuffer", "isamplerBuffer", "usamplerBuffer", "sampler2DMS", "isampler2DMS", "usampler2DMS",
        "sampler2DMSArray", "isampler2DMSArray", "usampler2DMSArray", "samplerCubeArray", "samplerCubeArrayShadow",
        "isamplerCubeArray", "usamplerCubeArray", "struct", "coherent", "volatile", "restrict", "readonly",
        "writeonly", "buffer", "shared", "atomic_uint", "image1D", "image2D", "image3D", "imageCube", "image2DRect",
        "image1DArray", "image2DArray", "imageBuffer", "image2DMS", "image2DMSArray", "imageCubeArray",
        "iimage1D", "iimage2D", "iimage3D", "iimageCube", "uimage1D", "uimage2D", "uimage3D", "uimageCube",
        // reserved
        "common", "partition", "active", "asm", "class", "union", "enum", "typedef", "template", "this", "resource",
        "goto", "inline", "noinline", "public", "static", "extern", "external", "interface", "long", "short",
        "half", "fixed", "unsigned", "superp", "input", "output", "hvec2", "hvec3", "hvec4", "fvec2", "fvec3",
        "fvec4", "sampler3DRect", "filter", "sizeof", "cast", "namespace", "using", "row_major", "packed"};
    return words;
}

// The built-in functions of GLSL 4.10: a uniform of such a name hides the function.
const std::set<std::string>& BuiltinFunctions() {
    // "main" is listed too, so no parameter can take the entry point's name.
    static const std::set<std::string> names = {
        "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh",
        "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign", "floor", "trunc",
        "round", "roundEven", "ceil", "fract", "mod", "modf", "min", "max", "clamp", "mix", "step", "smoothstep",
        "isnan", "isinf", "floatBitsToInt", "floatBitsToUint", "intBitsToFloat", "uintBitsToFloat", "fma", "frexp",
        "ldexp", "packUnorm2x16", "packSnorm2x16", "packUnorm4x8", "packSnorm4x8", "unpackUnorm2x16",
        "unpackSnorm2x16", "unpackUnorm4x8", "unpackSnorm4x8", "packDouble2x32", "unpackDouble2x32",
        "packHalf2x16", "unpackHalf2x16", "length", "distance", "dot", "cross", "normalize", "faceforward",
        "reflect", "refract", "matrixCompMult", "outerProduct", "transpose", "determinant", "inverse", "lessThan",
        "lessThanEqual", "greaterThan", "greaterThanEqual", "equal", "notEqual", "any", "all", "not", "uaddCarry",
        "usubBorrow", "umulExtended", "imulExtended", "bitfieldExtract", "bitfieldInsert", "bitfieldReverse",
        "bitCount", "findLSB", "findMSB", "textureSize", "textureQueryLod", "texture", "textureProj", "textureLod",
        "textureOffset", "texelFetch", "texelFetchOffset", "textureProjOffset", "textureLodOffset",
        "textureProjLod", "textureProjLodOffset", "textureGrad", "textureGradOffset", "textureProjGrad",
        "textureProjGradOffset", "textureGather", "textureGatherOffset", "textureGatherOffsets", "dFdx", "dFdy",
        "fwidth", "interpolateAtCentroid", "interpolateAtSample", "interpolateAtOffset", "noise1", "noise2",
        "noise3", "noise4", "EmitStreamVertex", "EndStreamPrimitive", "EmitVertex", "EndPrimitive", "barrier",
        "main"};
    return names;
}

// ---- tokens ----

struct Token {
    // A preprocessor token keeps its whole line, including the leading '#', and carries the line
    // it starts on.
    std::string text;
    int line;  // 1 for the text's first line
};

// The cast to unsigned char keeps characters above 127 from reaching isalpha as negative values,
// which the C library does not accept.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
// Only the first character is tested. Tokens never mixes a leading letter with other characters,
// and numbers start with a digit, so this tells words apart from numbers and operators.
bool IsIdentifier(const std::string& t) { return !t.empty() && IsIdentifierStart(t[0]); }

// Words, numbers and single-character operators; a preprocessor line is
// one token starting with "#"; comments are dropped.
std::vector<Token> Tokens(const std::string& text) {
    std::vector<Token> tokens;
    int line = 1;
    // True at the start of the text and after each newline, and cleared by a word or an operator.
    // A '#' that follows only spaces or comments therefore still opens a preprocessor line, while
    // a '#' in the middle of a line is a one-character token.
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            // An unclosed comment runs to the end of the text. The newlines inside it are counted,
            // so later tokens keep their true line numbers.
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            line += static_cast<int>(std::count(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(stop), '\n'));
            i = stop;
        } else if (c == '#' && lineStart) {
            // A directive with no newline after it runs to the end of the text: npos is larger
            // than the size, so min picks the size.
            const size_t end = std::min(text.find('\n', i), text.size());
            tokens.push_back({text.substr(i, end - i), line});
            i = end;
        } else if (IsIdentifierChar(c)) {
            size_t end = i;
            // A '.' joins a token only when the token began with a digit, so "1.5" is one token
            // while "v.xy" splits into "v", "." and "xy".
            while (end < text.size() && (IsIdentifierChar(text[end]) || (!IsIdentifierStart(c) && text[end] == '.')))
                ++end;
            tokens.push_back({text.substr(i, end - i), line});
            i = end;
            lineStart = false;
        } else {
            // Every other character is a token of its own, so "==" or "+=" becomes two tokens.
            tokens.push_back({std::string(1, c), line});
            ++i;
            lineStart = false;
        }
    }
    return tokens;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Why `name` is not a GLSL identifier, or empty when it is one.
std::string NotAnIdentifier(const std::string& name) {
    if (name.empty()) return "it is empty";
    if (std::isdigit(static_cast<unsigned char>(name[0])) != 0) return "it starts with a digit";
    for (size_t i = 0; i < name.size(); ++i)
        if (!IsIdentifierChar(name[i])) {
            const std::string what = name[i] == ' ' ? "a space" : "\"" + std::string(1, name[i]) + "\"";
            return what + " at position " + std::to_string(i + 1);
        }
    return "";
}

// The effect's text as the author wrote it: the body of the main program
// is the assembled one, so take the text from between its #line lines.
std::string EffectSection(const std::string& body) {
    // effectTag is " N\n", where N is the Effect source number. It matches the end of a "#line L
    // N" directive whose source string is the effect's.
    const std::string start = "#line ";
    const std::string effectTag = " " + std::to_string(static_cast<int>(GLSLSource::Effect)) + "\n";
    size_t at = 0;
    while ((at = body.find(start, at)) != std::string::npos) {
        const size_t end = body.find('\n', at);
        // Compares the last characters of this line, its newline included, with the tag.
        if (end != std::string::npos && body.compare(end - effectTag.size() + 1, effectTag.size(), effectTag) == 0) {
            const size_t next = body.find("\n#line ", end);
            // Takes everything after the matching directive, up to and including the newline
            // before the next #line, or the rest of the body when no #line follows. With no
            // matching directive at all, the result is empty.
            return body.substr(end + 1, next == std::string::npos ? std::string::npos : next - end);
        }
        // The search goes on from this line's end. A line with no newline leaves `end` at npos,
        // and the next find then ends the loop.
        at = end;
    }
    return "";
}

}  // namespace

// Tracks brace and parenthesis depth, so only depth-zero names are kept and parameters or locals
// are skipped. A name is kept when the token before it is a word or "]" (its type) and the token
// after it is "(", ";", "=", ",", "[", or a "{" that opens a struct. Example: "uniform vec3 tint;"
// keeps "tint" because "uniform" and "vec3" are reserved, and "float f(float x) {" keeps "f" but
// not "x".
std::vector<std::string> GlobalNames(const std::string& text) {
    std::vector<std::string> names;
    const std::vector<Token> tokens = Tokens(text);
    int braces = 0, parens = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (t[0] == '#') {
            // "#define " is eight characters long. The name is the run of identifier characters
            // after any spaces, so "#define BLUR(x) ..." yields "BLUR".
            if (t.compare(0, 8, "#define ") == 0) {
                const size_t begin = t.find_first_not_of(" \t", 8);
                size_t end = begin;
                while (end < t.size() && IsIdentifierChar(t[end])) ++end;
                if (begin != std::string::npos && end > begin) names.push_back(t.substr(begin, end - begin));
            }
            continue;
        }
        // Depth is updated before the tests below, and a name is tested before the "(" that
        // follows it is counted, so a function's own name is still seen at depth zero.
        if (t == "{") ++braces;
        if (t == "}") --braces;
        if (t == "(") ++parens;
        if (t == ")") --parens;
        if (braces != 0 || parens != 0 || !IsIdentifier(t) || ReservedWords().count(t) != 0) continue;
        // A name needs a token on each side before it can be judged.
        if (i == 0 || i + 1 == tokens.size()) continue;
        const std::string& before = tokens[i - 1].text;
        const std::string& after = tokens[i + 1].text;
        const bool typed = IsIdentifier(before) || before == "]";
        const bool declares = after == "(" || after == ";" || after == "=" || after == "," || after == "[" ||
                              (after == "{" && before == "struct");
        // The word "return" before a name is not taken as a type, so "return x;" does not count as
        // a declaration.
        if (typed && declares && before != "return") names.push_back(t);
    }
    return names;
}

// Judges only the first `own` parameters, the effect's own, but `uses` counts the whole list. Each
// parameter gets at most one message: the first rule, in the order below, that it breaks.
std::vector<std::string> CheckParameterNames(FXBase& effect) {
    const FXInspector inspector(effect);
    const auto& params = effect.GetParams();
    // min keeps the loop inside the list even if the inspector reports more of the effect's own
    // parameters than the list holds.
    const size_t own = std::min(inspector.EffectParamCount(), params.size());

    // What the engine's programs declare: the header, the library and the
    // wrapper, less what the effect's text declares itself.
    const std::string body = inspector.GetMainSource();
    // Names declared in the header and the assembled body, minus those the effect's own section
    // declares, leave the engine's declarations. A name the effect declares itself is therefore
    // never blamed on the engine, even when the engine also declares it.
    std::set<std::string> declared;
    for (const std::string& name : GlobalNames(effect.GetFragmentHeader() + body)) declared.insert(name);
    for (const std::string& name : GlobalNames(EffectSection(body))) declared.erase(name);

    const std::vector<std::string>& engineNames = FXInspector::EngineParamNames();
    std::vector<std::string> problems;
    for (size_t index = 0; index < own; ++index) {
        const std::string& name = params[index]->GetName();
        const std::string prefix = "parameter " + Quoted(name) + ": ";
        const size_t uses = static_cast<size_t>(std::count_if(
            params.begin(), params.end(), [&name](const auto& p) { return p->GetName() == name; }));
        const std::string why = NotAnIdentifier(name);
        if (!why.empty()) {
            // The name with its spaces turned into underscores is offered only if that makes an
            // identifier: "Blur Amount" suggests "Blur_Amount", while "2 Blur" gets no suggestion.
            std::string suggestion = name;
            std::replace(suggestion.begin(), suggestion.end(), ' ', '_');
            problems.push_back(prefix + "not a GLSL identifier (" + why +
                               "): a parameter's name is also its uniform, so it takes letters, digits and _" +
                               (NotAnIdentifier(suggestion).empty() ? ", as " + Quoted(suggestion) : std::string()) +
                               " (hosts show _ as a space)");
        } else if (name.compare(0, 3, "gl_") == 0 || name.find("__") != std::string::npos) {
            problems.push_back(prefix + "names starting with gl_ or holding __ are reserved in GLSL");
        } else if (ReservedWords().count(name) != 0) {
            problems.push_back(prefix + "a GLSL keyword or reserved word");
        } else if (BuiltinFunctions().count(name) != 0) {
            problems.push_back(prefix + "a GLSL built-in function of this name would be hidden by the uniform");
        } else if (std::find(engineNames.begin(), engineNames.end(), name) != engineNames.end() &&
                   name != "Motion_Sens") {
            problems.push_back(prefix + "the engine has a parameter of this name (it adds it, or reads it by " +
                               "name, whatever the engine options); choose another");
        } else if (declared.count(name) != 0) {
            problems.push_back(prefix + "the engine's programs declare " + Quoted(name) +
                               " already (a built-in uniform or a library name); choose another");
        } else if (uses > 1 && std::find_if(params.begin(), params.begin() + static_cast<long>(index),
                                            [&name](const auto& p) { return p->GetName() == name; }) ==
                                   params.begin() + static_cast<long>(index)) {
            problems.push_back(prefix + "declared " + std::to_string(uses) + " times");
        }
    }
    return problems;
}

std::vector<std::string> CheckCapabilityUse(FXBase& effect) {
    const FXInspector inspector(effect);
    // `enable` is the switch's name, `on` tells whether the effect turned it on, `names` holds the
    // identifiers that need it, and `without` says what happens while it is off.
    struct Capability {
        const char* enable;
        bool on;
        std::set<std::string> names;
        const char* without;
    };
    const Capability capabilities[] = {
        {"EnableHistory", inspector.IsHistoryEnabled(),
         {"echoAt", "echoMaskAt", "echoTex0", "echoTex1", "echoTex2", "echoTex3", "echoAge", "echoCount", "echoMask"},
         "no echo is ever captured: echoAt and echoMaskAt read transparent black, echoCount is 0"},
        {"EnablePre", inspector.IsPreEnabled(), {"preAt", "preCell", "preTex", "preTexel"},
         "fxPre never runs: preAt and preCell read transparent black"},
        {"EnableState", inspector.IsStateEnabled(),
         {"stateAt", "stateCell", "stateTex", "stateTexel", "stateDt", "stateIter"},
         "fxState never runs: stateAt and stateCell read transparent black"},
    };
    // Only the effect's own text is scanned, so engine code that reads these names does not count
    // as a use.
    const std::vector<Token> tokens = Tokens(EffectSection(inspector.GetMainSource()));
    // When the inspector gives no file name, the warnings name "effect text" instead.
    const std::string file = inspector.EffectFile() != nullptr ? inspector.EffectFile() : "effect text";
    std::vector<std::string> warnings;
    for (const Capability& capability : capabilities) {
        if (capability.on) continue;
        // Only the first use is reported, so each capability gives at most one warning.
        const auto use = std::find_if(tokens.begin(), tokens.end(),
                                      [&capability](const Token& t) { return capability.names.count(t.text) != 0; });
        if (use == tokens.end()) continue;
        const int line = inspector.EffectLine() + use->line - 1;
        warnings.push_back(file + ":" + std::to_string(line) + ": warning: " + use->text + " without " +
                           capability.enable + ": " + capability.without);
    }
    return warnings;
}

CompileReport CompilePrograms(FXBase& effect, const std::string& glslang, const std::string& folder) {
    const FXInspector inspector(effect);
    CompileReport report;
    // Each message once, with the programs that gave it, in order of appearance.
    struct Message {
        bool error;
        std::string text;
        std::vector<std::string> programs;
    };
    std::vector<Message> messages;
    // Messages are matched by their exact text. A new one is appended at the end, so the list
    // keeps the order of first appearance, and every call adds the program to the message's list.
    auto note = [&messages](bool error, const std::string& text, const std::string& program) {
        auto it = std::find_if(messages.begin(), messages.end(), [&](const Message& m) { return m.text == text; });
        if (it == messages.end()) it = messages.insert(messages.end(), Message{error, text, {}});
        it->programs.push_back(program);
    };
    for (const FXInspector::Program& program : inspector.EffectPrograms()) {
        const std::string vertexPath = folder + "/" + program.name + ".vert";
        const std::string fragmentPath = folder + "/" + program.name + ".frag";
        // Each ofstream is a temporary that closes at the end of its statement, so both files are
        // complete before the validator reads them.
        std::ofstream(vertexPath, std::ios::binary) << program.vertex;
        std::ofstream(fragmentPath, std::ios::binary) << program.fragment;
        // The paths are quoted so they may contain spaces, -l links both stages, and 2>&1 folds
        // standard error into the output read below.
        const std::string command = "\"" + glslang + "\" -l \"" + vertexPath + "\" \"" + fragmentPath + "\" 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        // If the validator cannot be started, the report fails at once and the remaining programs
        // are not tried.
        if (pipe == nullptr) {
            report.ok = false;
            report.errors.push_back("cannot run " + glslang);
            return report;
        }
        std::string output;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        // pclose gives the command's exit status. Only 0 counts as compiled, and a single failed
        // program makes the whole report fail.
        const bool compiled = pclose(pipe) == 0;
        report.ok = report.ok && compiled;

        // Messages follow the name of the stage they are about. Source 0 is
        // the program's own text, as written into the folder.
        std::vector<std::string> sources = inspector.SourceNames();
        // sources[0] must exist, because it is overwritten with the current stage's file below.
        if (sources.empty()) sources.resize(1);
        // glslangValidator prints a stage's file name on a line of its own before that stage's
        // messages. Messages before any such line are taken to be about the vertex stage.
        std::string stage = vertexPath;
        size_t begin = 0;
        bool any = false;
        while (begin < output.size()) {
            size_t end = output.find('\n', begin);
            if (end == std::string::npos) end = output.size();
            std::string line = output.substr(begin, end - begin);
            begin = end + 1;
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
            if (line == vertexPath || line == fragmentPath) {
                stage = line;
                continue;
            }
            const bool error = line.compare(0, 7, "ERROR: ") == 0;
            const bool warning = line.compare(0, 9, "WARNING: ") == 0;
            // Only ERROR and WARNING lines are messages. The summary lines that close a failed
            // stage are dropped, since the messages before them already say so.
            if ((!error && !warning) || line.find("compilation errors") != std::string::npos ||
                line.find("compilation terminated") != std::string::npos)
                continue;
            // Source 0 is named after the stage file now current, so messages about the program's
            // own text point to the written file, while other source numbers take the inspector's
            // names.
            sources[0] = stage;
            const std::string text = line.substr(error ? 7 : 9);
            // A stage that did not compile does not link either: that says nothing more.
            if (any && text.compare(0, 8, "Linking ") == 0) continue;
            // "3:36: message" becomes "file:36: error: message".
            const std::string named = ffglex::NameSources(text, sources);
            // `colon` finds the ": " after the line number. In "blur.fx:36: 'x' : undeclared", the
            // first ':' ends the file name and the next ": " follows 36, so the severity goes in
            // there: "blur.fx:36: error: 'x' : undeclared".
            const size_t colon = named.find(": ", named.find(':') + 1);
            const std::string severity = error ? "error: " : "warning: ";
            note(error,
                 named != text && colon != std::string::npos
                     ? named.substr(0, colon + 2) + severity + named.substr(colon + 2)
                     : severity + text,
                 program.name);
            any = true;
        }
        // A failed run with no recognised message still gives an error, and that error carries the
        // validator's whole output.
        if (!compiled && !any) note(true, "error: glslangValidator failed: " + output, program.name);
    }
    for (const Message& m : messages) {
        std::string line = m.text + " [";
        for (size_t i = 0; i < m.programs.size(); ++i) line += (i > 0 ? ", " : "") + m.programs[i];
        // Each message ends with its programs in brackets, as "[main, blur programs]", or as
        // "[main program]" when there is only one.
        line += m.programs.size() > 1 ? " programs]" : " program]";
        (m.error ? report.errors : report.warnings).push_back(line);
    }
    return report;
}

}  // namespace fxcheck
