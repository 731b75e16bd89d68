// GLContext on Windows: a core-profile WGL context on a hidden window of its own.
#include "GLContext.h"
#include "TextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mutex>
#include <string>

namespace fxhost {

namespace {

// WGL_ARB_create_context(_profile) tokens, spelled out so the build needs no wglext.h.
constexpr int kContextMajor = 0x2091;
constexpr int kContextMinor = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
constexpr int kContextDebugBit = 0x0001;
constexpr int kContextForwardCompatibleBit = 0x0002;
constexpr DWORD kErrorInvalidVersion = 0x2095;
constexpr DWORD kErrorInvalidProfile = 0x2096;
// Side of the off-screen window's client rectangle, used when no window size is asked for.
constexpr int kWindowSide = 16;
// One class name shared by the windows of every context in the process.
const wchar_t* const kWindowClass = L"fxhostGLWindow";

using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

// One class for every context's window. CS_OWNDC: the device context, and so
// its pixel format, lives as long as the window.
bool RegisterWindowClass(std::string* error) {
    // The class is registered once per process. A failure code is remembered, so every later
    // Create fails with that same code.
    static std::once_flag once;
    static DWORD failure = 0;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;
        // The windows handle no messages themselves; DefWindowProcW answers them all.
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        if (!RegisterClassExW(&windowClass)) failure = GetLastError();
    });
    if (failure != 0) {
        *error = "cannot register the GL window class (Windows error " + std::to_string(failure) + ")";
        return false;
    }
    return true;
}

std::string WindowsError(const std::string& what, DWORD code) {
    return what + " (Windows error " + std::to_string(code) + ")";
}

// Puts back the context (and device context) that was current before we
// needed the temporary one.
class CurrentRestorer {
public:
    // Captures the current DC and context at construction. The destructor restores them, or makes
    // nothing current when nothing was, so Create leaves the calling thread as it found it.
    CurrentRestorer() : dc_(wglGetCurrentDC()), context_(wglGetCurrentContext()) {}
    ~CurrentRestorer() { wglMakeCurrent(context_ ? dc_ : nullptr, context_); }

private:
    HDC dc_;
    HGLRC context_;
};

}  // namespace

struct GLContext::Native {
    bool onWindow = false;  // the window is the drawable, to be shown
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;

    // The context goes before the window. The DC is not released separately because CS_OWNDC ties
    // it to the window.
    ~Native() {
        if (context) wglDeleteContext(context);
        if (window) DestroyWindow(window);  // releases its own DC (CS_OWNDC)
    }
};

