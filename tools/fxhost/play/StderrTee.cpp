// The tee's thread, the same on every platform.
#include "StderrTee.h"

namespace fxhost {

bool StderrTee::Begin(LineObserver observer, std::string* error) {
    if (thread_.joinable()) {
        *error = "standard error is already passed through a tee";
        return false;
    }
    if (!Redirect(error)) return false;
    observer_ = std::move(observer);
    stop_ = false;
    thread_ = std::thread([this] { Pump(); });
    return true;
}

void StderrTee::End() {
    if (!thread_.joinable()) return;
    // Standard error goes back; a child that inherited the pipe may hold it
    // open, so the thread stops on the flag once the pipe is drained.
    Restore();
    stop_ = true;
    thread_.join();
    CloseDescriptor(readFd_);
    CloseDescriptor(savedFd_);
    readFd_ = savedFd_ = -1;
}

void StderrTee::Pump() {
    std::string line;
    char buffer[4096];
    for (;;) {
        const int got = ReadSome(buffer, int(sizeof buffer));
        if (got < 0) break;
        if (got == 0) {
            if (stop_) break;
            continue;
        }
        WriteAll(savedFd_, buffer, got);
        for (int i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            observer_(line);
            line.clear();
        }
    }
    if (!line.empty()) observer_(line);
}

}  // namespace fxhost
