// The platform layer on Windows: the Win32 and C runtime calls behind
// platform.h.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {
std::atomic<DebugOutputSink> gDebugSink{nullptr};

// 100 ns intervals between 1601-01-01 (FILETIME's origin) and 1970-01-01.
constexpr int64_t kFileTimeTo1970 = 116444736000000000LL;

std::string WideToUtf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size) - 1);  // the terminator
    return utf8;
}
}  // namespace

void DebugOutput(const char* text) {
    if (text == nullptr) return;
    OutputDebugStringA(text);
    DebugOutputSink sink = gDebugSink.load();
    if (sink != nullptr) sink(text);
}

void SetDebugOutputSink(DebugOutputSink sink) { gDebugSink.store(sink); }

// The process environment as SetEnvironmentVariable and _putenv leave it
// (the C runtime's getenv copy misses variables set to an empty value), read
// in UTF-16: the ANSI form turns characters outside the code page into '?'
// or a look-alike, which may even name another folder.
bool HasEnv(const char* name) {
    if (name == nullptr) return false;
    const std::wstring wideName = Utf8ToWide(name);
    SetLastError(ERROR_SUCCESS);
    if (GetEnvironmentVariableW(wideName.c_str(), nullptr, 0) > 0) return true;
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string GetEnv(const char* name) {
    if (name == nullptr) return std::string();
    const std::wstring wideName = Utf8ToWide(name);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    // Another thread may grow the value between the calls: retry.
    for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
        std::wstring value(size, L'\0');
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &value[0], size);
        if (length < size) {
            value.resize(length);
            return WideToUtf8(value.c_str());
        }
        size = length;
    }
    return std::string();
}

int64_t WallClockNs() {
    // The precise call exists from Windows 8 on; older systems get the
    // coarse one.
    using PreciseFn = void(WINAPI*)(LPFILETIME);
    static const PreciseFn precise = [] {
        const HMODULE kernel = GetModuleHandleA("kernel32.dll");
        return kernel != nullptr
                   ? reinterpret_cast<PreciseFn>(
                         reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime")))
                   : nullptr;
    }();
    FILETIME ft{};
    if (precise != nullptr) {
        precise(&ft);
    } else {
        GetSystemTimeAsFileTime(&ft);
    }
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (ticks - kFileTimeTo1970) * 100;
}

int64_t SteadyClockNs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? static_cast<int64_t>(f.QuadPart) : 1;
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const int64_t ticks = counter.QuadPart;
    // Whole seconds and the remainder apart, so the product cannot overflow.
    return (ticks / frequency) * 1000000000LL + (ticks % frequency) * 1000000000LL / frequency;
}

void* CurrentGLContext() { return static_cast<void*>(wglGetCurrentContext()); }

char PathSeparator() { return '\\'; }

const std::string& DocumentsFolder() {
    // Reached at run time so the plugin does not link shell32; tried once
    // per process, found or not.
    static const std::string folder = [] {
        std::string found;
        const HMODULE shell = LoadLibraryA("shell32.dll");
        if (shell == nullptr) return found;
        using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
        const auto getFolderPath = reinterpret_cast<GetFolderPathFn>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
        wchar_t path[MAX_PATH + 1] = {};
        constexpr int kPersonalFolder = 5;  // CSIDL_PERSONAL
        if (getFolderPath != nullptr && SUCCEEDED(getFolderPath(nullptr, kPersonalFolder, nullptr, 0, path))) {
            found = WideToUtf8(path);
        }
        FreeLibrary(shell);
        while (found.size() > 1 && (found.back() == '\\' || found.back() == '/')) found.pop_back();
        return found;
    }();
    return folder;
}

std::wstring Utf8ToWide(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
    const int length = static_cast<int>(bytes.size());
    // Strict UTF-8 first; text that is not UTF-8 is read in the ANSI code page.
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int size = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (size <= 0) {
        codePage = CP_ACP;
        flags = 0;
        size = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
        if (size <= 0) return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int written = MultiByteToWideChar(codePage, flags, bytes.data(), length, &wide[0], size);
    wide.resize(static_cast<size_t>(written > 0 ? written : 0));
    return wide;
}

bool PathExists(const std::string& utf8Path) {
    if (utf8Path.empty()) return false;
    struct _stat64 status {};
    return _wstat64(Utf8ToWide(utf8Path).c_str(), &status) == 0;
}

bool AppendToFile(const std::string& utf8Path, const std::string& bytes) {
    if (utf8Path.empty()) return false;
    FILE* file = _wfopen(Utf8ToWide(utf8Path).c_str(), L"ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string FormatLocalTime(const char* format) {
    if (format == nullptr) return std::string();
    const __time64_t now = _time64(nullptr);
    // The runtime's result lives in per-thread storage: copy it at once.
    const struct tm* shared = _localtime64(&now);
    if (shared == nullptr) return std::string();
    const struct tm local = *shared;
    char text[32] = {};
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

}  // namespace platform
