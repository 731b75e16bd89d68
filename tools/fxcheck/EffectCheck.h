// What an effect's build checks before its plugin is made: its parameter
// names, the capabilities its text uses, and every program its text becomes
// through glslangValidator as GLSL 410 core, with messages at the lines of
// the file the author edits.
#pragma once

#include <string>
#include <vector>

class FXBase;

namespace fxcheck {

// Each of the effect's own parameters whose name cannot be a parameter, one
// message each naming the parameter and why: not a GLSL identifier, given
// twice, a GLSL keyword or reserved word, a built-in function, a name the
// engine's programs declare (time, resolution, ...), or a parameter the
// engine adds ("Motion_Sens" excepted: an effect declares it to handle
// motion itself).
std::vector<std::string> CheckParameterNames(FXBase& effect);

// A warning for each capability the effect's text uses (echoAt, preAt,
// stateAt, their uniforms) without switching it on, at the first use's
// file and line.
std::vector<std::string> CheckCapabilityUse(FXBase& effect);

struct CompileReport {
    bool ok = true;
    std::vector<std::string> errors;    // "file:line: error: ..."
    std::vector<std::string> warnings;  // "file:line: warning: ..."
};
// Writes each program's stages into `folder` and links them with
// `glslang` (glslangValidator -l), naming the effect's lines. The same
// message from several programs (the main program and its forms) is given
// once with every program named.
CompileReport CompilePrograms(FXBase& effect, const std::string& glslang, const std::string& folder);

// The identifiers a GLSL text declares at global scope: variables,
// functions and #define names.
std::vector<std::string> GlobalNames(const std::string& text);

}  // namespace fxcheck
