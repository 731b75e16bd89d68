// The portable half of StderrCapture.
#include "StderrCapture.h"

#include <cerrno>
#include <cstring>

namespace fxhost {

// Standard error is restored before reading, and that restore flushes pending text into the file.
// The file descriptor is closed and cleared even when reading fails, so a later Begin can start
// over.
bool StderrCapture::End(std::string* text, std::string* error) {
    if (!Active()) {
        *error = "standard error is not being captured";
        return false;
    }
    Restore();
    const bool ok = ReadFromStart(fileFd_, text);
    if (!ok) *error = std::string("cannot read back the captured standard error: ") + std::strerror(errno);
    CloseDescriptor(fileFd_);
    fileFd_ = -1;
    return ok;
}

}  // namespace fxhost
