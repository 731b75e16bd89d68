// Pictures in and out, checked by decoding with ffmpeg (an independent reader)
// and by walking the PNG chunks ourselves.
#include "ImageIO.h"
#include "SyntheticPerformer.h"
#include "TestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fxhost {
namespace {

// A premultiplied picture with every kind of pixel: transparent, opaque,
// partial alpha, gradients (so an encoder chooses every row filter somewhere).
Image TestPicture(FFUInt32 width, FFUInt32 height) {
    // The buffer holds four bytes per pixel, row after row. The size_t cast keeps width * height
    // from being multiplied in 32 bits.
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (FFUInt32 y = 0; y < height; ++y) {
        for (FFUInt32 x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
            // Column x mod 5 picks the alpha: 0 gives a transparent pixel and 1 an opaque one. The
            // other columns take a value from the position, such as 74 for x = 2, y = 0, and that
            // formula can itself land on 0 or 255.
            const unsigned a = (x % 5 == 0) ? 0 : (x % 5 == 1) ? 255 : (x * 37 + y * 11) % 256;
            p[3] = uint8_t(a);
            // Taking each colour modulo a + 1 keeps it at or below alpha, as a premultiplied pixel
            // requires, and makes it 0 wherever alpha is 0. For x = 3, y = 1, a = 122 and red = 24
            // % 123 = 24.
            p[0] = uint8_t((x * 7 + y * 3) % (a + 1));
            p[1] = uint8_t((y * 13) % (a + 1));
            p[2] = uint8_t(((x ^ y) * 29) % (a + 1));
        }
    }
    return image;
}

// PNG stores lengths, sizes and checksums as big-endian 32-bit numbers, and this reads one from
// four bytes.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which the
// callers' size checks then catch.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Premultiplication, StraightAndBackIsExactForEveryValidPixel) {
    // Walks every alpha and every colour no greater than it, with the three colour channels equal.
    // That is the whole set of valid premultiplied values, 32,896 pixels.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c <= a; ++c) {
            std::vector<uint8_t> pixel = {uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(a)};
            Unpremultiply(&pixel);
            // At alpha 0 there is no colour to recover, so straightening must give 0 rather than
            // the result of a division by zero.
            if (a == 0) {
                ASSERT_EQ(pixel[0], 0);
            }
            // Premultiplying the straightened pixel must land exactly on the starting value, not
            // one step off. Otherwise pictures would drift each time they pass through a
            // straight-alpha file.
            Premultiply(&pixel);
            ASSERT_EQ(pixel[0], c) << "alpha " << a;
        }
    }
}

TEST(PNG, DecodesToTheStraightAlphaPixelsWeWrote) {
    const Image picture = TestPicture(37, 23);
    const std::string path = test::TempPath("picture.png");
    std::string error;
    ASSERT_TRUE(WritePNG(path, picture.width, picture.height, picture.rgba.data(), &error)) << error;

    // The file holds straight alpha, so the expected bytes are the source straightened by the same
    // Unpremultiply. ffmpeg's decode must match them byte for byte.
    std::vector<uint8_t> straight = picture.rgba;
    Unpremultiply(&straight);
    const std::vector<uint8_t> decoded = test::DecodeWithFFmpeg(path, "rgba", straight.size());
    // DecodeWithFFmpeg is given the size it should produce. A different size means ffmpeg rejected
    // or misread the file, and this is reported before the bytes are compared.
    ASSERT_EQ(decoded.size(), straight.size()) << "ffmpeg could not read " << path;
    EXPECT_EQ(decoded, straight);
}

