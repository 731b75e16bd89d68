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

    if (!library->ResolveExports(error)) return nullptr;  // the destructor unloads
    return library;
}

void* PluginLibrary::FindExport(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace fxhost
