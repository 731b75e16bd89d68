// The portable half of PluginLibrary: calls through plugMain.
#include "PluginLibrary.h"

#include <cstdint>

namespace fxhost {

// Forwards the caller's FFMixed to the resolved plugMain unchanged. plugMain_ starts null, so
// every Call variant needs ResolveExports to have succeeded first.
FFMixed PluginLibrary::Call(FFUInt32 code, FFMixed input, FFInstanceID instance) const {
    return plugMain_(code, input, instance);
}

FFMixed PluginLibrary::CallValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance) const {
    FFMixed input;
    input.PointerValue = nullptr;  // clear the upper half too
    input.UIntValue = value;
    return plugMain_(code, input, instance);
}

FFMixed PluginLibrary::CallPointer(FFUInt32 code, const void* pointer, FFInstanceID instance) const {
    FFMixed input;
    input.PointerValue = const_cast<void*>(pointer);
    return plugMain_(code, input, instance);
}

bool PluginLibrary::ResolveExports(std::string* error) {
    void* plugMain = FindExport(handle_, "plugMain");
    void* setLogCallback = FindExport(handle_, "SetLogCallback");
    // Both exports are required. The message names plugMain whenever it is absent, even if
    // SetLogCallback is missing as well.
    if (!plugMain || !setLogCallback) {
        *error = "plugin " + path_ + " does not export " + (plugMain ? "SetLogCallback" : "plugMain");
        return false;
    }
    plugMain_ = reinterpret_cast<PlugMainFn>(plugMain);
    setLogCallback_ = reinterpret_cast<SetLogCallbackFn>(setLogCallback);
    return true;
}

bool IsFailedPointer(FFMixed answer) {
    const auto bits = reinterpret_cast<uintptr_t>(answer.PointerValue);
    // A pointer answer that equals FF_FAIL as an address counts as failed, so a plugin that
    // answers FF_FAIL to a pointer query is never dereferenced by callers that check this first.
    return bits == 0 || bits == FF_FAIL;
}

}  // namespace fxhost
