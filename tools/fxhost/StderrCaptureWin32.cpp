// Environment and standard-error redirection with _putenv_s and _dup/_dup2.
// fxhost and the plugin DLL share the C runtime (msvcrt), so descriptor 2 is
// the same for both.
#include "StderrCapture.h"
#include "Progress.h"
#include "TextWin32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace fxhost {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

bool SetProcessEnvironment(const std::string& name, const std::string& value, std::string* error) {
    // _putenv_s returns an error code, so no errno text is added here.
    if (_putenv_s(name.c_str(), value.c_str()) != 0) {
        *error = "cannot set " + name;
        return false;
    }
    return true;
}

StderrCapture::~StderrCapture() {
    Restore();
    if (fileFd_ >= 0) _close(fileFd_);
}

bool StderrCapture::Begin(std::string* error) {
    if (Active()) {
        *error = "standard error is already being captured";
        return false;
    }
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    // A length above MAX_PATH is the size the path would need, which the buffer cannot hold.
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    // With 0 as the unique number, GetTempFileNameW creates the file while choosing the name, so a
    // failed open below deletes it.
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"fxh", 0, path) == 0) {
        *error = "cannot create a temporary file: " + SystemErrorText(GetLastError());
        return false;
    }
    // Deleted when closed.
    const int file = _wopen(path, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
    if (file < 0) {
        *error = "cannot open a temporary file " + Utf8FromWide(path) + ": " + ErrnoText();
        DeleteFileW(path);
        return false;
    }
    // Text already buffered goes to the real standard error, not the file.
    std::fflush(stderr);
    const int saved = _dup(2);
    // _dup2 returns 0 on success, not the descriptor, hence the != 0 test.
    if (saved < 0 || _dup2(file, 2) != 0) {
        *error = "cannot redirect standard error: " + ErrnoText();
        if (saved >= 0) _close(saved);
        _close(file);
        return false;
    }
    savedFd_ = saved;
    fileFd_ = file;
    return true;
}

void StderrCapture::Restore() {
    if (savedFd_ < 0) return;
    // Flushing first lands captured text that is still buffered in the file.
    std::fflush(stderr);
    _dup2(savedFd_, 2);
    _close(savedFd_);
    savedFd_ = -1;
}

bool StderrCapture::ReadFromStart(int fd, std::string* text) {
    text->clear();
    // Writes through descriptor 2 left the shared offset at the end, so it is rewound.
    if (_lseek(fd, 0, SEEK_SET) != 0) return false;
    char buffer[4096];
    for (;;) {
        const int got = _read(fd, buffer, sizeof buffer);
        // Unlike the POSIX read, an interrupted read is not retried; any negative count answers
        // false.
        if (got <= 0) return got == 0;
        text->append(buffer, size_t(got));
    }
}

void StderrCapture::CloseDescriptor(int fd) { _close(fd); }

// _isatty answers nonzero for a character device.
bool StderrIsTerminal() { return _isatty(2) != 0; }

}  // namespace fxhost
