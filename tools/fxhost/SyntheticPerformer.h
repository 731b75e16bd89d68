// A built-in input: a dancing figure with a soft alpha matte over full
// transparency, so mask, motion and body-velocity analysis have real work.
#pragma once

#include "FFGLInterface.h"

#include <cstdint>
#include <vector>

namespace fxhost {

// Renders frame frameIndex of the dance (time = frameIndex / fps) into rgba:
// width * height * 4 bytes, rows top-down, premultiplied, background alpha 0.
// A pure function of its arguments.
void RenderPerformer(int frameIndex, double fps, FFUInt32 width, FFUInt32 height, std::vector<uint8_t>* rgba);

}  // namespace fxhost
