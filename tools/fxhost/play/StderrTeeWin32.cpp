// The tee on Windows: the C runtime's _pipe and _dup2, polled with
// PeekNamedPipe so that the thread can stop while a child holds the pipe.
#include "StderrTee.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace fxhost {

namespace {

constexpr DWORD kWaitMs = 50;

}  // namespace

bool StderrTee::Redirect(std::string* error) {
    int fds[2];
    // The pipe has a 64 KiB buffer, is binary so that CR LF is passed through untranslated, and
    // neither end is inherited by child processes.
    if (_pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) != 0) {
        *error = "cannot create a pipe for standard error";
        return false;
    }
    std::fflush(stderr);
    savedFd_ = _dup(2);
    // _dup2 returns 0 on success, unlike _dup, which returns the new descriptor.
    if (savedFd_ < 0 || _dup2(fds[1], 2) != 0) {
        *error = "cannot redirect standard error";
        if (savedFd_ >= 0) _close(savedFd_);
        _close(fds[0]);
        _close(fds[1]);
        savedFd_ = -1;
        return false;
    }
    _close(fds[1]);
    readFd_ = fds[0];
    return true;
}

void StderrTee::Restore() {
    std::fflush(stderr);
    _dup2(savedFd_, 2);
}

int StderrTee::ReadSome(char* buffer, int size) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(readFd_));
    DWORD available = 0;
    // PeekNamedPipe reports the bytes waiting without blocking; a failure is taken as the pipe's
    // end.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return -1;  // every writer gone
    if (available == 0) {
        // Once stop_ is set there is no sleep, so Pump drains what is left and stops at the first
        // empty poll.
        if (!stop_) Sleep(kWaitMs);
        return 0;
    }
    // Reading no more than is waiting keeps _read from blocking. For example, 10000 bytes waiting
    // with size 4096 reads 4096.
    const int got = _read(readFd_, buffer, unsigned(available < DWORD(size) ? available : DWORD(size)));
    return got <= 0 ? -1 : got;
}

void StderrTee::WriteAll(int fd, const char* data, int size) {
    while (size > 0) {
        const int written = _write(fd, data, unsigned(size));
        // A failed or empty write drops the rest of the data.
        if (written <= 0) return;
        data += written;
        size -= written;
    }
}

void StderrTee::CloseDescriptor(int fd) { _close(fd); }

}  // namespace fxhost
