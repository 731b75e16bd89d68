// The portable half of PluginLibrary: calls through plugMain.
#include "PluginLibrary.h"

#include <cstdint>

namespace fxhost {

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

bool IsFailedPointer(FFMixed answer) {
    const auto bits = reinterpret_cast<uintptr_t>(answer.PointerValue);
    return bits == 0 || bits == FF_FAIL;
}

}  // namespace fxhost
