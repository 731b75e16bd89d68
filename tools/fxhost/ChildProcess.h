// A child process (ffmpeg) with one pipe to its standard input or from its
// standard output.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {

class ChildProcess {
public:
    enum class Pipe { ToChild, FromChild };

    // argv[0] is looked up on PATH. nullptr + error text when it cannot start
    // (a missing program is reported by name).
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv, Pipe pipe, std::string* error);
    ~ChildProcess();  // closes the pipe, stops the child if still running, reaps it

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Write(const void* data, size_t size);  // false when the child stopped reading
    bool ReadExact(void* data, size_t size);    // false on end of stream or error
    // Closes the pipe and waits. Answers the exit status (128 + signal number when
    // killed by a signal, -1 when it cannot wait).
    int Finish();
    // Stops the child at once, then waits as Finish.
    int Terminate();

    struct Native;

private:
    explicit ChildProcess(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Runs argv[0] (a path, not looked up on PATH) with the standard streams
// inherited and waits at most timeoutSeconds, stopping it then. Answers the
// exit status as Finish does (128 + signal number when killed by a signal, or
// when it crashed on Windows the exception code's low byte + 128), -1 with
// error text when it cannot start. *timedOut tells whether it was stopped for
// its time; an interrupt (Interrupted()) stops it at once too.
int RunToCompletion(const std::vector<std::string>& argv, double timeoutSeconds, bool* timedOut, std::string* error);

// Path of the running program, for starting another copy of it.
std::string ExecutablePath();

// Resident memory of this process in bytes (0 when unknown).
size_t ResidentBytes();

}  // namespace fxhost
