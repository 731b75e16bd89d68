// The tee on POSIX: pipe, dup2 and poll.
#include "StderrTee.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace fxhost {

namespace {

// The poll timeout, in milliseconds, used while stop_ is unset. Once stop_ is set, polling does
// not wait.
constexpr int kWaitMs = 50;

}  // namespace

bool StderrTee::Redirect(std::string* error) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of programs this process starts with exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Text still in stdio's buffer is flushed to the old standard error before descriptor 2 is
    // switched.
    std::fflush(stderr);
    // This copy of the original descriptor 2 gets the lowest free number from 3 up, closed on
    // exec.
    savedFd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedFd_ < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
        *error = std::string("cannot redirect standard error: ") + std::strerror(errno);
        if (savedFd_ >= 0) close(savedFd_);
        close(fds[0]);
        close(fds[1]);
        savedFd_ = -1;
        return false;
    }
    // With our write end closed, descriptor 2 and its duplicates are the only writers, so read
    // reports the end once they are all gone.
    close(fds[1]);
    readFd_ = fds[0];
    return true;
}

void StderrTee::Restore() {
    std::fflush(stderr);
    dup2(savedFd_, STDERR_FILENO);
}

int StderrTee::ReadSome(char* buffer, int size) {
    pollfd p{readFd_, POLLIN, 0};
    const int ready = poll(&p, 1, stop_ ? 0 : kWaitMs);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    const ssize_t got = read(readFd_, buffer, size_t(size));
    if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    // A read of 0 bytes means every writer has closed, and it is reported as -1, the end.
    return got == 0 ? -1 : int(got);
}

void StderrTee::WriteAll(int fd, const char* data, int size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size_t(size));
        // An interrupted write is retried. Any other failure, or 0 bytes written, drops the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= int(written);
    }
}

void StderrTee::CloseDescriptor(int fd) { close(fd); }

}  // namespace fxhost
