// What the operating system gives the plugin. Each platform defines these
// in its own file (win32.cpp, posix.cpp); the build picks one.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32)
#define FX_EXPORT extern "C" __declspec(dllexport)
#else
#define FX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace platform {

// Text for an attached debugger (OutputDebugStringA on Windows).
void DebugOutput(const char* text);

// Where debugger output goes when no debugger exists (tests observe it).
// Passing null restores the platform's default behaviour.
using DebugOutputSink = void (*)(const char* text);
void SetDebugOutputSink(DebugOutputSink sink);

// True if the variable exists, even with an empty value.
bool HasEnv(const char* name);
// The variable's value; empty when it does not exist.
std::string GetEnv(const char* name);

// Real-time clock: nanoseconds since 1970, follows changes of the system time.
int64_t WallClockNs();
// Monotonic clock in nanoseconds from an arbitrary origin.
int64_t SteadyClockNs();

// Identity of the GL rendering context current on this thread (null if none).
void* CurrentGLContext();

// The separator between folder names in a path ('\\' on Windows).
char PathSeparator();

// The user's documents folder in UTF-8, without a trailing separator; empty
// when there is none. Looked up once per process.
const std::string& DocumentsFolder();

// UTF-8 to the platform's wide text. Bytes that are not valid UTF-8 are
// read in the ANSI code page instead (Latin-1 on POSIX); empty in, empty out.
std::wstring Utf8ToWide(const std::string& bytes);

// File status through the wide-character path: true if the path exists.
bool PathExists(const std::string& utf8Path);

// Appends the bytes to the file, untranslated, creating it if needed; the
// file is closed again before returning.
bool AppendToFile(const std::string& utf8Path, const std::string& bytes);

// The wall clock's local time formatted with strftime rules (at most 31 characters).
std::string FormatLocalTime(const char* format);

}  // namespace platform
