// The one line that makes a plugin of an effect: in the effect's source file,
//   FX_REGISTER_EFFECT(MyEffect, "MYFX", "My Effect", "What it does, in one line");
// registers MyEffect (a class derived from FXBase) during the library's
// static initialisation with its 4-character identifier, which hosts tell
// plugins apart by (choose one no other plugin uses), its name (at most 16
// characters) and a description. The version is the project's, passed in
// by add_fx_plugin. One plugin library holds one effect.
#pragma once

#include <new>

#include "FFGLInterface.h"
#include "PluginRegistration.h"

#define FX_REGISTER_EFFECT(EffectClass, uniqueId, name, description)                                     \
    namespace {                                                                                           \
    FFUInt32 FxCreateInstance(CFFGLPlugin** instance) {                                                   \
        *instance = new (std::nothrow) EffectClass();                                                     \
        return *instance != nullptr ? FF_SUCCESS : FF_FAIL;                                               \
    }                                                                                                     \
    const PluginRegistrar gFxRegistrar(FxCreateInstance, uniqueId, name, FX_VERSION_MAJOR, FX_VERSION_MINOR, \
                                       description, "");                                                 \
    }                                                                                                     \
    static_assert(true, "FX_REGISTER_EFFECT ends with a semicolon")
