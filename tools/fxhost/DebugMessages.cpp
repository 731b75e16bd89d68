// GL debug output, keeping the error-type messages.
#include "DebugMessages.h"

#include <GL/glew.h>

namespace fxhost {

namespace {

// `user` is the DebugMessages registered by Install. Error-type messages are always kept;
// high-severity ones only when WithHighSeverity is set. The source is ignored.
void GLAPIENTRY OnMessage(GLenum, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message,
                          const void* user) {
    auto* messages = const_cast<DebugMessages*>(static_cast<const DebugMessages*>(user));
    const bool error = type == GL_DEBUG_TYPE_ERROR;
    if (!error && !(messages->WithHighSeverity() && severity == GL_DEBUG_SEVERITY_HIGH)) return;
    // A negative length is read as a NUL-terminated message.
    std::string text = length >= 0 ? std::string(message, size_t(length)) : std::string(message);
    messages->Add((error ? "GL error " : "GL high-severity message ") + std::to_string(id) + ": " + text);
}

}  // namespace

bool DebugMessages::Install(std::string* error) {
    // The GLEW pointer is null when the context lacks the debug-output entry point.
    if (!glDebugMessageCallback) {
        *error = "this context offers no debug output";
        return false;
    }
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if (!(flags & GL_CONTEXT_FLAG_DEBUG_BIT)) {
        *error = "the context is not a debug context";
        return false;
    }
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);  // report inside the call that failed
    // Every source, type and severity is enabled here, so the filtering happens in OnMessage.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    // `this` is the callback's user pointer, so the object must stay alive until Uninstall.
    glDebugMessageCallback(OnMessage, this);
    installed_ = true;
    return true;
}

void DebugMessages::Uninstall() {
    if (!installed_) return;
    glDebugMessageCallback(nullptr, nullptr);
    installed_ = false;
}

std::vector<std::string> DebugMessages::TakeErrors() {
    std::vector<std::string> taken;
    // Swapping leaves errors_ empty, so each message is reported once.
    taken.swap(errors_);
    return taken;
}

bool DebugMessages::CheckNoErrors(const std::string& where, std::string* error) {
    const std::vector<std::string> errors = TakeErrors();
    if (errors.empty()) return true;
    *error = where + ": " + errors.front();
    // Three messages give "WHERE: GL error ...: text (and 2 more)".
    if (errors.size() > 1) *error += " (and " + std::to_string(errors.size() - 1) + " more)";
    return false;
}

}  // namespace fxhost
