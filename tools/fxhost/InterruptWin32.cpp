// Interrupt in a Windows console: Ctrl-C, Ctrl-Break and closing the console
// window (or logging off) through SetConsoleCtrlHandler. The handler runs on
// a thread of its own.
#include "Interrupt.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace fxhost {
namespace {

std::atomic<int> gExitCode{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool close = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    int expected = 0;
    if (!gExitCode.compare_exchange_strong(expected, close ? 143 : 130)) {
        std::fputs("fxhost: stopped at once\n", stderr);
        ExitProcess(UINT(expected));
    }
    std::fputs("fxhost: interrupted: finishing what is done (interrupt again to stop at once)\n", stderr);
    // Windows ends the process when this handler returns from a close; the
    // main thread has the few seconds it grants to finish the video and the
    // sheet, and ends the process itself when it is done.
    if (close) Sleep(4500);
    return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int InterruptExitCode() { return gExitCode.load(); }

}  // namespace fxhost
