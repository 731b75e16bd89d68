// The Trails effect's GLSL: its pre, state and main programs in one text.
#pragma once

#include "GLSLText.h"

extern const GLSLText kTrailsFS;