TEST(PNG, ChunksHaveValidLengthsAndChecksums) {
    const Image picture = TestPicture(20, 9);
    const std::string path = test::TempPath("chunks.png");
    std::string error;
    ASSERT_TRUE(WritePNG(path, picture.width, picture.height, picture.rgba.data(), &error)) << error;
    const std::vector<uint8_t> file = ReadFile(path);
    // Every PNG starts with these eight signature bytes, which the chunk walk below skips.
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(file.size(), 8u);
    ASSERT_TRUE(std::equal(signature, signature + 8, file.begin()));

    std::vector<std::string> types;
    // Each chunk is a 4-byte length, a 4-byte type, length bytes of data and a 4-byte CRC, so 12 +
    // length bytes in all. `at` steps from one chunk start to the next.
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint32_t length = ReadU32(&file[at]);
        // Checked before the CRC is read, so a length that runs past the end fails here instead of
        // reading outside the file.
        ASSERT_LE(at + 12 + length, file.size());
        types.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // The CRC covers the type and the data, length + 4 bytes from at + 4, but not the length
        // field.
        const uLong crc = crc32(0L, &file[at + 4], uInt(length + 4));
        EXPECT_EQ(ReadU32(&file[at + 8 + length]), uint32_t(crc)) << types.back();
        if (types.back() == "IHDR") {
            // IHDR's data starts at at + 8. It holds width and height, four bytes each, then one
            // byte each for bit depth and colour type.
            EXPECT_EQ(ReadU32(&file[at + 8]), 20u);
            EXPECT_EQ(ReadU32(&file[at + 12]), 9u);
            EXPECT_EQ(file[at + 16], 8);  // bits per channel
            EXPECT_EQ(file[at + 17], 6);  // RGBA
        }
        at += 12 + length;
    }
    // The walk must end exactly at the end of the file, so no trailing bytes or partial chunk may
    // follow IEND.
    EXPECT_EQ(at, file.size());
    // There must be exactly one IDAT: the writer puts all compressed rows in a single chunk and
    // adds no optional chunks.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(PNG, ReportsAnUnwritablePath) {
    const uint8_t pixel[4] = {0, 0, 0, 0};
    std::string error;
    // The directory does not exist, so opening the file fails, and the error must name the path.
    EXPECT_FALSE(WritePNG("/nonexistent-dir/x.png", 1, 1, pixel, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST(PNG, ReadsBackThePremultipliedPixelsWeWrote) {
    const Image picture = TestPicture(37, 23);
    const std::string path = test::TempPath("roundtrip.png");
    std::string error;
    ASSERT_TRUE(WritePNG(path, picture.width, picture.height, picture.rgba.data(), &error)) << error;
    Image read;
    // Writing unpremultiplies and reading premultiplies again. The exact round trip tested at the
    // top is what lets the pixels come back equal.
    ASSERT_TRUE(ReadPNG(path, &read, &error)) << error;
    EXPECT_EQ(read.width, picture.width);
    EXPECT_EQ(read.height, picture.height);
    EXPECT_EQ(read.rgba, picture.rgba);
}

// ffmpeg as an independent encoder, one row filter for the whole picture
// each time, so every filter the reader undoes is checked on its own.
TEST(PNG, ReadsEveryRowFilterOfAnotherEncoder) {
    const Image picture = TestPicture(29, 17);
    const std::string source = test::TempPath("source.png");
    std::string error;
    ASSERT_TRUE(WritePNG(source, picture.width, picture.height, picture.rgba.data(), &error)) << error;
    // Each -pred value makes ffmpeg write the same picture with a different choice of row filter.
    // SCOPED_TRACE names the value that failed.
    for (const char* prediction : {"none", "sub", "up", "avg", "paeth", "mixed"}) {
        SCOPED_TRACE(prediction);
        const std::string path = test::TempPath(std::string("pred_") + prediction + ".png");
        auto encoder = ChildProcess::Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                            source, "-pred", prediction, "-pix_fmt", "rgba", path},
                                           ChildProcess::Pipe::FromChild, &error);
        ASSERT_TRUE(encoder) << error;
        // ffmpeg must exit with status 0, so that a missing file below is not mistaken for a
        // reader failure.
        ASSERT_EQ(encoder->Finish(), 0);
        Image read;
        ASSERT_TRUE(ReadPNG(path, &read, &error)) << error;
        // ReadPNG returns premultiplied pixels, so the comparison is with the original picture,
        // not its straight form.
        EXPECT_EQ(read.rgba, picture.rgba);
    }
}

// Appends the value big-endian, most significant byte first, the order ReadU32 reads.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

