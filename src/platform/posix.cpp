// The platform layer for our Linux build: same behaviour as the Windows one,
// with GLX as the context handle and an observable debugger-output sink.
#include "platform.h"

#include <GL/glx.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {
std::atomic<DebugOutputSink> gDebugSink{nullptr};
}

void DebugOutput(const char* text) {
    // Like OutputDebugStringA without a debugger attached: nothing is shown
    // unless somebody listens.
    DebugOutputSink sink = gDebugSink.load();
    if (sink != nullptr && text != nullptr) sink(text);
}

void SetDebugOutputSink(DebugOutputSink sink) { gDebugSink.store(sink); }

bool HasEnv(const char* name) { return name != nullptr && std::getenv(name) != nullptr; }

std::string GetEnv(const char* name) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

int64_t WallClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t SteadyClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void* CurrentGLContext() { return static_cast<void*>(glXGetCurrentContext()); }

}  // namespace platform
