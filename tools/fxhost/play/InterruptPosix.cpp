// Interrupts on POSIX: SIGINT and SIGTERM.
#include "Interrupt.h"

#include <csignal>

namespace fxhost {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// Only raises the flag, a write a signal handler may make; the frame loop polls Interrupted.
void OnSignal(int) { gInterrupted = 1; }

}  // namespace

void CatchInterrupts() {
    gInterrupted = 0;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Restores default handling, so a later Ctrl-C ends the process outright.
void ReleaseInterrupts() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool Interrupted() { return gInterrupted != 0; }

}  // namespace fxhost