// A PNG whose every row, the first included, uses row filter `filter`: the
// first row has no row above, so up, average and Paeth read zeros there.
std::vector<uint8_t> EncodeWithFilter(const std::vector<uint8_t>& straight, FFUInt32 width, FFUInt32 height,
                                      int filter) {
    // a, b and c are the same channel's byte to the left (4 bytes back), above (one row back) and
    // above-left. Each is 0 where it falls outside the picture, so under filters 2, 3 and 4 the
    // first row is predicted from zeros.
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> raw;
    for (FFUInt32 y = 0; y < height; ++y) {
        raw.push_back(uint8_t(filter));
        for (size_t i = 0; i < rowBytes; ++i) {
            const int at = int(y * rowBytes + i);
            const int a = i >= 4 ? straight[size_t(at) - 4] : 0;
            const int b = y ? straight[size_t(at) - rowBytes] : 0;
            const int c = (y && i >= 4) ? straight[size_t(at) - rowBytes - 4] : 0;
            // Paeth picks whichever of a, b and c is nearest to p = a + b - c, with ties going to
            // a, then b. With a = 10, b = 20 and c = 15, p = 15 and c is chosen.
            const int p = a + b - c;
            const int paeth = (std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c)) ? a
                              : std::abs(p - b) <= std::abs(p - c)                                      ? b
                                                                                                        : c;
            // The array is indexed by filter: 0 none, 1 sub, 2 up, 3 average rounded down, 4
            // Paeth. Each stored byte is the difference from the prediction, wrapped modulo 256 by
            // the uint8_t cast.
            const int predicted[5] = {0, a, b, (a + b) / 2, paeth};
            raw.push_back(uint8_t(straight[size_t(at)] - predicted[filter]));
        }
    }
    // compressBound gives the largest size zlib could need. compress writes into that buffer and
    // sets size to the bytes it used, which the resize then keeps.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> compressed(size);
    compress(compressed.data(), &size, raw.data(), uLong(raw.size()));
    compressed.resize(size);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Writes one chunk: length, type, data, then a CRC computed from `start`, so it covers the
    // type and data but not the length.
    const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        PutU32(&file, uint32_t(data.size()));
        const size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        PutU32(&file, uint32_t(crc32(0L, &file[start], uInt(data.size() + 4))));
    };
    std::vector<uint8_t> header;
    PutU32(&header, width);
    PutU32(&header, height);
    // Bit depth 8 and colour type 6 (RGBA), followed by compression method, filter method and
    // interlace, all 0.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return file;
}

TEST(PNG, UndoesEachRowFilterOnEveryRowIncludingTheFirst) {
    const Image picture = TestPicture(9, 5);
    std::vector<uint8_t> straight = picture.rgba;
    Unpremultiply(&straight);
    // Each filter gets a hand-made file with every row forced to that filter. This checks each
    // reversal on its own, including the zeros of the first row.
    for (int filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        const std::string path = test::TempPath("filter.png");
        const std::vector<uint8_t> file = EncodeWithFilter(straight, picture.width, picture.height, filter);
        // The temporary ofstream is flushed and closed at the end of this statement, before
        // ReadPNG opens the path. Each filter overwrites the same file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    std::streamsize(file.size()));
        Image read;
        std::string error;
        ASSERT_TRUE(ReadPNG(path, &read, &error)) << error;
        // The encoder was given straight pixels and the reader premultiplies, so the result must
        // equal the original premultiplied picture.
        EXPECT_EQ(read.rgba, picture.rgba);
    }
}

// The header's fields after the signature: length 13, "IHDR", then width,
// height, depth, colour type, compression, filter, interlace.
constexpr size_t kHeaderData = 8 + 8;

