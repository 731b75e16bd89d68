// The player's window on Windows: the context's window with a window
// procedure of ours in front of its own, for keys, the size and the close
// button; full screen as a borderless window over its monitor.
#include "GLContext.h"
#include "PlayWindow.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fxhost {

// Shared between PlayWindow and WindowProcedure through the window's GWLP_USERDATA. pending
// collects what the procedure sees between two Polls.
struct PlayWindow::Native {
    HWND window = nullptr;
    // The context's own procedure. Every message not consumed here goes on to it, and the
    // destructor puts it back.
    WNDPROC previous = nullptr;
    WindowEvents pending;
    int width = 0, height = 0;
    bool fullscreen = false;
    // savedStyle and savedFrame hold the style and outer rectangle from before full screen, and
    // are restored when it is left. They are meaningful only while fullscreen is true.
    LONG_PTR savedStyle = 0;
    RECT savedFrame = {};
};

namespace {

// Returns null before Show stores the pointer and after the destructor clears it.
PlayWindow::Native* NativeOf(HWND window) {
    return reinterpret_cast<PlayWindow::Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PlayWindow::Native* native = NativeOf(window);
    // Messages arriving without a Native, before Show or after the destructor, get only default
    // handling.
    if (!native) return DefWindowProcW(window, message, wParam, lParam);
    PlayKey key;
    // GetKeyState sets the high bit, making the value negative, while the key is down.
    key.shift = GetKeyState(VK_SHIFT) < 0;
    key.control = GetKeyState(VK_CONTROL) < 0;
    switch (message) {
    // Consumed so the previous procedure never destroys the window. The close only reaches the
    // player through Poll's closeRequested, and the player decides what to do.
    case WM_CLOSE: native->pending.closeRequested = true; return 0;
    // The size is recorded, and then the message still goes to the previous procedure (break, not
    // return).
    case WM_SIZE:
        native->width = LOWORD(lParam);
        native->height = HIWORD(lParam);
        break;
    case WM_KEYDOWN:
        // Keys that type no character; the others come as WM_CHAR.
        switch (wParam) {
        case VK_UP: key.key = PlayKey::Key::Up; break;
        case VK_DOWN: key.key = PlayKey::Key::Down; break;
        case VK_LEFT: key.key = PlayKey::Key::Left; break;
        case VK_RIGHT: key.key = PlayKey::Key::Right; break;
        case VK_RETURN: key.key = PlayKey::Key::Enter; break;
        case VK_ESCAPE: key.key = PlayKey::Key::Escape; break;
        case VK_BACK: key.key = PlayKey::Key::Backspace; break;
        default: break;
        }
        // Any other key falls through to the previous procedure. The TranslateMessage in Poll
        // turns typing keys into WM_CHAR, which is handled below.
        if (key.key != PlayKey::Key::Other) {
            native->pending.keys.push_back(key);
            return 0;
        }
        break;
    case WM_CHAR:
        // With Control held, C arrives as character code 3. It is reported as 'c' with control
        // set, and other control codes are dropped.
        if (wParam == 3) {  // Ctrl-C
            key.key = PlayKey::Key::Character;
            key.character = 'c';
            key.control = true;
            native->pending.keys.push_back(key);
        } else if (wParam >= 0x20 && wParam <= 0x7E) {
            key.key = PlayKey::Key::Character;
            key.character = char(wParam);
            native->pending.keys.push_back(key);
        }
        return 0;
    default: break;
    }
    return CallWindowProcW(native->previous, window, message, wParam, lParam);
}

}  // namespace

PlayWindow::PlayWindow(std::unique_ptr<Native> native) : native_(std::move(native)) {}

bool CanShowWindows(std::string*) { return true; }

std::unique_ptr<PlayWindow> PlayWindow::Show(GLContext& context, bool fullscreen, std::string* error) {
    HWND window = static_cast<HWND>(context.NativeWindow());
    if (!window) {
        *error = "the GL context has no window";
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->window = window;
    RECT client = {};
    GetClientRect(window, &client);
    native->width = client.right - client.left;
    native->height = client.bottom - client.top;
    // The user data is stored before the procedure is swapped, so the first message reaching
    // WindowProcedure already finds its Native.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native.get()));
    // SetWindowLongPtrW returns the procedure it replaces, which is kept to chain to.
    native->previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProcedure)));
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    // Moving the unique_ptr leaves the Native at the same address, so the pointer in the user data
    // stays valid.
    std::unique_ptr<PlayWindow> shown(new PlayWindow(std::move(native)));
    if (fullscreen) shown->SetFullscreen(true);
    return shown;
}

// Hides the window, then puts back the old procedure before clearing the user data. The window
// itself stays with the context.
PlayWindow::~PlayWindow() {
    ShowWindow(native_->window, SW_HIDE);
    SetWindowLongPtrW(native_->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(native_->previous));
    SetWindowLongPtrW(native_->window, GWLP_USERDATA, 0);
}

void PlayWindow::Poll(WindowEvents* events) {
    MSG message;
    // The null window takes every message of the thread. Dispatching runs WindowProcedure, which
    // fills pending.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Keys are appended and the close flag is OR-ed in, so whatever the caller already held
    // survives. Resetting pending afterwards delivers each event exactly once.
    for (const PlayKey& key : native_->pending.keys) events->keys.push_back(key);
    events->closeRequested = events->closeRequested || native_->pending.closeRequested;
    native_->pending = WindowEvents();
}

int PlayWindow::Width() const { return native_->width; }
int PlayWindow::Height() const { return native_->height; }
bool PlayWindow::Fullscreen() const { return native_->fullscreen; }

void PlayWindow::SetFullscreen(bool on) {
    // A repeated call does nothing, so the saved style and frame are never overwritten with the
    // full-screen ones.
    if (on == native_->fullscreen) return;
    HWND window = native_->window;
    if (on) {
        native_->savedStyle = GetWindowLongPtrW(window, GWL_STYLE);
        GetWindowRect(window, &native_->savedFrame);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        // Removing the WS_OVERLAPPEDWINDOW bits and adding WS_POPUP drops the border and title
        // bar. The window then covers the monitor's whole rcMonitor area.
        SetWindowLongPtrW(window, GWL_STYLE, (native_->savedStyle & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, native_->savedStyle);
        const RECT& frame = native_->savedFrame;
        // SWP_FRAMECHANGED makes the restored style take effect together with the old position and
        // size.
        SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    native_->fullscreen = on;
}

}  // namespace fxhost
