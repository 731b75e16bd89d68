// A plugin loaded, initialised and (once Instantiate succeeds) instantiated on
// a context of ours: what every fxhost command that drives a plugin starts
// with. Close undoes whatever was done, in reverse order.
#pragma once

#include "DebugMessages.h"
#include "GLContext.h"
#include "HostSurface.h"
#include "PluginLibrary.h"

#include <functional>
#include <memory>
#include <string>

namespace fxhost {

class Session {
public:
    ~Session() { Close(); }

    // Loads and initialises the plugin (code 1), then makes our context
    // current and loads the host's GL functions. false + error text.
    bool Open(const std::string& path, const ContextOptions& contextOptions, std::string* error);
    // Open in two steps, for a command that reads the plugin's instance-less
    // answers before it has a context.
    bool Load(const std::string& path, std::string* error);
    bool CreateContext(const ContextOptions& contextOptions, std::string* error);
    // Code 18 on the viewport, then the host info. One instance at a time:
    // an earlier one is de-instantiated first.
    bool Instantiate(const FFGLViewportStruct& viewport, std::string* error);
    void Deinstantiate();  // safe without an instance
    void Close();

    const PluginLibrary& Library() const { return *library_; }
    FFInstanceID Instance() const { return instance_; }
    GLContext* Context() const { return context_.get(); }  // nullptr before Open

    HostSurface surface;
    DebugMessages debug;

private:
    std::unique_ptr<PluginLibrary> library_;
    std::unique_ptr<GLContext> context_;
    FFInstanceID instance_ = nullptr;
    bool initialised_ = false;
};

// Every message of a plugin's log callback (SetLogCallback) goes to standard
// error as "[plugin] TEXT", and also to this observer when one is set (one
// for the process; nullptr removes it). It may be called on any thread.
void ObservePluginLog(std::function<void(const std::string&)> observer);

// Code 18 on `viewport` plus the host info, for instances beyond the
// session's own. nullptr + error text.
FFInstanceID InstantiatePlugin(const PluginLibrary& library, const FFGLViewportStruct& viewport, std::string* error);

}  // namespace fxhost
