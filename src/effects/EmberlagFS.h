// The Emberlag effect's GLSL: the family's helper block and the effect's main.
#pragma once

#include "GLSLText.h"

extern const GLSLText kEmberlagFS;
