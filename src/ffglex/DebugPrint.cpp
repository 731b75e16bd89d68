/*
 * Writes one message to the debugger and to standard output; null prints an empty line.
 */
#include "DebugPrint.h"

#include <cstdio>

#include "platform.h"

void DebugPrint(const char* text) {
    if (text == nullptr) text = "";
    platform::DebugOutput(text);
    platform::DebugOutput("\n");
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
