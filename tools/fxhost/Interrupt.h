// The user's interrupt: Ctrl-C (SIGINT) and SIGTERM, and in a Windows console
// Ctrl-C, Ctrl-Break and closing the window. The first asks the work to stop
// at its next safe point (a render after the current frame, validate at
// once) and to finish what it has; a second ends the program at once.
#pragma once

namespace fxhost {

// Installs the handlers, for the commands that stop cleanly. Until then an
// interrupt ends the program as the system does.
void CatchInterrupts();

// 0 while no interrupt came, else the exit code it asks for: 130 for an
// interrupt, 143 for a request to terminate (a closed console on Windows).
int InterruptExitCode();
inline bool Interrupted() { return InterruptExitCode() != 0; }

}  // namespace fxhost
