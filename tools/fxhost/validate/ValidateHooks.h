// Counting and failing wrappers around GLEW's entry points. A plugin that
// loads GL through the same shared GLEW as the host calls through these
// pointers, so swapping one reaches the plugin's calls too.
#pragma once

#include <GL/glew.h>

#include "FFGLInterface.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace fxhost {
namespace validate {

enum class HookMode { Count, Fail };

template <typename Fn, Fn* Slot>
struct Hook;

template <typename R, typename... A, R(GLAPIENTRY** Slot)(A...)>
struct Hook<R(GLAPIENTRY*)(A...), Slot> {
    using Fn = R(GLAPIENTRY*)(A...);
    static inline Fn original = nullptr;
    static inline long calls = 0;
    static inline HookMode mode = HookMode::Count;
    static inline long failAt = 0;  // in Fail mode: only this call (1-based), or every call when 0

    static R GLAPIENTRY Call(A... args) {
        ++calls;
        if (mode == HookMode::Fail && (failAt == 0 || calls == failAt)) return Failed(args...);
        return original(args...);
    }
    // What a failing driver answers: no object (name 0), or for the
    // framebuffer status check an incomplete framebuffer.
    static R Failed(A... args) {
        if constexpr (std::is_same_v<std::tuple<A...>, std::tuple<GLsizei, GLuint*>>) {
            const auto [count, names] = std::make_tuple(args...);
            for (GLsizei i = 0; names && i < count; ++i) names[i] = 0;
        }
        if constexpr (!std::is_void_v<R>) {
            if (static_cast<void*>(Slot) == static_cast<void*>(&__glewCheckFramebufferStatus))
                return R(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT);
            return R{};
        }
    }
    static void Install(HookMode m, long onlyCall) {
        mode = m;
        failAt = onlyCall;
        calls = 0;
        if (!original && *Slot) {
            original = *Slot;
            *Slot = &Call;
        }
    }
    static void Remove() {
        if (original) *Slot = original;
        original = nullptr;
        mode = HookMode::Count;
    }
};

struct HookEntry {
    const char* name;
    void (*install)(HookMode, long);
    void (*remove)();
    long (*calls)();
};

#define FX_HOOK(fn)                                                                                                \
    HookEntry {                                                                                                    \
        "gl" #fn, [](HookMode m, long at) { Hook<decltype(__glew##fn), &__glew##fn>::Install(m, at); },                         \
            [] { Hook<decltype(__glew##fn), &__glew##fn>::Remove(); },                                             \
            [] { return Hook<decltype(__glew##fn), &__glew##fn>::calls; }                                          \
    }

// The creation calls a plugin makes, each failed in turn by the faults group.
inline const std::vector<HookEntry>& CreationHooks() {
    static const std::vector<HookEntry> hooks = {
        FX_HOOK(CreateShader),       FX_HOOK(CreateProgram), FX_HOOK(GenFramebuffers), FX_HOOK(GenBuffers),
        FX_HOOK(GenVertexArrays),    FX_HOOK(GenQueries),    FX_HOOK(GenRenderbuffers),
        FX_HOOK(CheckFramebufferStatus),
    };
    return hooks;
}

// A broad set of entry points, for "makes no GL call" checks.
inline const std::vector<HookEntry>& CommonHooks() {
    static const std::vector<HookEntry> hooks = {
        FX_HOOK(CreateShader),     FX_HOOK(CreateProgram),       FX_HOOK(GenFramebuffers),
        FX_HOOK(GenBuffers),       FX_HOOK(GenVertexArrays),     FX_HOOK(GenQueries),
        FX_HOOK(GenRenderbuffers), FX_HOOK(CheckFramebufferStatus), FX_HOOK(UseProgram),
        FX_HOOK(BindFramebuffer),  FX_HOOK(BindVertexArray),     FX_HOOK(BindBuffer),
        FX_HOOK(ActiveTexture),    FX_HOOK(DeleteProgram),       FX_HOOK(DeleteShader),
        FX_HOOK(DeleteFramebuffers), FX_HOOK(DeleteBuffers),     FX_HOOK(DeleteVertexArrays),
        FX_HOOK(DeleteQueries),    FX_HOOK(ShaderSource),        FX_HOOK(CompileShader),
        FX_HOOK(LinkProgram),      FX_HOOK(GetUniformLocation),  FX_HOOK(Uniform1f),
        FX_HOOK(FramebufferTexture2D), FX_HOOK(GenerateMipmap),  FX_HOOK(BlitFramebuffer),
    };
    return hooks;
}

// Shader compiles and program links, then a call every drawing plugin makes:
// none of it seen means the plugin's GL calls take another way.
inline const std::vector<HookEntry>& BuildHooks() {
    static const std::vector<HookEntry> hooks = {FX_HOOK(CompileShader), FX_HOOK(LinkProgram), FX_HOOK(UseProgram)};
    return hooks;
}

#undef FX_HOOK

// GL 1.1 entry points do not pass through GLEW: on POSIX the fxhost program
// itself defines glGenTextures, glTexImage2D and glGetError, which the
// plugin's references bind to before the GL library's (GLInterposePosix.cpp).
// These are their switches; Present() is false where nothing interposes.
struct Interposed {
    const char* name;
    long calls = 0;
    long failAt = -1;  // -1: pass through; 0: every call fails; n: the n-th call fails
    bool counting = false;
    // Counts one call; true when it is to fail.
    bool Fails() {
        if (!counting) return false;
        ++calls;
        return failAt == 0 || (failAt > 0 && calls == failAt);
    }
};
struct InterposedEntryPoints {
    bool present = false;
    Interposed genTextures{"glGenTextures"};
    Interposed texImage{"glTexImage2D raising GL_OUT_OF_MEMORY"};
    bool outOfMemoryPending = false;  // glGetError answers GL_OUT_OF_MEMORY once
};
InterposedEntryPoints& Interposer();

// The creation calls, plus the interposed texture ones where present.
std::vector<HookEntry> FaultHooks();

// Installs hooks for a scope and removes them at its end.
class HookScope {
public:
    HookScope(const std::vector<HookEntry>& hooks, HookMode mode, long onlyCall = 0) : hooks_(hooks) {
        for (const HookEntry& h : hooks_) h.install(mode, onlyCall);
    }
    ~HookScope() {
        for (const HookEntry& h : hooks_) h.remove();
    }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

    long TotalCalls() const {
        long total = 0;
        for (const HookEntry& h : hooks_) total += h.calls();
        return total;
    }
    std::string CalledNames() const {
        std::string names;
        for (const HookEntry& h : hooks_)
            if (h.calls()) names += (names.empty() ? "" : ", ") + std::string(h.name) + " x" + std::to_string(h.calls());
        return names;
    }

private:
    std::vector<HookEntry> hooks_;
};

}  // namespace validate
}  // namespace fxhost
