// The process's X display. A headless machine has none, so the host brings
// its own: without DISPLAY it starts Xvfb on a free display number, exports
// DISPLAY for the rest of the process and stops that server at exit.
// Windows has none: there Get answers an empty server (no display, no name).
#pragma once

#include <string>

namespace fxhost {

class DisplayServer {
public:
    // The display, opened (or started) on first use; nullptr + error text on failure.
    static DisplayServer* Get(std::string* error);

    void* NativeDisplay() const { return display_; }  // the Xlib Display*
    const std::string& Name() const { return name_; }  // e.g. ":99"
    bool StartedServer() const { return serverPid_ > 0; }
    int ServerProcessId() const { return serverPid_; }  // 0 when DISPLAY was given

private:
    DisplayServer() = default;
    friend struct DisplayServerAccess;

    void* display_ = nullptr;
    std::string name_;
    int serverPid_ = 0;
};

}  // namespace fxhost
