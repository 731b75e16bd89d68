// Driving a plugin the way a host does: initialise, instantiate on our
// context, frames, de-instantiate, deinitialise, unload.
#include "Session.h"

#include <cstdio>
#include <mutex>

namespace fxhost {

namespace {

const char* const kHostName = "fxhost";
const char* const kHostVersion = "1.0";

// The observer is guarded because a plugin may log from any thread; the print to standard error
// happens outside the lock.
std::mutex gLogMutex;
std::function<void(const std::string&)> gLogObserver;

void PrintPluginLog(const char* text) {
    // A null message prints as an empty one.
    std::fprintf(stderr, "[plugin] %s\n", text ? text : "");
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (gLogObserver) gLogObserver(text ? text : "");
}

}  // namespace

void ObservePluginLog(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogObserver = std::move(observer);
}

FFInstanceID InstantiatePlugin(const PluginLibrary& library, const FFGLViewportStruct& viewport, std::string* error) {
    // A failed answer leaves no instance to pass host info to, so that call only happens on
    // success and goes to the new instance.
    const FFMixed answer = library.CallPointer(FF_INSTANTIATE_GL, &viewport);
    if (IsFailedPointer(answer)) {
        *error = "plugin failed to instantiate (code 18)";
        return nullptr;
    }
    const SetHostinfoStruct host{kHostName, kHostVersion};
    library.CallPointer(FF_SET_HOSTINFO, &host, answer.PointerValue);
    return answer.PointerValue;
}

bool Session::Open(const std::string& path, const ContextOptions& contextOptions, std::string* error) {
    // The context is created only after the plugin loads and initialises.
    return Load(path, error) && CreateContext(contextOptions, error);
}

bool Session::Load(const std::string& path, std::string* error) {
    library_ = PluginLibrary::Load(path, error);
    if (!library_) return false;
    // The log callback is installed before initialising, so messages from initialisation already
    // reach standard error.
    if (library_->SetLogCallback()) library_->SetLogCallback()(PrintPluginLog);
    if (library_->CallValue(FF_INITIALISE_V2, 0).UIntValue != FF_SUCCESS) {
        *error = "plugin failed to initialise (code 34)";
        return false;
    }
    // Set only on success, so Close sends the deinitialise call only to a plugin that initialised.
    initialised_ = true;
    return true;
}

bool Session::CreateContext(const ContextOptions& contextOptions, std::string* error) {
    context_ = GLContext::Create(contextOptions, error);
    if (!context_) return false;
    // The host's GL functions are loaded with this context current.
    if (!context_->MakeCurrent()) {
        *error = "cannot make the GL context current";
        return false;
    }
    return LoadGLFunctions(error);
}

bool Session::Instantiate(const FFGLViewportStruct& viewport, std::string* error) {
    Deinstantiate();
    instance_ = InstantiatePlugin(*library_, viewport, error);
    return instance_ != nullptr;
}

void Session::Deinstantiate() {
    if (instance_) library_->CallValue(FF_DEINSTANTIATE_GL, 0, instance_);
    instance_ = nullptr;
}

void Session::Close() {
    // The context is made current first, so de-instantiation and the surface release run on it.
    if (context_) context_->MakeCurrent();
    Deinstantiate();
    if (context_) {
        surface.Release();
        debug.Uninstall();
    }
    // Deinitialise goes out while the library is still loaded; resetting library_ last unloads it
    // after the context is gone. Each step clears its state, so a second Close does nothing.
    if (initialised_) library_->CallValue(FF_DEINITIALISE, 0);
    initialised_ = false;
    context_.reset();
    library_.reset();
}

}  // namespace fxhost
