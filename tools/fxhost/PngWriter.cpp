// A PNG encoder: RGBA 8-bit, one IDAT, per-row filters chosen by the usual
// minimum-sum-of-absolute-differences rule, zlib for deflate and CRC.
#include "ImageIO.h"
#include "PngFilter.h"
#include "Utf8Path.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fxhost {

namespace {

// Appends value big-endian, most significant byte first, as PNG lengths and dimensions are stored;
// 300 becomes 00 00 01 2C.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(uint8_t(value >> 24));
    out->push_back(uint8_t(value >> 16));
    out->push_back(uint8_t(value >> 8));
    out->push_back(uint8_t(value));
}

// Writes one chunk as length, type, data and CRC.
void PutChunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t size) {
    PutU32(out, uint32_t(size));
    const size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    // Skipped when empty, so IEND can pass nullptr for data.
    if (size) out->insert(out->end(), data, data + size);
    // The CRC runs from the type bytes through the data, so it starts at typeAt and leaves the
    // length out; for IEND it covers only the four type bytes.
    const uLong crc = crc32(0L, out->data() + typeAt, uInt(size + 4));
    PutU32(out, uint32_t(crc));
}

// Filters one row with filter type `type` (0 none, 1 sub, 2 up, 4 Paeth).
void FilterRow(int type, const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* out) {
    // Each output byte is the row byte minus the prediction, wrapping modulo 256.
    ForEachPrediction(type, row, above, bytes,
                      [row, out](size_t i, int predicted) { out[i] = uint8_t(row[i] - predicted); });
}

}  // namespace

bool WritePNG(const std::string& path, FFUInt32 width, FFUInt32 height, const uint8_t* rgba, std::string* error) {
    if (width == 0 || height == 0) {
        *error = "cannot write an empty picture to " + path;
        return false;
    }
    const size_t rowBytes = size_t(width) * 4;
    // rgba must hold width * height * 4 bytes; unpremultiplying a copy leaves the caller's pixels
    // as they were.
    std::vector<uint8_t> straight(rgba, rgba + rowBytes * height);
    Unpremultiply(&straight);

    // Filtered scanlines: a filter-type byte, then the row.
    std::vector<uint8_t> filtered((rowBytes + 1) * height);
    std::vector<uint8_t> candidate(rowBytes);
    for (FFUInt32 y = 0; y < height; ++y) {
        const uint8_t* row = &straight[size_t(y) * rowBytes];
        // The first row has no row above, so the filters get nullptr there.
        const uint8_t* above = y ? row - rowBytes : nullptr;
        uint8_t* out = &filtered[size_t(y) * (rowBytes + 1)];
        uint64_t bestCost = UINT64_MAX;
        for (int type : {0, 1, 2, 4}) {
            FilterRow(type, row, above, rowBytes, candidate.data());
            uint64_t cost = 0;
            // Bytes are scored as signed differences: 3 costs 3 and 250 costs 6. A later filter
            // must cost strictly less to replace an earlier one, so ties keep the earlier type.
            for (uint8_t v : candidate) cost += v < 128 ? v : 256 - v;
            if (cost < bestCost) {
                bestCost = cost;
                out[0] = uint8_t(type);
                std::memcpy(out + 1, candidate.data(), rowBytes);
            }
        }
    }
    // compressBound is the worst case; compress2 then shrinks compressedSize to the bytes it used,
    // which is the IDAT length.
    uLongf compressedSize = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, filtered.data(), uLong(filtered.size()), 6) != Z_OK) {
        *error = "cannot compress " + path;
        return false;
    }

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(&header, width);
    PutU32(&header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    PutChunk(&file, "IHDR", header.data(), header.size());
    PutChunk(&file, "IDAT", compressed.data(), compressedSize);
    PutChunk(&file, "IEND", nullptr, 0);

    std::ofstream stream(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!stream) {
        *error = "cannot open " + path + " for writing";
        return false;
    }
    stream.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Closing flushes the buffer, so checking the stream afterwards also catches a failed flush.
    stream.close();
    if (!stream) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

void Premultiply(std::vector<uint8_t>* rgba) {
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        const unsigned a = (*rgba)[i + 3];
        // Rounds to nearest: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        for (size_t c = 0; c < 3; ++c) (*rgba)[i + c] = uint8_t(((*rgba)[i + c] * a + 127) / 255);
    }
}

void Unpremultiply(std::vector<uint8_t>* rgba) {
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        const unsigned a = (*rgba)[i + 3];
        for (size_t c = 0; c < 3; ++c) {
            // Alpha 0 leaves no colour to recover, so the channel becomes 0. Otherwise it rounds:
            // 100 at alpha 128 gives (25500 + 64) / 128 = 199. A channel above its alpha would
            // exceed 255 and is clamped.
            const unsigned value = a == 0 ? 0 : ((*rgba)[i + c] * 255u + a / 2) / a;
            (*rgba)[i + c] = uint8_t(value > 255 ? 255 : value);
        }
    }
}

}  // namespace fxhost
