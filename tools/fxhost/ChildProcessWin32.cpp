// ChildProcess with CreateProcessW and one anonymous pipe.
#include "ChildProcess.h"
#include "Interrupt.h"
#include "TextWin32.h"

// K32GetProcessMemoryInfo from kernel32: no psapi.dll import.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <algorithm>

namespace fxhost {

namespace {

// Exit status reported for a child we stopped, as a POSIX host sees SIGKILL.
constexpr DWORD kTerminatedStatus = 128 + 9;

// Quotes one argument the way the C runtime's command-line parser splits it
// back: backslashes are literal except in front of a quote.
std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');  // before the closing quote
    quoted += L'"';
    return quoted;
}

}  // namespace

struct ChildProcess::Native {
    HANDLE process = nullptr;
    HANDLE pipe = nullptr;
    bool reaped = false;
    int status = -1;
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, Pipe pipe,
                                                  std::string* error) {
    if (argv.empty()) {
        *error = "no program to run";
        return nullptr;
    }
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        *error = "cannot create a pipe (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    HANDLE childEnd = pipe == Pipe::ToChild ? readEnd : writeEnd;
    HANDLE ourEnd = pipe == Pipe::ToChild ? writeEnd : readEnd;
    // Only the child's end is inherited, so the child never holds ours open.
    SetHandleInformation(ourEnd, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuoteArgument(WideFromUtf8(argument));

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipe == Pipe::ToChild ? childEnd : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = pipe == Pipe::FromChild ? childEnd : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    // No application name: the first word is looked up on PATH, ".exe" added.
    // A process group of its own: a Ctrl-C in the console reaches fxhost
    // alone, which then finishes the video with the frames it has.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                        nullptr, nullptr, &startup, &info);
    const DWORD code = started ? 0 : GetLastError();
    CloseHandle(childEnd);
    if (!started) {
        CloseHandle(ourEnd);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            *error = "the " + argv[0] + " command was not found on PATH (install it and add its folder to PATH)";
        else
            *error = "cannot run " + argv[0] + ": Windows error " + std::to_string(code) + " " + SystemErrorText(code);
        return nullptr;
    }
    CloseHandle(info.hThread);
    auto native = std::make_unique<Native>();
    native->process = info.hProcess;
    native->pipe = ourEnd;
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(native)));
}

ChildProcess::~ChildProcess() {
    if (!native_->reaped) Terminate();
}

bool ChildProcess::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 1u << 30 ? 1u << 30 : DWORD(size);
        DWORD written = 0;
        // Fails with a broken pipe once the child has stopped reading.
        if (!native_->pipe || !WriteFile(native_->pipe, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool ChildProcess::ReadExact(void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 1u << 30 ? 1u << 30 : DWORD(size);
        DWORD got = 0;
        if (!native_->pipe || !ReadFile(native_->pipe, bytes, chunk, &got, nullptr) || got == 0) return false;
        bytes += got;
        size -= got;
    }
    return true;
}

int ChildProcess::Finish() {
    if (native_->reaped) return native_->status;
    if (native_->pipe) CloseHandle(native_->pipe);
    native_->pipe = nullptr;
    DWORD exitCode = 0;
    const bool waited = WaitForSingleObject(native_->process, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(native_->process, &exitCode);
    CloseHandle(native_->process);
    native_->process = nullptr;
    native_->reaped = true;
    native_->status = waited ? int(exitCode) : -1;
    return native_->status;
}

int ChildProcess::Terminate() {
    if (native_->reaped) return native_->status;
    // At once, as on POSIX: a decoder stopped early has nothing to save.
    TerminateProcess(native_->process, kTerminatedStatus);
    return Finish();
}

int RunToCompletion(const std::vector<std::string>& argv, double timeoutSeconds, bool* timedOut, std::string* error) {
    *timedOut = false;
    if (argv.empty()) {
        *error = "no program to run";
        return -1;
    }
    std::wstring commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuoteArgument(WideFromUtf8(argument));
    const std::wstring application = WideFromUtf8(argv[0]);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // No window and no crash dialog box: a crashed group must just end.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    const DWORD code = started ? 0 : GetLastError();
    SetErrorMode(previousMode);
    if (!started) {
        *error = "cannot run " + argv[0] + ": Windows error " + std::to_string(code) + " " + SystemErrorText(code);
        return -1;
    }
    CloseHandle(info.hThread);
    // Waits in short steps, so that an interrupt stops the child too.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::min(timeoutSeconds, 4e6) * 1000.0);
    DWORD waited = WAIT_TIMEOUT;
    while ((waited = WaitForSingleObject(info.hProcess, 50)) == WAIT_TIMEOUT && !Interrupted() &&
           GetTickCount64() < deadline) {
    }
    if (waited != WAIT_OBJECT_0) {
        *timedOut = !Interrupted();
        TerminateProcess(info.hProcess, kTerminatedStatus);
        WaitForSingleObject(info.hProcess, INFINITE);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(info.hProcess, &exitCode);
    CloseHandle(info.hProcess);
    // An unhandled exception ends the process with its code (0xC0000005 and
    // the like): report it as a crash, the way POSIX reports a signal.
    if (exitCode >= 0xC0000000u) return 128 + int(exitCode & 0xFF);
    return int(exitCode);
}

std::string ExecutablePath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    return Utf8FromWide(path);
}

size_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return size_t(counters.WorkingSetSize);
}

}  // namespace fxhost
