// An off-screen OpenGL context of the host's own, plus the loader for the
// host's GL entry points.
#pragma once

#include <memory>
#include <string>

namespace fxhost {

class GLContext;

struct ContextOptions {
    int major = 4;
    int minor = 1;
    bool debug = false;
    const GLContext* shareWith = nullptr;  // shares objects with this context when given
    // A window of this client size (both above 0), double-buffered and not
    // yet shown, as the drawable instead of an off-screen one.
    int windowWidth = 0, windowHeight = 0;
    std::string windowTitle = "fxhost";
};

// A core-profile context with a small off-screen drawable (a pbuffer on the
// process's display under X11), or on a window of its own when asked.
// Shares objects only when asked to.
class GLContext {
public:
    // nullptr and error text on failure.
    static std::unique_ptr<GLContext> Create(const ContextOptions& options, std::string* error);
    ~GLContext();  // makes nothing current first when this context is current

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent();  // on the calling thread
    static void ClearCurrent();
    void* NativeHandle() const;  // GLXContext / HGLRC
    // The window drawn into (an X Window id / HWND); nullptr when off-screen.
    void* NativeWindow() const;
    // Presents the back buffer of the window; false when off-screen.
    bool SwapBuffers();
    // Swaps wait for this many vertical blanks (0: none) through the swap
    // control extension; needs this context current. false when the
    // platform offers no such control.
    bool SetSwapInterval(int interval);
    static void* CurrentNativeHandle();  // of the calling thread's current context, or nullptr

    struct Native;

private:
    explicit GLContext(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Loads the GL entry points through GLEW for the host's own calls. Needs a
// context current; after the first success it does nothing more. Drains the
// GL error GLEW's probing leaves behind.
bool LoadGLFunctions(std::string* error);

}  // namespace fxhost
