// The GLSL library every engine effect is written against, and the main
// program's entry point that wraps the effect's own main.
#pragma once

#include "GLSLText.h"

extern const char* const kCommonLib;
extern const char* const kMainWrapper;
// The same texts with the place they are written.
extern const GLSLText kCommonLibText;
extern const GLSLText kMainWrapperText;
