// Interrupts on Windows: Ctrl-C, Ctrl-Break and the console closing.
#include "Interrupt.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

namespace fxhost {

namespace {

std::atomic<bool> gInterrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // Other events return FALSE, passing them to the next handler in the chain.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    gInterrupted = true;
    return TRUE;
}

}  // namespace

void CatchInterrupts() {
    gInterrupted = false;
    // Windows calls the handler on a thread of its own, hence the atomic flag.
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReleaseInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

bool Interrupted() { return gInterrupted; }

}  // namespace fxhost
