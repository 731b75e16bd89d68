// GLContext on X11: a core-profile GLX context with a pbuffer drawable, or
// a window of its own.
#include "DisplayServer.h"
#include "GLContext.h"

#include <GL/glx.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace fxhost {

namespace {

// GLX_ARB_create_context(_profile) tokens, spelled out so the build does not
// depend on which glxext.h the system ships.
constexpr int kContextMajor = 0x2091;
constexpr int kContextMinor = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
constexpr int kContextDebugBit = 0x0001;
constexpr int kContextForwardCompatibleBit = 0x0002;
// Side of the pbuffer; it only needs to exist, since rendering goes to the host's own
// framebuffers.
constexpr int kPbufferSide = 16;

using CreateContextAttribsFn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

// Context creation reports failures as X errors; without a handler of our own
// Xlib would end the process.
std::mutex gErrorMutex;
// Shared by every thread that creates a context; it is read and written only while gErrorMutex is
// held in Create.
int gErrorCode = 0;
// Keeps the code of the last X error and returns 0, so Xlib carries on instead of ending the
// process.
int RecordError(Display*, XErrorEvent* event) {
    gErrorCode = event->error_code;
    return 0;
}

}  // namespace

// A context holds either a pbuffer, or a window with its colormap and GLX window; Drawable picks
// whichever exists.
struct GLContext::Native {
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXPbuffer pbuffer = 0;
    // On a window: the X window, its colormap and its GLX drawable.
    Window window = 0;
    Colormap colormap = 0;
    GLXWindow glxWindow = 0;

    // Returns 0 when neither drawable could be made, which Create treats as failure.
    GLXDrawable Drawable() const { return glxWindow ? glxWindow : pbuffer; }

    // A window with the configuration's visual, named, not yet mapped.
    void CreateWindow(GLXFBConfig config, const ContextOptions& options) {
        // Without a visual nothing is created, every handle stays 0, and Create reports "cannot
        // create a window".
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
        if (!visual) return;
        const Window root = RootWindow(display, visual->screen);
        colormap = XCreateColormap(display, root, visual->visual, AllocNone);
        XSetWindowAttributes attributes = {};
        attributes.colormap = colormap;
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        // Placed at 0,0 with the requested client size and left unmapped; showing it is up to the
        // caller.
        window = XCreateWindow(display, root, 0, 0, unsigned(options.windowWidth), unsigned(options.windowHeight), 0,
                               visual->depth, InputOutput, visual->visual,
                               CWColormap | CWBackPixel | CWBorderPixel, &attributes);
        // Freed only after XCreateWindow, which still reads the visual's depth and visual fields.
        XFree(visual);
        XStoreName(display, window, options.windowTitle.c_str());
        glxWindow = glXCreateWindow(display, config, window, nullptr);
    }

    // Each handle is freed only when set and then zeroed, so a second call does nothing. The GLX
    // window goes before its X window, and the colormap after the window.
    void DestroyDrawable() {
        if (pbuffer) glXDestroyPbuffer(display, pbuffer);
        if (glxWindow) glXDestroyWindow(display, glxWindow);
        if (window) XDestroyWindow(display, window);
        if (colormap) XFreeColormap(display, colormap);
        pbuffer = 0;
        glxWindow = 0;
        window = 0;
        colormap = 0;
    }
};

