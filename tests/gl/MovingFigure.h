// A keyed figure crossing the frame: a soft-edged ellipse with stripes and a
// shaded interior, premultiplied RGBA8, rows bottom-up. Mask, luminance,
// motion and flow all have structure to work on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <GL/glew.h>

namespace fxtest {

inline std::vector<uint8_t> MovingFigure(GLuint w, GLuint h, int frame) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
    const double cx = 0.25 + 0.5 * (0.5 + 0.5 * std::sin(frame * 0.21)), cy = 0.5 + 0.12 * std::sin(frame * 0.37);
    for (GLuint y = 0; y < h; ++y)
        for (GLuint x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const double d = std::hypot((u - cx) / 0.16, (v - cy) / 0.34);
            const double a = std::clamp((1.0 - d) * 12.0, 0.0, 1.0);
            const double stripe = 0.5 + 0.5 * std::sin(u * 60.0 + frame * 0.5);
            const double r = 0.3 + 0.5 * stripe, g = 0.2 + 0.6 * v, b = 0.6 - 0.3 * stripe;
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(std::lround(r * a * 255)), p[1] = uint8_t(std::lround(g * a * 255));
            p[2] = uint8_t(std::lround(b * a * 255)), p[3] = uint8_t(std::lround(a * 255));
        }
    return rgba;
}

}  // namespace fxtest
