// The process's X display: DISPLAY when set, else an Xvfb of our own.
#include "DisplayServer.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fxhost {

namespace {

constexpr int kStartTimeoutMs = 20000;

pid_t gServerPid = 0;

void StopServer() {
    if (gServerPid <= 0) return;
    kill(gServerPid, SIGTERM);
    int status = 0;
    while (waitpid(gServerPid, &status, 0) < 0 && errno == EINTR) {
    }
    gServerPid = 0;
}

// Starts "Xvfb -displayfd" and answers the display name it chose.
bool StartXvfb(std::string* name, pid_t* pid, std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string fdText = std::to_string(fds[1]);
    // -terminate: the server also goes when our connection closes, so a crashed
    // host does not leave it behind.
    const char* argv[] = {"Xvfb",   "-displayfd", fdText.c_str(), "-screen", "0", "1280x720x24",
                          "-nolisten", "tcp",     "-terminate",   nullptr};
    const pid_t child = fork();
    if (child < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        // Keep the write end open across exec; silence the server's chatter.
        fcntl(fds[1], F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);

    // The server writes its display number and a newline once it accepts clients.
    std::string digits;
    bool done = false;
    while (!done) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') done = true;
        else digits += c;
    }
    close(fds[0]);
    if (!done || digits.empty()) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            *error = "DISPLAY is not set and Xvfb could not be started (is the xvfb package installed?)";
        else
            *error = "DISPLAY is not set and Xvfb did not come up";
        return false;
    }
    *name = ":" + digits;
    *pid = child;
    return true;
}

}  // namespace

struct DisplayServerAccess {
    static DisplayServer* Make() { return new DisplayServer(); }
    static void Fill(DisplayServer* server, Display* display, const std::string& name, int pid) {
        server->display_ = display;
        server->name_ = name;
        server->serverPid_ = pid;
    }
};

DisplayServer* DisplayServer::Get(std::string* error) {
    static std::mutex mutex;
    static DisplayServer* instance = nullptr;
    static std::string firstError;
    std::lock_guard<std::mutex> lock(mutex);
    if (instance) return instance;
    if (!firstError.empty()) {
        *error = firstError;
        return nullptr;
    }

    XInitThreads();  // contexts may be used from more than one thread
    const char* env = std::getenv("DISPLAY");
    std::string name = env ? env : "";
    pid_t pid = 0;
    if (name.empty()) {
        if (!StartXvfb(&name, &pid, &firstError)) {
            *error = firstError;
            return nullptr;
        }
        gServerPid = pid;
        std::atexit(StopServer);
        setenv("DISPLAY", name.c_str(), 1);
    }
    Display* display = XOpenDisplay(name.c_str());
    if (!display) {
        firstError = "cannot open X display " + name;
        StopServer();
        *error = firstError;
        return nullptr;
    }
    // Kept for the life of the process: GL contexts and Mesa's own clean-up at
    // exit may still need the connection.
    instance = DisplayServerAccess::Make();
    DisplayServerAccess::Fill(instance, display, name, pid);
    return instance;
}

}  // namespace fxhost
