// Comparing folders of frames: differences measured where they are, and
// folders that cannot be compared refused by name. No GL.
#include "Commands.h"
#include "FrameCompare.h"
#include "ImageIO.h"
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fxhost {
namespace {

// A picture of 12x7 pixels in 3 frames gives 1008 channel values per folder, the count the tests
// below check.
constexpr FFUInt32 kWidth = 12, kHeight = 7;
constexpr int kFrames = 3;

// Premultiplied frames with opaque, partial and transparent pixels.
std::vector<Image> Frames() {
    std::vector<Image> frames;
    for (int f = 0; f < kFrames; ++f) {
        Image image{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
        for (FFUInt32 y = 0; y < kHeight; ++y) {
            for (FFUInt32 x = 0; x < kWidth; ++x) {
                uint8_t* p = &image.rgba[(size_t(y) * kWidth + x) * 4];
                // Alpha depends on the column. Columns 0 to 3 are opaque at 255. Columns 4 to 7
                // are partial at 20 + 25y, which runs from 20 in the top row to 170 in row 6.
                // Columns from 8 on are transparent at 0.
                const unsigned a = x < 4 ? 255 : x < 8 ? 20 + 25 * y : 0;
                p[3] = uint8_t(a);
                // Taking each colour modulo a + 1 keeps it at or below alpha, so the frames stay
                // valid premultiplied and transparent pixels are all zeros. The f term shifts
                // colours from frame to frame. For example, frame 0, x 5, y 0, red gives 85 % 21 =
                // 1, the value asserted in the test below.
                for (int c = 0; c < 3; ++c) p[c] = uint8_t((x * 17 + y * 5 + unsigned(c + f) * 31) % (a + 1));
            }
        }
        frames.push_back(image);
    }
    return frames;
}

// Points at one channel of pixel (x, y) in row-major RGBA, four bytes per pixel. x and y must lie
// inside the image.
uint8_t* At(Image& image, FFUInt32 x, FFUInt32 y, int channel) {
    return &image.rgba[(size_t(y) * image.width + x) * 4 + size_t(channel)];
}

// The index is zero-padded to four digits, so 1 gives frame_0001.png, the spelling that errors and
// reports quote.
std::string FrameName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", index);
    return name;
}

// Two fresh folders of the test's own, holding `a` and `b`.
std::pair<std::string, std::string> WriteFolders(const std::vector<Image>& a, const std::vector<Image>& b) {
    const std::string folders[2] = {test::TempPath("a"), test::TempPath("b")};
    const std::vector<Image>* frames[2] = {&a, &b};
    for (int side = 0; side < 2; ++side) {
        // Each folder is wiped first, so files from an earlier case cannot carry over, such as an
        // extra frame or a garbled file. This also recreates a folder that an earlier case
        // deleted. A failed write is recorded, but writing goes on.
        std::filesystem::remove_all(folders[side]);
        std::filesystem::create_directories(folders[side]);
        for (size_t i = 0; i < frames[side]->size(); ++i) {
            const Image& image = (*frames[side])[i];
            std::string error;
            EXPECT_TRUE(WritePNG(folders[side] + "/" + FrameName(int(i)), image.width, image.height,
                                 image.rgba.data(), &error))
                << error;
        }
    }
    return {folders[0], folders[1]};
}

TEST(FrameCompare, MeasuresDifferencesOnPremultipliedValues) {
    // Each case alters only the second folder. differing counts every value that differs at all,
    // even within tolerance, while passed and worst are judged against tolerance. A worstFrame of
    // -1 means no location is checked.
    const struct {
        const char* name;
        int tolerance;
        std::function<void(std::vector<Image>*)> change;  // to the second folder's frames
        bool passed;
        int worst;
        uint64_t differing;
        int worstFrame;
        FFUInt32 worstX, worstY;
        int worstChannel;
    } cases[] = {
        {"identical", 0, [](std::vector<Image>*) {}, true, 0, 0, -1, 0, 0, 0},
        {"one step within tolerance", 1, [](std::vector<Image>* f) { ++*At((*f)[1], 3, 2, 1); },
         true, 1, 1, 1, 3, 2, 1},
        {"one step over tolerance 0", 0, [](std::vector<Image>* f) { ++*At((*f)[1], 3, 2, 1); },
         false, 1, 1, 1, 3, 2, 1},
        {"two steps over tolerance 1", 1, [](std::vector<Image>* f) { *At((*f)[2], 0, 6, 2) += 2; },
         false, 2, 1, 2, 0, 6, 2},
        {"alpha counts too", 1, [](std::vector<Image>* f) { *At((*f)[0], 1, 1, 3) = 250; },
         false, 5, 1, 0, 1, 1, 3},
        {"the worst of several", 3,
         [](std::vector<Image>* f) {
             // Frame 0 (0,0) red goes from 0 to 1, frame 2 (2,5) green from 152 to 149, and frame
             // 1 (11,6) alpha from 0 to 1. That makes three differing values with a worst of 3,
             // which equals tolerance 3, so the case passes.
             ++*At((*f)[0], 0, 0, 0);
             *At((*f)[2], 2, 5, 1) -= 3;
             ++*At((*f)[1], 11, 6, 3);  // transparent pixel given alpha 1
         },
         true, 3, 3, 2, 2, 5, 1},
        // Straight alpha would turn this one step at alpha 20 into 13 steps.
        {"low alpha is not magnified", 1, [](std::vector<Image>* f) { *At((*f)[0], 5, 0, 0) = 2; },
         true, 1, 1, 0, 5, 0, 0},
    };
    {
        // These checks pin the fixture values the low-alpha case relies on, so a change to
        // Frames() fails here rather than inside that case.
        std::vector<Image> frames = Frames();
        ASSERT_EQ(*At(frames[0], 5, 0, 3), 20);  // the low-alpha case's pixel: 1 of 20, 13 steps straight
        ASSERT_EQ(*At(frames[0], 5, 0, 0), 1);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Image> a = Frames();
        std::vector<Image> b = a;
        c.change(&b);
        const auto [folderA, folderB] = WriteFolders(a, b);
        FrameComparison result;
        std::string error;
        // The call succeeds even when values exceed tolerance, because pass or fail lives in
        // result. A false return is kept for folders that cannot be compared.
        ASSERT_TRUE(CompareFrameFolders(folderA, folderB, c.tolerance, &result, &error)) << error;
        EXPECT_EQ(result.frames, size_t(kFrames));
        EXPECT_EQ(result.width, kWidth);
        EXPECT_EQ(result.height, kHeight);
        // Every channel is counted, alpha included: 3 * 12 * 7 * 4 = 1008.
        EXPECT_EQ(result.valuesCompared, uint64_t(kFrames) * kWidth * kHeight * 4);
        EXPECT_EQ(result.Passed(), c.passed);
        EXPECT_EQ(result.worst, c.worst);
        EXPECT_EQ(result.valuesDiffering, c.differing);
        if (c.worstFrame >= 0) {
            EXPECT_EQ(result.worstFrame, FrameName(c.worstFrame));
            EXPECT_EQ(result.worstX, c.worstX);
            EXPECT_EQ(result.worstY, c.worstY);
            EXPECT_EQ(result.worstChannel, c.worstChannel);
        }
    }
}

// change edits the frames before they are written, while afterWriting damages the written files on
// disk. With frame 2 dropped or a copy of it added, b lacks frame_0002.png or gains
// frame_0003.png.
TEST(FrameCompare, RefusesFoldersThatDoNotMatch) {
    const struct {
        const char* name;
        std::function<void(std::vector<Image>* a, std::vector<Image>* b)> change;
        std::function<void(const std::string& a, const std::string& b)> afterWriting;
        const char* message;
    } cases[] = {
        {"frame missing in b", [](std::vector<Image>*, std::vector<Image>* b) { b->pop_back(); }, nullptr,
         "frame_0002.png is in"},
        {"extra frame in b", [](std::vector<Image>*, std::vector<Image>* b) { b->push_back(b->back()); }, nullptr,
         "frame_0003.png is in"},
        {"size differs",
         [](std::vector<Image>*, std::vector<Image>* b) {
             (*b)[1] = Image{kWidth, kHeight - 1, std::vector<uint8_t>(size_t(kWidth) * (kHeight - 1) * 4)};
         },
         nullptr, "12x7"},
        {"no frames", [](std::vector<Image>* a, std::vector<Image>* b) {
             a->clear();
             b->clear();
         }, nullptr,
         "no PNG frames"},
        {"unreadable frame", nullptr,
         [](const std::string&, const std::string& b) {
             // Overwrites a written frame with plain text, so the file exists but cannot be
             // decoded.
             std::ofstream(b + "/" + FrameName(1), std::ios::binary | std::ios::trunc) << "not a picture";
         },
         "not a PNG file"},
        {"missing folder", nullptr,
         [](const std::string&, const std::string& b) { std::filesystem::remove_all(b); }, "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Image> a = Frames(), b = a;
        // A case leaves a function null when it needs no change at that stage.
        if (c.change) c.change(&a, &b);
        const auto [folderA, folderB] = WriteFolders(a, b);
        if (c.afterWriting) c.afterWriting(folderA, folderB);
        FrameComparison result;
        std::string error;
        // With a tolerance of 255 no value difference can fail, so every false return here comes
        // from the folders themselves. Each message is matched as a substring of the error.
        EXPECT_FALSE(CompareFrameFolders(folderA, folderB, 255, &result, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Pixel (2,3) red of frame 1 goes from 80 to 82, a worst difference of 2. Tolerance 2 therefore
// passes. Tolerance 1 fails unless maxOver, a percentage of all values, allows 1 value in 1008,
// about 0.0992 %: 0.0991 is just under that and 0.1 just over.
TEST(FrameCompare, CommandReportsTheWorstDifferenceAndFailsBeyondTolerance) {
    const std::vector<Image> a = Frames();
    std::vector<Image> b = a;
    *At(b[1], 2, 3, 0) += 2;
    const auto [folderA, folderB] = WriteFolders(a, b);
    // One value of 3 * 12 * 7 * 4 = 1008 is over tolerance 1: about 0.0992 %.
    const struct {
        int tolerance;
        double maxOver;
        bool ok;
    } cases[] = {{2, 0.0, true}, {1, 0.0, false}, {1, 0.0991, false}, {1, 0.1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << ", at most " << c.maxOver << " % over");
        std::ostringstream out;
        std::string error;
        EXPECT_EQ(RunCompare(CompareOptions{folderA, folderB, c.tolerance, c.maxOver}, out, &error), c.ok) << error;
        // The summary and worst-difference lines are written whether the command passes or fails,
        // so every case checks them.
        EXPECT_NE(out.str().find("compared 3 frames of 12x7"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("worst difference 2/255 at frame_0001.png x 2 y 3 red"), std::string::npos)
            << out.str();
        if (!c.ok) {
            // Only a failing run explains itself in error.
            EXPECT_NE(error.find("1 values in 1 frames differ by more than 1/255"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace fxhost
