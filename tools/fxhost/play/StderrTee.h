// Standard error (descriptor 2, whoever writes it: fxhost or the plugin)
// passed through to where it went, and each line also handed to an observer
// on a thread of the tee's own: how the player reads the plugin's pass-time
// lines while they still reach the terminal.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace fxhost {

class StderrTee {
public:
    using LineObserver = std::function<void(const std::string& line)>;

    StderrTee() = default;
    ~StderrTee() { End(); }

    StderrTee(const StderrTee&) = delete;
    StderrTee& operator=(const StderrTee&) = delete;

    // Sends descriptor 2 through a pipe of ours. false + error text, with
    // standard error left as it was.
    bool Begin(LineObserver observer, std::string* error);
    // Puts standard error back, passes on what is still in the pipe and
    // stops the thread. Safe when not begun, safe twice.
    void End();

private:
    void Pump();  // the thread: pipe to the original descriptor, lines to the observer
    // Per platform: descriptor 2 into a new pipe (savedFd_ and readFd_ set),
    // and back; up to `size` bytes from the pipe, waiting at most a moment
    // (0 when none came), -1 at its end; writing to and closing a descriptor.
    bool Redirect(std::string* error);
    void Restore();
    int ReadSome(char* buffer, int size);
    void WriteAll(int fd, const char* data, int size);
    void CloseDescriptor(int fd);

    LineObserver observer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int savedFd_ = -1;  // the original descriptor 2
    int readFd_ = -1;   // the pipe's reading end
};

}  // namespace fxhost
