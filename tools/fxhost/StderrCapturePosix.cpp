// Environment and standard-error redirection with setenv and dup/dup2.
#include "StderrCapture.h"
#include "Progress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace fxhost {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

bool SetProcessEnvironment(const std::string& name, const std::string& value, std::string* error) {
    // The overwrite flag 1 replaces a value that is already set.
    if (setenv(name.c_str(), value.c_str(), 1) != 0) {
        *error = "cannot set " + name + ": " + ErrnoText();
        return false;
    }
    return true;
}

StderrCapture::~StderrCapture() {
    Restore();
    if (fileFd_ >= 0) close(fileFd_);
}

bool StderrCapture::Begin(std::string* error) {
    if (Active()) {
        *error = "standard error is already being captured";
        return false;
    }
    std::error_code ignored;
    // The error_code overload reports failure as an empty path, which falls back to /tmp.
    std::filesystem::path directory = std::filesystem::temp_directory_path(ignored);
    if (directory.empty()) directory = "/tmp";
    std::string path = (directory / "fxhost-stderr-XXXXXX").string();
    // mkstemp rewrites the XXXXXX in place, hence the mutable string.
    const int file = mkstemp(path.data());
    if (file < 0) {
        *error = "cannot create a temporary file in " + directory.string() + ": " + ErrnoText();
        return false;
    }
    // Unlinking at once leaves the file nameless; it lasts while a descriptor to it stays open.
    unlink(path.c_str());  // gone once closed
    // Text already buffered goes to the real standard error, not the file.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(file, STDERR_FILENO) < 0) {
        *error = "cannot redirect standard error: " + ErrnoText();
        // On failure both descriptors are closed and descriptor 2 is untouched.
        if (saved >= 0) close(saved);
        close(file);
        return false;
    }
    savedFd_ = saved;
    fileFd_ = file;
    return true;
}

void StderrCapture::Restore() {
    if (savedFd_ < 0) return;
    // Flushing first lands captured text that is still buffered in the file before descriptor 2
    // switches back.
    std::fflush(stderr);
    dup2(savedFd_, STDERR_FILENO);
    close(savedFd_);
    savedFd_ = -1;
}

bool StderrCapture::ReadFromStart(int fd, std::string* text) {
    text->clear();
    // Writes through descriptor 2 moved the shared file offset to the end, so it is rewound first.
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // An interrupted read is retried; 0 is the end of the file and answers true, and a
        // negative count answers false with errno set.
        if (got <= 0) return got == 0;
        text->append(buffer, size_t(got));
    }
}

void StderrCapture::CloseDescriptor(int fd) { close(fd); }

bool StderrIsTerminal() { return isatty(2) == 1; }

}  // namespace fxhost
