// A plugin library loaded by path, with its two exports resolved.
#pragma once

#include "FFGLInterface.h"

#include <memory>
#include <string>

namespace fxhost {

class PluginLibrary {
public:
    // Loads immediately and locally (dlopen RTLD_NOW | RTLD_LOCAL on POSIX).
    // nullptr + error text when the library cannot be loaded or lacks an export.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
    ~PluginLibrary();  // unloads

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance) const;
    FFMixed CallValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance = nullptr) const;
    FFMixed CallPointer(FFUInt32 code, const void* pointer, FFInstanceID instance = nullptr) const;
    SetLogCallbackFn SetLogCallback() const { return setLogCallback_; }
    const std::string& Path() const { return path_; }

private:
    PluginLibrary() = default;
    // Looks up both exports in the loaded library; false + error text.
    bool ResolveExports(std::string* error);
    // One exported symbol of the library, or null (dlsym / GetProcAddress).
    static void* FindExport(void* handle, const char* name);

    std::string path_;
    void* handle_ = nullptr;
    PlugMainFn plugMain_ = nullptr;
    SetLogCallbackFn setLogCallback_ = nullptr;
};

// True when a pointer-valued answer is null or the zero-extended FF_FAIL.
bool IsFailedPointer(FFMixed answer);

}  // namespace fxhost