GLContext::GLContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<GLContext> GLContext::Create(const ContextOptions& options, std::string* error) {
    if (!RegisterWindowClass(error)) return nullptr;
    auto native = std::make_unique<Native>();
    // Off-screen, never shown: the host draws into framebuffers of its own.
    // On a window, the window is sized for the client area asked for.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // AdjustWindowRectEx grows the rectangle around the requested client area, which can make left
    // and top negative; the window size is therefore right - left by bottom - top.
    RECT frame = {0, 0, kWindowSide, kWindowSide};
    native->onWindow = options.windowWidth > 0 && options.windowHeight > 0;
    if (native->onWindow) {
        frame.right = options.windowWidth;
        frame.bottom = options.windowHeight;
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    }
    const std::wstring title = native->onWindow ? WideFromUtf8(options.windowTitle) : std::wstring(L"fxhost");
    // An off-screen window sits at 0,0 and is never shown; a real window gets the system's default
    // position.
    const int place = native->onWindow ? CW_USEDEFAULT : 0;
    native->window = CreateWindowExW(0, kWindowClass, title.c_str(), style, place, place,
                                     frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (!native->window) {
        *error = WindowsError("cannot create the GL window", GetLastError());
        return nullptr;
    }
    // With CS_OWNDC this is the window's private DC, so the pixel format set on it lasts as long
    // as the window.
    native->dc = GetDC(native->window);

    PIXELFORMATDESCRIPTOR pixelFormat = {};
    pixelFormat.nSize = sizeof pixelFormat;
    pixelFormat.nVersion = 1;
    // A double-buffered, 24-bit colour format with no alpha bits is requested, even for the hidden
    // window.
    pixelFormat.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pixelFormat.iPixelType = PFD_TYPE_RGBA;
    pixelFormat.cColorBits = 24;
    pixelFormat.iLayerType = PFD_MAIN_PLANE;
    const int format = native->dc ? ChoosePixelFormat(native->dc, &pixelFormat) : 0;
    // On failure, Native's destructor destroys the window when the unique_ptr goes out of scope.
    if (format == 0 || !SetPixelFormat(native->dc, format, &pixelFormat)) {
        *error = WindowsError("no usable OpenGL pixel format", GetLastError());
        return nullptr;
    }

    // wglCreateContextAttribsARB is only reachable through a current context.
    CurrentRestorer restorer;
    // A legacy context that only serves to reach wglCreateContextAttribsARB; it is deleted on
    // every path below.
    HGLRC temporary = wglCreateContext(native->dc);
    if (!temporary) {
        *error = WindowsError("cannot create a temporary OpenGL context", GetLastError());
        return nullptr;
    }
    CreateContextAttribsFn createContext = nullptr;
    if (wglMakeCurrent(native->dc, temporary)) {
        createContext = reinterpret_cast<CreateContextAttribsFn>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    }
    if (!createContext) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(temporary);
        *error = "WGL_ARB_create_context is not available";
        return nullptr;
    }
    int flags = kContextForwardCompatibleBit;
    if (options.debug) flags |= kContextDebugBit;
    const int attributes[] = {kContextMajor, options.major, kContextMinor, options.minor,
                              kContextProfileMask, kContextCoreProfileBit, kContextFlags, flags, 0};
    native->context =
        createContext(native->dc, options.shareWith ? options.shareWith->native_->context : nullptr, attributes);
    // The error code is read at once, before the WGL calls that follow can overwrite it.
    const DWORD code = native->context ? 0 : GetLastError();
    // After the temporary context is released and deleted, the restorer puts back the caller's
    // context on return.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(temporary);
    if (!native->context) {
        const std::string version = std::to_string(options.major) + "." + std::to_string(options.minor);
        // A code whose low word is 0x2095 maps to "version not supported" and 0x2096 to "core
        // profile not supported". Any other non-zero code is shown whole.
        const DWORD low = code & 0xFFFF;  // WGL reports its errors in the low word
        *error = "cannot create an OpenGL " + version + " core context" +
                 (low == kErrorInvalidVersion   ? " (version not supported)"
                  : low == kErrorInvalidProfile ? " (core profile not supported)"
                  : code                        ? " (Windows error " + std::to_string(code) + ")"
                                                : std::string());
        return nullptr;
    }
    return std::unique_ptr<GLContext>(new GLContext(std::move(native)));
}

// Only releases the context when it is current. Native's destructor, run as native_ is destroyed,
// deletes the context and the window.
GLContext::~GLContext() {
    if (native_ && wglGetCurrentContext() == native_->context) wglMakeCurrent(nullptr, nullptr);
}

bool GLContext::MakeCurrent() { return wglMakeCurrent(native_->dc, native_->context) == TRUE; }

void* GLContext::NativeWindow() const { return native_->onWindow ? native_->window : nullptr; }

// ::SwapBuffers names the GDI call on the DC, not this method. Off-screen contexts never swap.
bool GLContext::SwapBuffers() { return native_->onWindow && ::SwapBuffers(native_->dc) == TRUE; }

bool GLContext::SetSwapInterval(int interval) {
    // WGL_EXT_swap_control; reachable through the current context only.
    using SwapIntervalEXT = BOOL(WINAPI*)(int);
    // wglGetProcAddress answers for the thread's current context, so this context should be
    // current when called.
    const auto set =
        reinterpret_cast<SwapIntervalEXT>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    return native_->onWindow && set && set(interval) == TRUE;
}

void GLContext::ClearCurrent() {
    // Does nothing when no context is current on this thread.
    if (wglGetCurrentContext()) wglMakeCurrent(nullptr, nullptr);
}

void* GLContext::NativeHandle() const { return native_->context; }

void* GLContext::CurrentNativeHandle() { return wglGetCurrentContext(); }

}  // namespace fxhost
