// The Trails effect's GLSL: its pre, state and main programs in one text.
#pragma once

extern const char* const kTrailsFS;
