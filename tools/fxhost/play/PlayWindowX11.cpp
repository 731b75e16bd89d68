// The player's window on X11: key presses, the size from ConfigureNotify,
// the close button through WM_DELETE_WINDOW, full screen through the window
// manager's _NET_WM_STATE (or the screen's size when there is none).
#include "DisplayServer.h"
#include "GLContext.h"
#include "PlayWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace fxhost {

namespace {

// How long Show waits for MapNotify before giving up.
constexpr auto kMapTimeout = std::chrono::seconds(5);

// A press whose symbol matches nothing below stays PlayKey::Key::Other, which Poll drops.
PlayKey FromEvent(XKeyEvent* event) {
    PlayKey key;
    char text[8] = {};
    KeySym symbol = NoSymbol;
    // XLookupString applies the event's modifiers, so shift with a gives XK_A. The text buffer is
    // filled but not read.
    XLookupString(event, text, sizeof text, &symbol, nullptr);
    key.shift = (event->state & ShiftMask) != 0;
    key.control = (event->state & ControlMask) != 0;
    switch (symbol) {
    case XK_Up: case XK_KP_Up: key.key = PlayKey::Key::Up; break;
    case XK_Down: case XK_KP_Down: key.key = PlayKey::Key::Down; break;
    case XK_Left: case XK_KP_Left: key.key = PlayKey::Key::Left; break;
    case XK_Right: case XK_KP_Right: key.key = PlayKey::Key::Right; break;
    case XK_Return: case XK_KP_Enter: key.key = PlayKey::Key::Enter; break;
    case XK_Escape: key.key = PlayKey::Key::Escape; break;
    case XK_BackSpace: key.key = PlayKey::Key::Backspace; break;
    default:
        // Latin-1 key symbols are their characters, with shift applied.
        if (symbol >= XK_space && symbol <= XK_asciitilde) {
            key.key = PlayKey::Key::Character;
            key.character = char(symbol);
        } else if (symbol >= XK_KP_0 && symbol <= XK_KP_9) {
            key.key = PlayKey::Key::Character;
            key.character = char('0' + (symbol - XK_KP_0));
        } else if (symbol == XK_KP_Decimal || symbol == XK_KP_Subtract) {
            key.key = PlayKey::Key::Character;
            key.character = symbol == XK_KP_Decimal ? '.' : '-';
        }
        break;
    }
    return key;
}

}  // namespace

struct PlayWindow::Native {
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = None;
    int width = 0, height = 0;
    bool fullscreen = false;
    // Without a window manager: the size and place to go back to.
    int savedX = 0, savedY = 0, savedWidth = 0, savedHeight = 0;

    // XInternAtom with only_if_exists True returns None when the atom was never created. Otherwise
    // the root window's property must hold exactly one window for a manager to count as present.
    bool HasWindowManager() const {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data) == Success &&
                           type == XA_WINDOW && count == 1;
        // data is freed whether or not the property matched.
        if (data) XFree(data);
        return found;
    }
};

PlayWindow::PlayWindow(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Only checks that DISPLAY is set and non-empty; no connection is made here.
bool CanShowWindows(std::string* error) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    *error = "play shows a window and needs an X display: DISPLAY is not set";
    return false;
}