TEST(PNG, RefusesWhatItCannotRead) {
    const Image picture = TestPicture(6, 4);
    const std::string good = test::TempPath("good.png");
    std::string error;
    ASSERT_TRUE(WritePNG(good, picture.width, picture.height, picture.rgba.data(), &error)) << error;
    const std::vector<uint8_t> file = ReadFile(good);
    // Changes one header byte and keeps the checksum valid, so the header
    // no longer matches the picture data.
    const auto withHeaderByte = [&](size_t field, uint8_t value) {
        std::vector<uint8_t> changed = file;
        // kHeaderData points at IHDR's data, so `field` counts from the first byte of width: 2 and
        // 3 are width's two low bytes and 8 is the bit depth.
        changed[kHeaderData + field] = value;
        // The CRC spans the type at byte 12 plus the 13 data bytes, 17 in all, and is written
        // big-endian right after them at byte 29.
        const uLong crc = crc32(0L, &changed[12], 17);
        for (int i = 0; i < 4; ++i) changed[kHeaderData + 13 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        return changed;
    };
    // Each case pairs the bytes written with a word the error must contain. Setting byte 3 turns
    // width 6 into 12, and setting byte 2 to 0x50 makes it 0x5006, or 20,486 pixels.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a PNG"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g', '!'}, "not a PNG"},
        {"truncated", std::vector<uint8_t>(file.begin(), file.end() - 30), "unreadable PNG"},
        {"16 bits in the header, 8 in the data", withHeaderByte(8, 16), "unreadable PNG"},
        {"twice the width in the header", withHeaderByte(3, 12), "unreadable PNG"},
        {"zero width", withHeaderByte(3, 0), "PNG"},
        {"wider than a picture can be", withHeaderByte(2, 0x50), "PNG"},
    };
    // Every case writes to the same path, overwriting it each time. The error must give both the
    // kind of failure and the path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::TempPath("bad.png");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    std::streamsize(c.bytes.size()));
        Image read;
        EXPECT_FALSE(ReadPNG(path, &read, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // A path whose directory does not exist must also fail, and the error must name it.
    Image read;
    EXPECT_FALSE(ReadPNG("/nonexistent-dir/x.png", &read, &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos) << error;
}

// Pictures other tools write: RGB without alpha, 16 bits per channel, grey,
// grey with alpha, palette. Each reads as ffmpeg (an independent reader) sees
// it; 16 bits come down to 8 with either reader's rounding, one step apart
// before premultiplication, so two steps after it.
TEST(PNG, ReadsOtherKindsOfPngAsAnotherReaderSeesThem) {
    const Image picture = TestPicture(29, 17);
    const std::string source = test::TempPath("kinds_source.png");
    std::string error;
    ASSERT_TRUE(WritePNG(source, picture.width, picture.height, picture.rgba.data(), &error)) << error;
    const struct {
        const char* format;
        int tolerance;
    } kinds[] = {{"rgb24", 0}, {"rgba64be", 2}, {"gray", 0}, {"ya8", 0}, {"pal8", 0}};
    for (const auto& [format, tolerance] : kinds) {
        SCOPED_TRACE(format);
        const std::string path = test::TempPath(std::string("kind_") + format + ".png");
        auto encoder = ChildProcess::Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                            source, "-pix_fmt", format, path},
                                           ChildProcess::Pipe::FromChild, &error);
        ASSERT_TRUE(encoder) << error;
        ASSERT_EQ(encoder->Finish(), 0);
        // ffmpeg's decode is straight RGBA at the picture's size, and an empty result means ffmpeg
        // could not read the file. Premultiplying it gives what ReadPNG should return.
        std::vector<uint8_t> expected =
            test::DecodeWithFFmpeg(path, "rgba", size_t(picture.width) * picture.height * 4);
        ASSERT_FALSE(expected.empty());
        Premultiply(&expected);
        Image read;
        ASSERT_TRUE(ReadPNG(path, &read, &error)) << error;
        EXPECT_EQ(read.width, picture.width);
        EXPECT_EQ(read.height, picture.height);
        ASSERT_EQ(read.rgba.size(), expected.size());
        int worst = 0;
        // The difference is taken in int, so it is signed before abs. worst keeps the largest
        // difference over every byte, alpha included.
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(read.rgba[i] - expected[i]));
        EXPECT_LE(worst, tolerance);
    }
}

