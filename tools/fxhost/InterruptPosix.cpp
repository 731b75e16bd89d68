// Interrupt on POSIX: SIGINT and SIGTERM through sigaction.
#include "Interrupt.h"

#include <csignal>
#include <unistd.h>

namespace fxhost {
namespace {

volatile std::sig_atomic_t gExitCode = 0;

void Say(const char* text, size_t length) {
    // write(2) is safe in a signal handler; a lost message changes nothing.
    const ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

void OnSignal(int signal) {
    if (gExitCode != 0) {
        static const char kNow[] = "fxhost: stopped at once\n";
        Say(kNow, sizeof kNow - 1);
        _exit(gExitCode);
    }
    gExitCode = signal == SIGTERM ? 143 : 130;
    static const char kFirst[] = "fxhost: interrupted: finishing what is done (interrupt again to stop at once)\n";
    Say(kFirst, sizeof kFirst - 1);
}

}  // namespace

void CatchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes on pipes go on after the handler returns.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptExitCode() { return gExitCode; }

}  // namespace fxhost
