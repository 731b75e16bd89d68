#pragma once

// Loads the GL entry points once per process, with a context current. The
// first attempt decides for the whole process: a failed load is not retried.
bool EnsureGLEntryPoints();
