// Loads the built plugin as a host would, for the tests that drive it
// through plugMain.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FFGLInterface.h"
#include "PluginLibrary.h"

namespace fxtest {

inline std::unique_ptr<fxhost::PluginLibrary> LoadPlugin() {
    std::string error;
    auto library = fxhost::PluginLibrary::Load(FX_PLUGIN_PATH, &error);
    if (!library) ADD_FAILURE() << "cannot load " << FX_PLUGIN_PATH << ": " << error;
    return library;
}

inline uint64_t Raw(FFMixed answer) {
    uint64_t raw = 0;
    std::memcpy(&raw, &answer, sizeof(raw));
    return raw;
}

inline float AsFloat(FFMixed answer) {
    float value = 0.0f;
    std::memcpy(&value, &answer.UIntValue, sizeof(value));
    return value;
}

inline FFUInt32 FloatBits(float value) {
    FFUInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

constexpr uint64_t kFail64 = 0x00000000FFFFFFFFull;

}  // namespace fxtest