TEST(VideoWriter, WritesOddSizedFramesCompositedOverBlack) {
    constexpr FFUInt32 kWidth = 65, kHeight = 49;  // odd: padded to even for yuv420p
    const std::string path = test::TempPath("odd.mp4");
    std::string error;
    VideoWriter video;
    ASSERT_TRUE(video.Open(path, kWidth, kHeight, 24.0, &error)) << error;
    // Every pixel is red 160 at alpha 160, premultiplied. Over black that shows as red 160 with
    // green and blue at 0.
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 160;  // red at alpha 160/255, premultiplied
        frame[i + 3] = 160;
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(video.Write(frame.data(), &error)) << error;
    ASSERT_TRUE(video.Close(&error)) << error;

    // Decoded frames have the padded size, 66 x 50, so one frame is 66 * 50 * 3 = 9,900 bytes and
    // three frames are 29,700.
    const size_t frameBytes = size_t(kWidth + 1) * (kHeight + 1) * 3;
    const std::vector<uint8_t> decoded = test::DecodeWithFFmpeg(path, "rgb24", 3 * frameBytes);
    ASSERT_EQ(decoded.size(), 3 * frameBytes) << "expected three " << kWidth + 1 << "x" << kHeight + 1 << " frames";
    // This is the centre pixel of the second frame, at row 24 and column 32 of the padded width.
    // The tolerance of 16 leaves room for the YUV conversion and the encoding.
    const uint8_t* centre = &decoded[frameBytes + ((kHeight / 2) * (kWidth + 1) + kWidth / 2) * 3];
    EXPECT_NEAR(centre[0], 160, 16);
    EXPECT_NEAR(centre[1], 0, 16);
    EXPECT_NEAR(centre[2], 0, 16);
}

TEST(VideoWriter, NamesFFmpegWhenItIsMissing) {
    // PATH is saved, pointed at a directory with no ffmpeg, and restored right after Open, before
    // any check, so later tests still find ffmpeg.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    VideoWriter video;
    std::string error;
    const bool opened = video.Open(test::TempPath("none.mp4"), 16, 16, 30.0, &error);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find("ffmpeg"), std::string::npos) << error;
}

TEST(FrameSource, VideoIsScaledPlayedInOrderAndLooped) {
    const uint8_t levels[4] = {40, 100, 160, 220};
    const std::string path = test::TempPath("levels.mp4");
    std::string error;
    {
        VideoWriter video;
        // Writes four 64x48 frames, each filled with one level in every byte including alpha, so
        // each premultiplied colour equals its alpha.
        ASSERT_TRUE(video.Open(path, 64, 48, 10.0, &error)) << error;
        for (uint8_t level : levels) {
            std::vector<uint8_t> frame(64 * 48 * 4, level);
            ASSERT_TRUE(video.Write(frame.data(), &error)) << error;
        }
        ASSERT_TRUE(video.Close(&error)) << error;
    }
    FrameSource source;
    // The source is opened at half the size, so it must scale. Next is then asked for six frames
    // of a four-frame clip.
    ASSERT_TRUE(source.Open(path, 32, 24, 10.0, &error)) << error;
    EXPECT_EQ(source.GetKind(), FrameSource::Kind::Video);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(source.Next(i, &rgba, &error)) << error;
        ASSERT_EQ(rgba.size(), 32u * 24u * 4u);
        const uint8_t* centre = &rgba[(12 * 32 + 16) * 4];
        // Frame i should show level i % 4, so frames 4 and 5 loop back to the first two levels.
        // Alpha must be 255.
        EXPECT_NEAR(centre[1], levels[i % 4], 12);
        EXPECT_EQ(centre[3], 255);
    }
}

TEST(FrameSource, StillImageComesBackPremultiplied) {
    const Image picture = TestPicture(40, 30);
    const std::string path = test::TempPath("still.png");
    std::string error;
    ASSERT_TRUE(WritePNG(path, picture.width, picture.height, picture.rgba.data(), &error)) << error;
    FrameSource source;
    ASSERT_TRUE(source.Open(path, 40, 30, 30.0, &error)) << error;
    EXPECT_EQ(source.GetKind(), FrameSource::Kind::Still);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(source.Next(0, &rgba, &error)) << error;
    // The still is read at its own size and must come back premultiplied, equal to the pixels that
    // were written.
    EXPECT_EQ(rgba, picture.rgba);
}

