// A PNG decoder for the files we write ourselves: 8-bit RGBA, not interlaced,
// any row filter. Checks every chunk's CRC; anything else is refused by name.
#include "ImageIO.h"
#include "PngFilter.h"
#include "Utf8Path.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fxhost {

namespace {

// Bounds the decoded buffer to at most 16384*16384*4 bytes.
constexpr FFUInt32 kMaxSide = 16384;

uint32_t GetU32(const uint8_t* p) {
    // Chunk lengths, sizes and CRCs are big-endian in PNG.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Undoes filter `type` on one row in place; false for an unknown type.
bool UnfilterRow(int type, uint8_t* row, const uint8_t* above, size_t bytes) {
    // A filtered byte is the raw byte minus the prediction, mod 256, so adding it back restores
    // the raw byte. The predictions read bytes already restored to the left and above.
    return ForEachPrediction(type, row, above, bytes,
                             [row](size_t i, int predicted) { row[i] = uint8_t(row[i] + predicted); });
}

}  // namespace

bool ReadPNG(const std::string& path, Image* out, std::string* error) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto bad = [&](const std::string& why) {
        *error = path + ": " + why;
        return false;
    };
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return bad("not a PNG file");

    FFUInt32 width = 0, height = 0;
    std::vector<uint8_t> compressed;
    bool ended = false;
    for (size_t at = 8; !ended;) {
        // Each chunk needs 12 bytes besides its data: length, type and CRC.
        if (at + 12 > file.size()) return bad("truncated");
        const uint32_t length = GetU32(&file[at]);
        // Written as a subtraction so that a huge length cannot overflow at + length.
        if (length > file.size() - at - 12) return bad("truncated");
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = type + 4;
        // The CRC covers the type and data, not the length field.
        const uLong crc = crc32(0L, type, uInt(length + 4));
        if (GetU32(data + length) != uint32_t(crc)) return bad("bad checksum");
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (name == "IHDR") {
            if (length != 13) return bad("bad header");
            width = GetU32(data);
            height = GetU32(data + 4);
            if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return bad("unusable size");
            // 8 bits, RGBA, deflate, adaptive filters, no interlace: what WritePNG writes.
            if (data[8] != 8 || data[9] != 6 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return bad("not an 8-bit RGBA non-interlaced PNG");
        } else if (name == "IDAT") {
            if (width == 0) return bad("picture data before the header");
            compressed.insert(compressed.end(), data, data + length);
        } else if (name == "IEND") {
            ended = true;
        } else if (!(type[0] & 0x20)) {
            return bad("unknown critical chunk " + name);  // ancillary chunks (lower-case first letter) are skipped
        }
        // The loop ends only at IEND. A file without IEND reaches the truncated check.
        at += 12 + length;
    }
    if (width == 0) return bad("no header");

    const size_t rowBytes = size_t(width) * 4;
    // Each row is preceded by its filter-type byte, hence rowBytes + 1 per row. Example: a 2x2
    // picture inflates to 2 * 9 = 18 bytes.
    std::vector<uint8_t> filtered((rowBytes + 1) * height);
    uLongf size = uLongf(filtered.size());
    // The inflated size must match exactly. Data that would inflate to more makes uncompress fail
    // with a buffer error.
    if (uncompress(filtered.data(), &size, compressed.data(), uLong(compressed.size())) != Z_OK ||
        size != filtered.size())
        return bad("bad picture data");

    out->width = width;
    out->height = height;
    out->rgba.resize(rowBytes * height);
    for (FFUInt32 y = 0; y < height; ++y) {
        const uint8_t* source = &filtered[size_t(y) * (rowBytes + 1)];
        uint8_t* row = &out->rgba[size_t(y) * rowBytes];
        std::memcpy(row, source + 1, rowBytes);
        // Rows are restored top to bottom in the output, so the row above is already unfiltered.
        // The first row has no row above, and it counts as zeros.
        if (!UnfilterRow(source[0], row, y ? row - rowBytes : nullptr, rowBytes))
            return bad("unknown row filter " + std::to_string(source[0]));
    }
    Premultiply(&out->rgba);
    return true;
}

}  // namespace fxhost
