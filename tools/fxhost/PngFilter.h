// The PNG row filters, shared by our encoder and decoder.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace fxhost {

// The byte that filter `type` (0 none, 1 sub, 2 up, 3 average, 4 Paeth)
// predicts from the left, upper and upper-left bytes; -1 for an unknown type.
inline int PngPredict(int type, int left, int up, int upLeft) {
    switch (type) {
    case 0: return 0;
    case 1: return left;
    case 2: return up;
    case 3: return (left + up) / 2;
    case 4: {
        const int p = left + up - upLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
        if (pa <= pb && pa <= pc) return left;
        return pb <= pc ? up : upLeft;
    }
    default: return -1;
    }
}

// Applies `step(i, predicted)` to every byte of a row of RGBA pixels.
template <typename Step>
bool ForEachPrediction(int type, const uint8_t* row, const uint8_t* above, size_t bytes, Step&& step) {
    constexpr size_t kPixel = 4;
    for (size_t i = 0; i < bytes; ++i) {
        const int left = i >= kPixel ? row[i - kPixel] : 0;
        const int up = above ? above[i] : 0;
        const int upLeft = (above && i >= kPixel) ? above[i - kPixel] : 0;
        const int predicted = PngPredict(type, left, up, upLeft);
        if (predicted < 0) return false;
        step(i, predicted);
    }
    return true;
}

}  // namespace fxhost