TEST(FrameSource, SyntheticIsThePerformerAndMissingFilesAreNamed) {
    FrameSource source;
    std::string error;
    ASSERT_TRUE(source.Open("synthetic", 64, 36, 24.0, &error)) << error;
    std::vector<uint8_t> fromSource, direct;
    // Frame 7 of "synthetic" must equal the performer rendered directly at the same frame, rate
    // and size.
    ASSERT_TRUE(source.Next(7, &fromSource, &error));
    RenderPerformer(7, 24.0, 64, 36, &direct);
    EXPECT_EQ(fromSource, direct);

    // A missing video and a missing still must both fail to open, and each error must name its
    // path.
    for (const char* missing : {"/nonexistent/clip.mp4", "/nonexistent/still.png"}) {
        FrameSource other;
        EXPECT_FALSE(other.Open(missing, 64, 36, 24.0, &error));
        EXPECT_NE(error.find(missing), std::string::npos) << error;
    }
}

TEST(ContactSheet, LaysOutDownscaledFramesOverAChecker) {
    constexpr FFUInt32 kWidth = 40, kHeight = 20;
    std::vector<Image> frames;
    for (int i = 0; i < 5; ++i) {
        // Builds five 40x20 frames, all transparent except frame 1, which is opaque red.
        Image frame{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0)};
        if (i == 1)  // one opaque red frame; the others are fully transparent
            for (size_t p = 0; p < frame.rgba.size(); p += 4) frame.rgba[p] = frame.rgba[p + 3] = 255;
        frames.push_back(frame);
    }
    const std::string path = test::TempPath("sheet.png");
    std::string error;
    // The grid has 3 columns and 2 rows, so the five frames fill five of the six cells.
    ASSERT_TRUE(WriteContactSheet(path, frames, 3, 2, &error)) << error;

    // 3 columns x 2 rows of 20x10 thumbnails with 4-pixel gaps.
    constexpr FFUInt32 kSheetWidth = 3 * 20 + 4 * 4, kSheetHeight = 2 * 10 + 3 * 4;
    // The decode is asked for the sheet's exact size, 76 x 32, so a sheet of any other size comes
    // back empty.
    const std::vector<uint8_t> sheet = test::DecodeWithFFmpeg(path, "rgba", size_t(kSheetWidth) * kSheetHeight * 4);
    ASSERT_FALSE(sheet.empty()) << "sheet is not " << kSheetWidth << "x" << kSheetHeight;
    const auto at = [&](FFUInt32 x, FFUInt32 y) { return &sheet[(size_t(y) * kSheetWidth + x) * 4]; };
    EXPECT_EQ(at(0, 0)[0], 0) << "gaps are black";
    // The second cell begins at x = 4 + 20 + 4 = 28, so its centre is at x = 38, y = 9.
    const uint8_t* red = at(4 + 24 + 10, 4 + 5);  // centre of the second thumbnail
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    // A transparent thumbnail shows both checker shades.
    EXPECT_NE(at(4 + 1, 4 + 1)[0], at(4 + 9, 4 + 1)[0]);
    EXPECT_GT(at(4 + 1, 4 + 1)[0], 0);
    for (size_t i = 3; i < sheet.size(); i += 4) ASSERT_EQ(sheet[i], 255) << "the sheet is opaque";
}

TEST(Downscale, AveragesPremultipliedBlocks) {
    // A 2x2 picture with one opaque red pixel and three transparent ones, reduced by a factor of
    // 2.
    Image image{2, 2, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const Image small = Downscale(image, 2);
    ASSERT_EQ(small.width, 1u);
    // Averaging the premultiplied bytes gives 255 / 4 = 63.75, rounded to 64 in both red and
    // alpha. The result is a quarter-covered red, not the full red that averaging straight colours
    // would give.
    EXPECT_EQ(small.rgba, (std::vector<uint8_t>{64, 0, 0, 64}));
}

}  // namespace
}  // namespace fxhost
