// Contact sheets: a grid of downscaled frames over a checker, for a quick look
// at a whole render in one picture.
#include "ImageIO.h"

#include <algorithm>

namespace fxhost {

namespace {

// Width in pixels of the opaque black border around the sheet and between its cells.
constexpr FFUInt32 kGap = 4;
constexpr FFUInt32 kPairGap = 1;  // narrower than the cells' gap: the pairs stand out
constexpr FFUInt32 kCheckerSide = 8;
// Squares of kCheckerSide pixels in two greys show through wherever a thumbnail is transparent.
constexpr uint8_t kCheckerDark = 0x55, kCheckerLight = 0x88;

}  // namespace

// Box-averages each factor x factor block into one pixel. A factor of 0 counts as 1. The output is
// at least 1x1. Columns and rows left over past a whole block are dropped: 10 wide at factor 4
// gives 2 pixels from columns 0 to 7.
Image Downscale(const Image& image, FFUInt32 factor) {
    factor = std::max<FFUInt32>(1, factor);
    Image out;
    out.width = std::max<FFUInt32>(1, image.width / factor);
    out.height = std::max<FFUInt32>(1, image.height / factor);
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    for (FFUInt32 y = 0; y < out.height; ++y) {
        for (FFUInt32 x = 0; x < out.width; ++x) {
            // Premultiplied data averages correctly as it is.
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned count = 0;
            // The min clips a block to the image when the image is smaller than one block, e.g. 3
            // wide at factor 4 averages columns 0 to 2.
            for (FFUInt32 sy = y * factor; sy < std::min(image.height, (y + 1) * factor); ++sy) {
                for (FFUInt32 sx = x * factor; sx < std::min(image.width, (x + 1) * factor); ++sx) {
                    const uint8_t* in = &image.rgba[(size_t(sy) * image.width + sx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += in[c];
                    ++count;
                }
            }
            uint8_t* target = &out.rgba[(size_t(y) * out.width + x) * 4];
            // Rounds to nearest: a sum of 7 over 2 values gives (7 + 1) / 2 = 4. A count of 0
            // happens only for an empty image and gives transparent black.
            for (int c = 0; c < 4; ++c) target[c] = uint8_t(count ? (sum[c] + count / 2) / count : 0);
        }
    }
    return out;
}

Image SideBySide(const Image& left, const Image& right) {
    Image pair;
    pair.width = left.width + kPairGap + right.width;
    // The shorter image's lower rows stay all zero, which is transparent black.
    pair.height = std::max(left.height, right.height);
    pair.rgba.assign(size_t(pair.width) * pair.height * 4, 0);
    // The gap between the two is opaque black, as the sheet's own gaps.
    for (FFUInt32 y = 0; y < pair.height; ++y)
        for (FFUInt32 x = left.width; x < left.width + kPairGap; ++x) pair.rgba[(size_t(y) * pair.width + x) * 4 + 3] = 255;
    // Each image's rows are copied at its x offset; the right one starts at left.width + kPairGap.
    for (const auto& [image, offset] : {std::make_pair(&left, FFUInt32(0)), std::make_pair(&right, left.width + kPairGap)})
        for (FFUInt32 y = 0; y < image->height; ++y)
            std::copy_n(&image->rgba[size_t(y) * image->width * 4], size_t(image->width) * 4,
                        &pair.rgba[(size_t(y) * pair.width + offset) * 4]);
    return pair;
}

bool WriteContactSheet(const std::string& path, const std::vector<Image>& frames, int columns,
                       FFUInt32 scaleDivisor, std::string* error) {
    // Zero or negative columns fail here, as does an empty frame list.
    if (frames.empty() || columns <= 0) {
        *error = "contact sheet " + path + " has no frames";
        return false;
    }
    std::vector<Image> thumbs;
    FFUInt32 cellWidth = 0, cellHeight = 0;
    // Each cell is as large as the largest thumbnail in each dimension, so smaller frames sit at
    // the top left of an equal cell.
    for (const Image& frame : frames) {
        thumbs.push_back(Downscale(frame, scaleDivisor));
        cellWidth = std::max(cellWidth, thumbs.back().width);
        cellHeight = std::max(cellHeight, thumbs.back().height);
    }
    // Columns are capped at the frame count, so a short render gets no empty columns; rows round
    // up. 10 frames in 4 columns give 3 rows and a width of 4 * cellWidth + 5 * kGap.
    const FFUInt32 cols = FFUInt32(std::min<size_t>(size_t(columns), frames.size()));
    const FFUInt32 rows = FFUInt32((frames.size() + cols - 1) / cols);
    Image sheet;
    sheet.width = cols * cellWidth + (cols + 1) * kGap;
    sheet.height = rows * cellHeight + (rows + 1) * kGap;
    sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
    // Cells left empty in the last row stay this black.
    for (size_t i = 3; i < sheet.rgba.size(); i += 4) sheet.rgba[i] = 255;  // opaque black

    for (size_t i = 0; i < thumbs.size(); ++i) {
        const Image& thumb = thumbs[i];
        // Frame 5 with 4 columns lands in column 1 of row 1: left = 4 + (cellWidth + 4).
        const FFUInt32 left = kGap + FFUInt32(i % cols) * (cellWidth + kGap);
        const FFUInt32 top = kGap + FFUInt32(i / cols) * (cellHeight + kGap);
        for (FFUInt32 y = 0; y < thumb.height; ++y) {
            for (FFUInt32 x = 0; x < thumb.width; ++x) {
                const uint8_t* in = &thumb.rgba[(size_t(y) * thumb.width + x) * 4];
                // The checker starts at each thumbnail's own corner, not at the sheet's.
                const uint8_t back = ((x / kCheckerSide + y / kCheckerSide) % 2) ? kCheckerLight : kCheckerDark;
                uint8_t* out = &sheet.rgba[(size_t(top + y) * sheet.width + left + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    // Composites the premultiplied colour over the checker: colour + back * (1 -
                    // alpha), rounded. Alpha 0 gives back, and alpha 255 gives the colour. The min
                    // keeps the sum within a byte when a colour value exceeds its alpha.
                    const unsigned value = in[c] + (back * (255u - in[3]) + 127) / 255;
                    out[c] = uint8_t(std::min(255u, value));
                }
                out[3] = 255;
            }
        }
    }
    return WritePNG(path, sheet.width, sheet.height, sheet.rgba.data(), error);
}

}  // namespace fxhost
