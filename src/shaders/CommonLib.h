// The GLSL library every engine effect is written against, and the main
// program's entry point that wraps the effect's own main.
#pragma once

extern const char* const kCommonLib;
extern const char* const kMainWrapper;
