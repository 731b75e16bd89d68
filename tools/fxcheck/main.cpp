// The program check of one effect, linked with that effect's objects by
// add_fx_plugin: it makes the effect as the plugin's registration does (no
// GL) and prints or checks every program the effect's text becomes.
//   TARGET_fxcheck check NAME GLSLANG FOLDER   the build's check: the parameter
//                                              names, the capabilities used,
//                                              every program through GLSLANG
//                                              (stages written to FOLDER);
//                                              exit 1 on an error
//   TARGET_fxcheck list                        the programs' names
//   TARGET_fxcheck all | PROGRAM               stages numbered as compiled
//   TARGET_fxcheck --write DIR                 every stage as DIR/NAME.vert, .frag
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CFFGLPlugin.h"
#include "EffectCheck.h"
#include "FXInspector.h"
#include "PluginRegistration.h"
#include "ProgramListing.h"

namespace {

constexpr const char* kUsage = "usage: TARGET_fxcheck check NAME GLSLANG FOLDER | list | all | PROGRAM | --write DIR";

int Check(FXBase& effect, const std::string& name, const std::string& glslang, const std::string& folder) {    const auto names = fxcheck::CheckParameterNames(effect);
    for (const std::string& problem : names) std::fprintf(stderr, "%s: error: %s\n", name.c_str(), problem.c_str());
    if (!names.empty()) {
        std::fprintf(stderr, "%s: the programs were not compiled: rename the parameters first\n", name.c_str());
        return 1;
    }
    for (const std::string& warning : fxcheck::CheckCapabilityUse(effect)) std::fprintf(stderr, "%s\n", warning.c_str());
    const fxcheck::CompileReport report = fxcheck::CompilePrograms(effect, glslang, folder);
    for (const std::string& warning : report.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    for (const std::string& error : report.errors) std::fprintf(stderr, "%s\n", error.c_str());
    if (!report.ok) {
        std::fprintf(stderr, "%s: the effect's programs do not compile as GLSL 410 core (stages in %s)\n",
                     name.c_str(), folder.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command.empty() || command == "--help") {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    const PluginRegistration* registration = GetPluginRegistration();
    CFFGLPlugin* instance = nullptr;
    if (registration == nullptr || registration->factory == nullptr || registration->factory(&instance) != FF_SUCCESS ||
        instance == nullptr) {
        std::fprintf(stderr, "fxcheck: the effect's registration makes no instance\n");
        return 1;
    }
    const std::unique_ptr<CFFGLPlugin> owner(instance);
    FXBase* effect = dynamic_cast<FXBase*>(instance);
    if (effect == nullptr) {
        std::fprintf(stderr, "fxcheck: the registered effect is not built on the engine (FXBase)\n");
        return 1;
    }
    if (command == "check" && argc == 5) return Check(*effect, argv[2], argv[3], argv[4]);
    return fxcheck::ListPrograms(FXInspector(*effect).EffectPrograms(), std::vector<std::string>(argv + 1, argv + argc),
                                 kUsage);
}
