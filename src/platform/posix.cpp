// The platform layer for our Linux build: same behaviour as the Windows one,
// with GLX as the context handle and an observable debugger-output sink.
#include "platform.h"

#include <GL/glx.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {
// Loaded by DebugOutput and stored by SetDebugOutputSink; being atomic, the two may run on
// different threads at once.
std::atomic<DebugOutputSink> gDebugSink{nullptr};
}

void DebugOutput(const char* text) {
    // Like OutputDebugStringA without a debugger attached: nothing is shown
    // unless somebody listens.
    DebugOutputSink sink = gDebugSink.load();
    if (sink != nullptr && text != nullptr) sink(text);
}

void SetDebugOutputSink(DebugOutputSink sink) { gDebugSink.store(sink); }

// Only existence matters: a variable set to an empty value still yields a non-null pointer from
// getenv.
bool HasEnv(const char* name) { return name != nullptr && std::getenv(name) != nullptr; }

std::string GetEnv(const char* name) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

int64_t WallClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds and nanoseconds are combined in 64 bits, so 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t SteadyClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void* CurrentGLContext() { return static_cast<void*>(glXGetCurrentContext()); }

char PathSeparator() { return '/'; }

const std::string& DocumentsFolder() {
    // Computed once, at the first call. XDG_DOCUMENTS_DIR is read from the environment only; when
    // it is unset or empty, HOME plus "/Documents" is used, and with neither the result is empty.
    static const std::string folder = [] {
        std::string found = GetEnv("XDG_DOCUMENTS_DIR");
        if (found.empty()) {
            const std::string home = GetEnv("HOME");
            if (!home.empty()) found = home + "/Documents";
        }
        while (found.size() > 1 && found.back() == '/') found.pop_back();
        return found;
    }();
    return folder;
}

namespace {
// Strict UTF-8 decoding; false on any invalid or overlong sequence.
bool DecodeUtf8(const std::string& bytes, std::wstring* out) {
    out->clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // All continuation bytes must be present. A 3-byte lead at i = 4 in a 6-byte string fails,
        // because 4 + 2 >= 6 means it is truncated.
        if (extra > 0 && i + static_cast<size_t>(extra) >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // This rejects overlong 3- and 4-byte forms, values past U+10FFFF and UTF-16 surrogates.
        // Overlong 2-byte forms were already excluded because the lead range starts at 0xC2.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        out->push_back(static_cast<wchar_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string NarrowPath(const std::string& utf8Path) {
    // POSIX file systems take the bytes as they are.
    return utf8Path;
}
}  // namespace

std::wstring Utf8ToWide(const std::string& bytes) {
    std::wstring wide;
    if (DecodeUtf8(bytes, &wide)) return wide;
    wide.clear();
    // The fallback maps each byte to the code point of the same value, so 0xE9 becomes U+00E9.
    for (char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

bool PathExists(const std::string& utf8Path) {
    struct stat status {};
    // An empty path answers false without calling stat.
    return !utf8Path.empty() && stat(NarrowPath(utf8Path).c_str(), &status) == 0;
}

bool AppendToFile(const std::string& utf8Path, const std::string& bytes) {
    FILE* file = std::fopen(NarrowPath(utf8Path).c_str(), "ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Success requires that every byte was written and that the close, which flushes, succeeded as
    // well.
    return std::fclose(file) == 0 && written;
}

std::string FormatLocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 32 bytes hold at most 31 characters plus the terminator.
    char text[32] = {};
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

}  // namespace platform