GLContext::GLContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Creation picks a framebuffer configuration, loads glXCreateContextAttribsARB, then creates the
// context and its drawable while X errors are caught.
std::unique_ptr<GLContext> GLContext::Create(const ContextOptions& options, std::string* error) {
    DisplayServer* server = DisplayServer::Get(error);
    if (!server) return nullptr;
    Display* display = static_cast<Display*>(server->NativeDisplay());

    int glxMajor = 0, glxMinor = 0;
    // FBConfigs and pbuffers need GLX 1.3 or later: 1.4 passes, and 1.2 or any 0.x fails.
    if (!glXQueryVersion(display, &glxMajor, &glxMinor) || glxMajor < 1 || (glxMajor == 1 && glxMinor < 3)) {
        *error = "display " + server->Name() + " has no GLX 1.3";
        return nullptr;
    }
    // RGB8 without alpha: Mesa's software path cannot copy an RGBA8 pbuffer
    // (BadMatch from ShmPutImage) once anything touches framebuffer 0. The
    // host draws into framebuffers of its own, so the drawable needs no alpha.
    // A window is double-buffered, with the screen's depth.
    const bool onWindow = options.windowWidth > 0 && options.windowHeight > 0;
    const int pbufferConfig[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                 GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    const int windowConfig[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_X_RENDERABLE,
                                True, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                None};
    int configCount = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), onWindow ? windowConfig : pbufferConfig,
                                             &configCount);
    if (!configs || configCount == 0) {
        if (configs) XFree(configs);
        *error = std::string("no RGB ") + (onWindow ? "double-buffered window" : "pbuffer") +
                 " configuration on display " + server->Name();
        return nullptr;
    }
    // Falls back to the first match when no configuration is exactly 8/8/8 with no alpha, or at
    // screen depth for a window.
    GLXFBConfig config = configs[0];
    for (int i = 0; i < configCount; ++i) {
        int red = 0, green = 0, blue = 0, alpha = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_RED_SIZE, &red);
        glXGetFBConfigAttrib(display, configs[i], GLX_GREEN_SIZE, &green);
        glXGetFBConfigAttrib(display, configs[i], GLX_BLUE_SIZE, &blue);
        glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &alpha);
        bool screenDepth = true;
        if (onWindow) {
            XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
            // For a window, the visual must have the screen's default depth, so a deeper visual,
            // such as a 32-bit one with alpha, is passed over.
            screenDepth = visual && visual->depth == DefaultDepth(display, DefaultScreen(display));
            if (visual) XFree(visual);
        }
        if (red == 8 && green == 8 && blue == 8 && alpha == 0 && screenDepth) {
            config = configs[i];
            break;
        }
    }
    XFree(configs);

    const auto createContext = reinterpret_cast<CreateContextAttribsFn>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!createContext) {
        *error = "GLX_ARB_create_context is not available";
        return nullptr;
    }
    // Forward-compatible is always requested; the debug bit only on request.
    int flags = kContextForwardCompatibleBit;
    if (options.debug) flags |= kContextDebugBit;
    const int contextAttributes[] = {kContextMajor, options.major, kContextMinor, options.minor,
                                     kContextProfileMask, kContextCoreProfileBit, kContextFlags, flags, None};
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, kPbufferSide, GLX_PBUFFER_HEIGHT, kPbufferSide, None};

    auto native = std::make_unique<Native>();
    native->display = display;
    {
        // The error handler is process-wide, so swapping it is serialized across threads.
        std::lock_guard<std::mutex> lock(gErrorMutex);
        gErrorCode = 0;
        // The first sync flushes older requests so their errors do not reach RecordError. The
        // second makes the server report any error from these requests before the old handler
        // returns.
        XSync(display, False);
        auto* previous = XSetErrorHandler(RecordError);
        // The shared context, when given, becomes the share list; True asks for direct rendering.
        native->context = createContext(display, config, options.shareWith ? options.shareWith->native_->context : nullptr,
                                        True, contextAttributes);
        if (native->context && onWindow) native->CreateWindow(config, options);
        else if (native->context) native->pbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
        XSync(display, False);
        XSetErrorHandler(previous);
        // Either a null context or any X error during creation counts as failure. Partial
        // resources are freed before returning.
        if (!native->context || gErrorCode != 0) {
            native->DestroyDrawable();
            if (native->context) glXDestroyContext(display, native->context);
            *error = "cannot create an OpenGL " + std::to_string(options.major) + "." +
                     std::to_string(options.minor) + " core context" +
                     (gErrorCode ? " (X error " + std::to_string(gErrorCode) + ")" : std::string());
            return nullptr;
        }
        // Reached when window or pbuffer creation produced no drawable without raising an X error.
        if (!native->Drawable()) {
            native->DestroyDrawable();
            glXDestroyContext(display, native->context);
            *error = onWindow ? "cannot create a window" : "cannot create a pbuffer";
            return nullptr;
        }
    }
    return std::unique_ptr<GLContext>(new GLContext(std::move(native)));
}

// Releases the context first when it is current on this thread. XFlush sends the destroy requests,
// since nothing else may flush this display soon.
GLContext::~GLContext() {
    if (!native_) return;
    if (glXGetCurrentContext() == native_->context) glXMakeContextCurrent(native_->display, None, None, nullptr);
    native_->DestroyDrawable();
    glXDestroyContext(native_->display, native_->context);
    XFlush(native_->display);
}

bool GLContext::MakeCurrent() {
    const GLXDrawable drawable = native_->Drawable();
    // The same drawable serves for drawing and reading.
    return glXMakeContextCurrent(native_->display, drawable, drawable, native_->context) == True;
}

void* GLContext::NativeWindow() const {
    // An X Window id is an integer, so it travels in the pointer through uintptr_t.
    return native_->window ? reinterpret_cast<void*>(static_cast<uintptr_t>(native_->window)) : nullptr;
}

bool GLContext::SwapBuffers() {
    if (!native_->glxWindow) return false;
    glXSwapBuffers(native_->display, native_->glxWindow);
    return true;
}

// Returns true after calling the EXT entry point without knowing whether the driver applied the
// value. The MESA path reports its own result.
bool GLContext::SetSwapInterval(int interval) {
    // GLX_EXT_swap_control sets it per drawable; GLX_MESA_swap_control for
    // the current one.
    if (!native_->glxWindow) return false;
    const char* extensions = glXQueryExtensionsString(native_->display, DefaultScreen(native_->display));
    const auto has = [extensions](const char* name) {
        // Both the list and the name are padded with spaces so only whole names match:
        // "GLX_EXT_swap_control" is not found inside "GLX_EXT_swap_control_tear".
        const std::string list = extensions ? std::string(" ") + extensions + " " : std::string();
        return list.find(std::string(" ") + name + " ") != std::string::npos;
    };
    if (has("GLX_EXT_swap_control")) {
        using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
        if (const auto set = reinterpret_cast<SwapIntervalEXT>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
            set(native_->display, native_->glxWindow, interval);
            return true;
        }
    }
    // The MESA call acts on the current drawable, so this context must be current on its window.
    // It returns 0 on success.
    if (has("GLX_MESA_swap_control")) {
        using SwapIntervalMESA = int (*)(unsigned);
        if (const auto set = reinterpret_cast<SwapIntervalMESA>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
            return set(unsigned(interval)) == 0;
    }
    return false;
}

void GLContext::ClearCurrent() {
    // Uses whichever display the current context is on; does nothing when none is current.
    if (Display* display = glXGetCurrentDisplay()) glXMakeContextCurrent(display, None, None, nullptr);
}

void* GLContext::NativeHandle() const { return native_->context; }

void* GLContext::CurrentNativeHandle() { return glXGetCurrentContext(); }

}  // namespace fxhost
