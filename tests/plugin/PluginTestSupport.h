// Loads the built plugin as a host would, for the tests that drive it
// through plugMain.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// GL errors and high-severity messages a debug context reported, with the first one's text.
inline int gDebugErrors = 0;
inline std::string gFirstDebugError;
inline void GLAPIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                      const void*) {
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) {
        if (gDebugErrors++ == 0) gFirstDebugError = message;
    }
}

// Largest difference of any byte of two pictures (256 when the sizes differ).
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > worst) worst = d;
    }
    return worst;
}

}  // namespace fxtest