std::unique_ptr<PlayWindow> PlayWindow::Show(GLContext& context, bool fullscreen, std::string* error) {
    DisplayServer* server = DisplayServer::Get(error);
    if (!server) return nullptr;
    if (!context.NativeWindow()) {
        *error = "the GL context has no window";
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->display = static_cast<Display*>(server->NativeDisplay());
    // The context's native window carries the X Window id inside a pointer value.
    native->window = Window(reinterpret_cast<uintptr_t>(context.NativeWindow()));
    Display* display = native->display;
    // StructureNotifyMask brings MapNotify, ConfigureNotify and DestroyNotify, which Show and Poll
    // rely on.
    XSelectInput(display, native->window, KeyPressMask | StructureNotifyMask | ExposureMask);
    native->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With WM_DELETE_WINDOW registered, the window manager sends a ClientMessage on close instead
    // of ending the connection.
    XSetWMProtocols(display, native->window, &native->deleteWindow, 1);
    XClassHint hint;
    hint.res_name = const_cast<char*>("fxhost");
    hint.res_class = const_cast<char*>("fxhost");
    XSetClassHint(display, native->window, &hint);
    XWindowAttributes attributes = {};
    // This is the starting size until the first ConfigureNotify.
    XGetWindowAttributes(display, native->window, &attributes);
    native->width = attributes.width;
    native->height = attributes.height;
    XMapWindow(display, native->window);
    XFlush(display);
    // On screen before the first frame is drawn; events met meanwhile stay
    // queued for the first Poll.
    const auto deadline = std::chrono::steady_clock::now() + kMapTimeout;
    XEvent event;
    // XCheckTypedWindowEvent removes only the MapNotify and never blocks, so the loop polls every
    // 5 ms until kMapTimeout.
    while (!XCheckTypedWindowEvent(display, native->window, MapNotify, &event)) {
        if (std::chrono::steady_clock::now() > deadline) {
            *error = "the window did not appear on display " + server->Name();
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::unique_ptr<PlayWindow> window(new PlayWindow(std::move(native)));
    if (fullscreen) window->SetFullscreen(true);
    return window;
}

PlayWindow::~PlayWindow() {
    // Deselecting input first stops further events for this window from being queued. Unmapping
    // hides it, and the window stays with its context.
    XSelectInput(native_->display, native_->window, NoEventMask);
    XUnmapWindow(native_->display, native_->window);
    XFlush(native_->display);
}

void PlayWindow::Poll(WindowEvents* events) {
    Display* display = native_->display;
    // Drains every queued event. Events for other windows are discarded.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window != native_->window) continue;
        switch (event.type) {
        case KeyPress: {
            const PlayKey key = FromEvent(&event.xkey);
            if (key.key != PlayKey::Key::Other) events->keys.push_back(key);
            break;
        }
        case ConfigureNotify:
            // Each resize, including one made by the window manager for full screen, reports its
            // new size here.
            native_->width = event.xconfigure.width;
            native_->height = event.xconfigure.height;
            break;
        case ClientMessage:
            // For WM_PROTOCOLS messages, data.l[0] holds the protocol atom.
            if (Atom(event.xclient.data.l[0]) == native_->deleteWindow) events->closeRequested = true;
            break;
        // A window destroyed elsewhere is treated as a close request.
        case DestroyNotify: events->closeRequested = true; break;
        default: break;
        }
    }
}

int PlayWindow::Width() const { return native_->width; }
int PlayWindow::Height() const { return native_->height; }
bool PlayWindow::Fullscreen() const { return native_->fullscreen; }

void PlayWindow::SetFullscreen(bool on) {
    if (on == native_->fullscreen) return;
    Display* display = native_->display;
    // With a manager, this only asks it. The new size arrives later as a ConfigureNotify, so Width
    // and Height change on a later Poll.
    if (native_->HasWindowManager()) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = native_->window;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
        event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
        event.xclient.data.l[3] = 1;  // from an application
        // Sent to the root window with these masks so that the window manager receives the
        // request.
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else if (on) {
        Window child = 0;
        // Saves the window's origin in root coordinates, together with its size, to return to when
        // full screen ends.
        XTranslateCoordinates(display, native_->window, DefaultRootWindow(display), 0, 0, &native_->savedX,
                              &native_->savedY, &child);
        native_->savedWidth = native_->width;
        native_->savedHeight = native_->height;
        const int screen = DefaultScreen(display);
        // Covers the default screen's whole size from 0,0.
        XMoveResizeWindow(display, native_->window, 0, 0, unsigned(DisplayWidth(display, screen)),
                          unsigned(DisplayHeight(display, screen)));
    } else {
        // Goes back to the values saved on entering. The size is updated through ConfigureNotify.
        XMoveResizeWindow(display, native_->window, native_->savedX, native_->savedY, unsigned(native_->savedWidth),
                          unsigned(native_->savedHeight));
    }
    // The flush sends the request now. fullscreen is set whether or not the manager carries it
    // out.
    XFlush(display);
    native_->fullscreen = on;
}

}  // namespace fxhost
