// Inputs of the picture comparisons: the moving figure as a clip, and the
// real clip scripts/real-clip makes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <GL/glew.h>

#include "MovingFigure.h"

namespace fxtest {

using Clip = std::vector<std::vector<uint8_t>>;

// The frames scripts/real-clip writes (RGBA, rows top-down), rows turned
// bottom-up; empty when the file is absent.
inline Clip RealClip(const char* path, GLuint w, GLuint h) {
    Clip clip;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return clip;
    const size_t row = size_t(w) * 4;
    std::vector<uint8_t> frame(row * h);
    while (std::fread(frame.data(), 1, frame.size(), file) == frame.size()) {
        std::vector<uint8_t> flipped(frame.size());
        for (GLuint y = 0; y < h; ++y)
            std::copy_n(&frame[size_t(h - 1 - y) * row], row, &flipped[size_t(y) * row]);
        clip.push_back(std::move(flipped));
    }
    std::fclose(file);
    return clip;
}

inline Clip MovingFigureClip(GLuint w, GLuint h, int frames) {
    Clip clip;
    for (int i = 0; i < frames; ++i) clip.push_back(MovingFigure(w, h, i * 2));
    return clip;
}

}  // namespace fxtest
