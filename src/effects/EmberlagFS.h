// The Emberlag effect's GLSL: the family's helper block and the effect's main.
#pragma once

extern const char* const kEmberlagFS;
