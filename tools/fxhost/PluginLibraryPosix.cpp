// Loading a plugin library with dlopen.
#include "PluginLibrary.h"

#include <dlfcn.h>

namespace fxhost {

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    // A bare file name would make dlopen search the library path instead of the
    // current directory.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = "cannot load plugin " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->path_ = path;
    library->handle_ = handle;

    const char* const exports[] = {"plugMain", "SetLogCallback"};
    void* symbols[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        dlerror();
        symbols[i] = dlsym(handle, exports[i]);
        if (!symbols[i]) {
            *error = "plugin " + path + " does not export " + exports[i];
            return nullptr;  // the destructor unloads
        }
    }
    library->plugMain_ = reinterpret_cast<PlugMainFn>(symbols[0]);
    library->setLogCallback_ = reinterpret_cast<SetLogCallbackFn>(symbols[1]);
    return library;
}

PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace fxhost
