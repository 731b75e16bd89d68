// Size rules of the echo ring, the state pair and the pre target, and the
// order in which the main program reads the echo slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EchoRing.h"
#include "PrePass.h"

namespace {

struct CappedCase {
    GLint width, height;
    float scale;
    GLuint expectedWidth, expectedHeight;
    GLint maxTextureSize = 16384;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(CapabilitySize, EchoAndStateTargetsAreCappedAtTheCountOf1080p) {
    const CappedCase cases[] = {
        {1920, 1080, 0.5f, 960, 540},
        {1920, 1080, 1.0f, 1920, 1080},  // exactly the cap
        {3840, 2160, 1.0f, 1920, 1080},
        {4096, 2400, 1.0f, 1881, 1102},  // shrunk by 1/sqrt(4.74), truncated
        {3000, 1000, 1.0f, 2494, 831},
        {10, 10, 0.5f, 8, 8},  // at least 8 each way
        {0, 0, 1.0f, 8, 8},
        // Sides of 65536 and more are shrunk like any other, not replaced.
        {32768, 16384, 2.0f, 2036, 1018},
        {65536, 1, 1.0f, 16384, 8},
        // Only a size that is not a number falls back to 8.
        {1920, 1080, kNaN, 8, 8},
        {1920, 1080, kInfinity, 8, 8},
        {1920, 1080, -1.0f, 8, 8},
        // Within the pixel count, but wider than a texture may be: clamped
        // to the context's limit, the other side kept.
        {16000000, 10, 1.0f, 16384, 8},
        {16000000, 10, 1.0f, 8192, 8, 8192},
        {10, 16000000, 1.0f, 8, 4096, 4096},
    };
    for (const CappedCase& c : cases) {
        GLuint w = 0, h = 0;
        CappedSize(c.width, c.height, c.scale, c.maxTextureSize, w, h);
        EXPECT_EQ(w, c.expectedWidth) << c.width << "x" << c.height << " x " << c.scale;
        EXPECT_EQ(h, c.expectedHeight) << c.width << "x" << c.height << " x " << c.scale;
        EXPECT_LE(double(w) * h, 2073600.0);
    }
}

struct PreCase {
    const char* what;
    PrePass::Settings settings;
    GLuint renderWidth, renderHeight;
    GLuint expectedWidth, expectedHeight;
};

TEST(CapabilitySize, PreTargetFollowsTheRenderSize) {
    const PreCase cases[] = {
        {"at or below 720 rows: full size", {}, 1280, 720, 1280, 720},
        {"1080p: never below 720 rows", {}, 1920, 1080, 1280, 720},
        {"2160p: half, then the pixel budget", {}, 3840, 2160, 1357, 763},
        {"a larger scale within the budget", {0.9f, 4000000.0, 0, 0}, 1920, 1080, 1728, 972},
        {"a budget below 4096 counts as 4096", {1.0f, 10.0, 0, 0}, 128, 128, 64, 64},
        {"tiny renders keep 8 each way", {}, 4, 4, 8, 8},
        {"a fixed size replaces the rule", {0.5f, 1036800.0, 64, 32}, 1920, 1080, 64, 32},
    };
    for (const PreCase& c : cases) {
        GLuint w = 0, h = 0;
        PrePass::Size(c.settings, c.renderWidth, c.renderHeight, w, h);
        EXPECT_EQ(w, c.expectedWidth) << c.what;
        EXPECT_EQ(h, c.expectedHeight) << c.what;
    }
}

TEST(CapabilitySize, EchoSlotsNewestFirstTheOldestRepeating) {
    struct {
        int next, frames;
        std::vector<int> slots;  // read by echoTex0..3
    } cases[] = {
        {0, 3, {2, 1, 0, 0}},
        {1, 3, {0, 2, 1, 1}},
        {2, 4, {1, 0, 3, 2}},
        {0, 1, {0, 0, 0, 0}},
        {1, 2, {0, 1, 1, 1}},
        {3, 9, {2, 1, 0, 3}},  // more than four act as four
    };
    for (const auto& c : cases) {
        std::vector<int> slots;
        for (int i = 0; i < 4; ++i) slots.push_back(EchoRing::SlotFor(i, c.next, c.frames));
        EXPECT_EQ(slots, c.slots) << "next " << c.next << ", " << c.frames << " slots";
    }
}

}  // namespace
