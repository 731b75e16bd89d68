#pragma once

// Loads the GL entry points once per process, with a context current. A
// failed attempt (no context, no GL) is tried again at the next call; only
// a success is remembered.
bool EnsureGLEntryPoints();
