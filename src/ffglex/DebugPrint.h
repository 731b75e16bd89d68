#pragma once

// Shader compiler and linker messages: debugger output first (followed by a
// separate newline), then standard output with a newline, flushed.
void DebugPrint(const char* text);
