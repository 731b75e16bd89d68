// The player's window: the window of the player's GL context, shown, with
// its keys, size and close button. One file per platform.
#pragma once

#include "Controls.h"

#include <memory>
#include <string>
#include <vector>

namespace fxhost {

class GLContext;

struct WindowEvents {
    std::vector<PlayKey> keys;  // in the order pressed
    bool closeRequested = false;  // the window's close button
};

class PlayWindow {
public:
    // Takes over the window of `context` (created with a window size), shows
    // it and waits until it is on screen. nullptr + error text.
    static std::unique_ptr<PlayWindow> Show(GLContext& context, bool fullscreen, std::string* error);
    ~PlayWindow();  // hands the window back to its context, which destroys it

    PlayWindow(const PlayWindow&) = delete;
    PlayWindow& operator=(const PlayWindow&) = delete;

    // Takes every pending event: keys and a close are appended, the size kept.
    void Poll(WindowEvents* events);
    // The client area's size now.
    int Width() const;
    int Height() const;
    void SetFullscreen(bool on);
    bool Fullscreen() const;

    struct Native;

private:
    explicit PlayWindow(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Whether this process can show a window; false + the reason (on X11 a
// DISPLAY to show it on: the player never starts a server of its own).
bool CanShowWindows(std::string* error);

}  // namespace fxhost
