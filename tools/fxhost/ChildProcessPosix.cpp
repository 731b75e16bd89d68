// ChildProcess with posix_spawnp and one pipe.
#include "ChildProcess.h"
#include "Interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <chrono>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here so that both spawn calls can hand the child this process's current environment,
// including any variable set in this process before the spawn.
extern char** environ;

namespace fxhost {

// The state behind one child. `fd` is our end of the pipe, or -1 once it is closed. `reaped`
// becomes true once waitpid has returned, so that Finish, Terminate and the destructor wait only
// once. `status` keeps the answer that every later call returns.
struct ChildProcess::Native {
    pid_t pid = 0;
    int fd = -1;
    bool reaped = false;
    int status = -1;
};

// Private: only Start builds a ChildProcess, and it always supplies a Native, so the other methods
// never see a null `native_`.
ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, Pipe pipe,
                                                  std::string* error) {
    // Without this check, `args[0]` below would be the terminating null pointer.
    if (argv.empty()) {
        *error = "no program to run";
        return nullptr;
    }
    // A writer must see EPIPE rather than die when the child stops early.
    if (pipe == Pipe::ToChild) std::signal(SIGPIPE, SIG_IGN);

    // fds[0] is the read end and fds[1] the write end.
    int fds[2];
    // Close-on-exec, so a second child never holds this pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // For ToChild the child reads the read end as its standard input and we keep the write end;
    // for FromChild it is the other way round.
    const int childEnd = pipe == Pipe::ToChild ? fds[0] : fds[1];
    const int ourEnd = pipe == Pipe::ToChild ? fds[1] : fds[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copy onto fd 0 or 1 does not carry close-on-exec, so it survives the exec while
    // both original pipe descriptors close in the child.
    posix_spawn_file_actions_adddup2(&actions, childEnd, pipe == Pipe::ToChild ? STDIN_FILENO : STDOUT_FILENO);
    // posix_spawnp takes a null-terminated array of mutable pointers; they point into `argv`,
    // which outlives the call.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // A process group of its own: a Ctrl-C in the terminal reaches fxhost
    // alone, which then finishes the video with the frames it has.
    posix_spawnattr_t attributes;
    // A process group of 0 makes the child's own pid its group id.
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // posix_spawnp reports failure through its return value, not errno, which is why `result` is
    // handed to strerror below.
    const int result = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the child's end must go on both paths. Otherwise a FromChild reader would never
    // see end of stream, and a ToChild writer would never see EPIPE, while this process still
    // holds that end.
    close(childEnd);
    if (result != 0) {
        close(ourEnd);
        // ENOENT here means argv[0] was found in no PATH folder.
        if (result == ENOENT)
            *error = "the " + argv[0] + " command was not found on PATH (install it, e.g. apt-get install " +
                     argv[0] + ")";
        else
            *error = "cannot run " + argv[0] + ": " + std::strerror(result);
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->pid = pid;
    native->fd = ourEnd;
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(native)));
}

// A child that was never finished is killed and reaped here, so that no zombie remains. A child
// whose output matters must be Finish()ed before it is destroyed.
ChildProcess::~ChildProcess() {
    if (!native_->reaped) Terminate();
}

// Loops over partial writes and retries EINTR. With SIGPIPE ignored, a child that closed its input
// makes write fail with EPIPE, so this returns false. After Finish, `fd` is -1, so a write fails
// and this returns false too.
bool ChildProcess::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(native_->fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// read returns 0 at end of stream, so a child that exits mid-block makes this false. The bytes
// already read stay in `data`.
bool ChildProcess::ReadExact(void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(native_->fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

// The pipe closes before the wait. A ToChild child then sees end of input and can end, and a
// FromChild child blocked on a full pipe gets EPIPE instead of blocking forever.
int ChildProcess::Finish() {
    if (native_->reaped) return native_->status;
    if (native_->fd >= 0) close(native_->fd);
    native_->fd = -1;
    int status = 0;
    pid_t result;
    // The empty loop body retries the wait after a signal interrupts it.
    while ((result = waitpid(native_->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    native_->reaped = true;
    if (result < 0) native_->status = -1;
    else if (WIFEXITED(status)) native_->status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) native_->status = 128 + WTERMSIG(status);
    return native_->status;
}

// Finish then closes the pipe and reaps the killed child, so this usually answers 137.
int ChildProcess::Terminate() {
    if (native_->reaped) return native_->status;
    // At once: a decoder stopped early has nothing to save, and a polite stop
    // would only have it complain about the closed pipe.
    kill(native_->pid, SIGKILL);
    return Finish();
}

// Unlike Start, this uses posix_spawn, which does not search PATH, and passes no file actions or
// attributes. The child therefore keeps this process's standard streams and process group. It
// polls every 20 ms; a 5-second timeout ends the child at the latest about 5.02 seconds after the
// start.
int RunToCompletion(const std::vector<std::string>& argv, double timeoutSeconds, bool* timedOut, std::string* error) {
    *timedOut = false;
    if (argv.empty()) {
        *error = "no program to run";
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (const int result = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ); result != 0) {
        *error = "cannot run " + argv[0] + ": " + std::strerror(result);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    for (;;) {
        // With WNOHANG, waitpid answers 0 while the child is still running.
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid) break;
        if (result < 0 && errno != EINTR) {
            *error = std::string("waitpid: ") + std::strerror(errno);
            return -1;
        }
        const bool late = std::chrono::steady_clock::now() > deadline;
        // An interrupt that comes before the deadline kills the child with `*timedOut` left false.
        if (late || Interrupted()) {
            *timedOut = late;
            kill(pid, SIGKILL);
            // A blocking wait after SIGKILL, so that the child is reaped and `status` holds its
            // end.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string ExecutablePath() {
    char path[4096];
    // readlink writes no terminating null, so the string is built from `length`; a failure (-1)
    // yields the empty string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    // The second field of statm is the resident size in pages. For example, 5000 pages of 4096
    // bytes make 20480000 bytes. A file that cannot be parsed counts as 0.
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace fxhost
