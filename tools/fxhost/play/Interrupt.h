// Ctrl-C (and on POSIX a SIGTERM) ends the player as its q key does: the
// handler only raises a flag that the frame loop reads.
#pragma once

namespace fxhost {

// Catches the interrupts until ReleaseInterrupts; clears the flag.
void CatchInterrupts();
void ReleaseInterrupts();  // the default handling again
bool Interrupted();

}  // namespace fxhost
