// Parameter automation in a render, through our plugin on a real context.
#include "Commands.h"
#include "ImageIO.h"
#include "SyntheticPerformer.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace fxhost {
namespace {

// A small output and four frames keep each render short.
constexpr FFUInt32 kWidth = 160, kHeight = 90;
constexpr int kFrames = 4;

// Renders kFrames frames of the performer into a fresh folder; answers the frames.
std::vector<Image> Render(const std::string& name, RenderOptions options) {
    options.pluginPath = test::TestPluginPath();
    options.width = kWidth;
    options.height = kHeight;
    options.frames = kFrames;
    options.framesPng = true;
    options.outDir = test::TempPath(name);
    // A frozen block pattern, so two renders of one frame match.
    options.sets.emplace_back("Rate", "0");
    std::ostringstream out, progress;
    std::string error;
    EXPECT_TRUE(RunRender(options, out, progress, Progress::Style::Lines, &error)) << error;
    std::vector<Image> frames(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        char file[32];
        // Frame files carry a four-digit, zero-padded index; frame 3 is "/frame_0003.png".
        std::snprintf(file, sizeof file, "/frame_%04d.png", i);
        EXPECT_TRUE(ReadPNG(options.outDir + file, &frames[size_t(i)], &error)) << error;
    }
    return frames;
}

// Worst is the largest absolute byte difference. Buffers of different sizes give 256, above any
// byte difference of 255, so every limit fails.
int Worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    // The bytes are promoted to int, so the subtraction can go negative before std::abs.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// A ramp end that was not a number on the command line.
const double kNoNumber = std::nan("");

TEST(Automation, MixRampGoesFromTheInputToTheFullEffect) {
    if (test::TestPluginPath().empty()) GTEST_SKIP() << "no plugin in this build";
    RenderOptions ramp;
    // Mix ramps from 0 on the first frame to 1 on the last, against a second render held at Mix 1
    // throughout.
    ramp.ramps.push_back({"Mix", 0.0, 1.0, "0", "1"});
    const std::vector<Image> ramped = Render("ramp_mix", ramp);
    RenderOptions full;
    full.sets.emplace_back("Mix", "1");
    const std::vector<Image> effect = Render("full_mix", full);

    std::vector<uint8_t> input;
    // The performer's frame 0 at the render's rate is the unprocessed input that Mix 0 should pass
    // through.
    RenderPerformer(0, full.fps, kWidth, kHeight, &input);
    // RGBA8 output and a PNG round trip: one step.
    EXPECT_LE(Worst(ramped.front().rgba, input), 1) << "first frame is not the input";
    EXPECT_LE(Worst(ramped.back().rgba, effect.back().rgba), 1) << "last frame is not the full effect";
    std::vector<uint8_t> lastInput;
    RenderPerformer(kFrames - 1, full.fps, kWidth, kHeight, &lastInput);
    // The effect must move some byte by more than 32 from the input; otherwise both ramp checks
    // above would hold even for an effect that does nothing.
    EXPECT_GT(Worst(effect.back().rgba, lastInput), 32) << "the effect changes nothing, so the ramp proves nothing";
}

// Mistakes in parameter changes are usage faults found before the first frame.
TEST(Automation, ChangesThePluginCannotTakeFailBeforeTheFirstFrame) {
    if (test::TestPluginPath().empty()) GTEST_SKIP() << "no plugin in this build";
    // Each case sets either a ramp or a timed set, and an empty name leaves the other out.
    const struct {
        const char* name;
        RenderOptions::Ramp ramp;
        RenderOptions::TimedSet set;
        const char* message;
    } cases[] = {
        {"unknown ramp", {"Mixx", 0.0, 1.0, "0", "1"}, {}, "unknown parameter \"Mixx\""},
        {"option ramp past the last entry", {"Material", 0.0, 12.0, "0", "12"}, {}, "no option \"12\""},
        {"option ramp to a label it lacks", {"Material", 0.0, kNoNumber, "0", "Lava"}, {}, "no option \"Lava\""},
        {"number ramp to a word", {"Mix", kNoNumber, 1.0, "a", "1"}, {}, "needs a number, not \"a\""},
        {"timed set past the last frame", {}, {2, "Mix", "0"}, "--set-at frame 2 is past the last frame 1"},
        {"timed set of a bad value", {}, {1, "Mosh", "lots"}, "needs a number, not \"lots\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options;
        options.pluginPath = test::TestPluginPath();
        options.width = kWidth;
        options.height = kHeight;
        // Two frames mean frames 0 and 1, so a change at frame 2 is past the last frame.
        options.frames = 2;
        if (!c.ramp.name.empty()) options.ramps.push_back(c.ramp);
        if (!c.set.name.empty()) options.timedSets.push_back(c.set);
        std::ostringstream out, progress;
        std::string error;
        bool usageFault = false;
        EXPECT_FALSE(RunRender(options, out, progress, Progress::Style::Lines, &error, &usageFault));
        EXPECT_TRUE(usageFault);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Empty progress output shows the failure came before any frame was rendered.
        EXPECT_EQ(progress.str(), "") << "frames were rendered";
    }
}

}  // namespace
}  // namespace fxhost
