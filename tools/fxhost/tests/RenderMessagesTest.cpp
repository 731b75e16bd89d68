// What a render tells its user, through our plugin on a real context: notes
// and warnings on standard error, faults found before the first frame.
#include "Commands.h"
#include "ImageIO.h"
#include "SyntheticPerformer.h"
#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fxhost {
namespace {

constexpr FFUInt32 kWidth = 160, kHeight = 90;

// Every test starts from this two-frame 160x90 render through the test plugin and changes only
// what it checks.
RenderOptions SmallRender() {
    RenderOptions options;
    options.pluginPath = test::TestPluginPath();
    options.width = kWidth;
    options.height = kHeight;
    options.frames = 2;
    return options;
}

// Holds RunRender's result, its error text and usage-fault flag, and what it wrote to its output
// and progress streams.
struct Outcome {
    bool ok = false;
    bool usageFault = false;
    std::string error, out, progress;
};

// Uses Lines style, so the progress stream holds plain lines. Warnings and notes are expected in
// it, next to the progress lines.
Outcome Render(const RenderOptions& options) {
    Outcome outcome;
    std::ostringstream out, progress;
    outcome.ok = RunRender(options, out, progress, Progress::Style::Lines, &outcome.error, &outcome.usageFault);
    outcome.out = out.str();
    outcome.progress = progress.str();
    return outcome;
}

// The search resumes one character after each match, so overlapping occurrences count; "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class RenderMessages : public ::testing::Test {
protected:
    // With no plugin path, every render test is skipped.
    void SetUp() override {
        if (test::TestPluginPath().empty()) GTEST_SKIP() << "no plugin in this build";
    }
};

// Mix is sent out of range twice (2, then -1) and ramped to 5, yet exactly one Mix warning is
// expected, the one for 2. Block's 0.5 lies outside 0.01..0.15, and Warmth's timed -3 is also
// warned about. Mosh 0.5 is in range, so it must not appear at all.
TEST_F(RenderMessages, OutOfRangeValuesAreSentWithOneWarningPerParameter) {
    RenderOptions options = SmallRender();
    options.sets = {{"Mix", "2"}, {"Mix", "-1"}, {"Block", "0.5"}, {"Mosh", "0.5"}};
    options.ramps.push_back({"Mix", 0.0, 5.0, "0", "5"});
    options.timedSets.push_back({1, "Warmth", "-3"});
    const Outcome run = Render(options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(Count(run.progress, "warning: Mix = 2 is outside its range 0 .. 1"), 1u) << run.progress;
    EXPECT_EQ(Count(run.progress, "warning: Mix"), 1u) << run.progress;
    EXPECT_EQ(Count(run.progress, "warning: Block = 0.5 is outside its range 0.01 .. 0.15"), 1u) << run.progress;
    EXPECT_EQ(Count(run.progress, "warning: Warmth = -3 is outside its range 0 .. 1"), 1u) << run.progress;
    EXPECT_EQ(Count(run.progress, "Mosh"), 0u) << "a value in range is no news: " << run.progress;
}

// Ramp endpoints given as option labels, or as an index and a label together, must parse and
// render without a usage fault or any warning.
TEST_F(RenderMessages, RampsTakeOptionLabels) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"render", test::TestPluginPath(), "--size", "160x90", "--frames", "2", "--ramp",
                                  "Material=None:Digital", "--ramp", "Scope=0:Person"},
                                 &line, &error))
        << error;
    const Outcome run = Render(line.options);
    EXPECT_TRUE(run.ok) << run.error;
    EXPECT_FALSE(run.usageFault);
    EXPECT_EQ(Count(run.progress, "warning"), 0u) << run.progress;
}

// Each case points one output below a plain file. The render must fail naming that file and the
// "not a directory" reason, and no progress line may mention frames, which shows nothing was
// rendered.
TEST_F(RenderMessages, AnUnwritableOutputFailsBeforeTheFirstFrameWithTheReason) {
    // A file where a folder should be: no user, root included, can write below it.
    const std::string file = test::TempPath("plain_file");
    std::ofstream(file) << "not a folder";
    const struct {
        const char* name;
        void (*set)(RenderOptions*, const std::string&);
    } cases[] = {
        {"sheet", [](RenderOptions* o, const std::string& f) { o->sheetPath = f + "/s.png"; }},
        {"video", [](RenderOptions* o, const std::string& f) { o->videoPath = f + "/v.mp4"; }},
        {"frames", [](RenderOptions* o, const std::string& f) {
             o->outDir = f + "/frames";
             o->framesPng = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions options = SmallRender();
        c.set(&options, file);
        const Outcome run = Render(options);
        EXPECT_FALSE(run.ok);
        EXPECT_NE(run.error.find(file), std::string::npos) << run.error;
        // Asking the standard library for ENOTDIR's message keeps the expected text the same as
        // the one the platform produces.
        EXPECT_NE(run.error.find(std::error_code(ENOTDIR, std::generic_category()).message()), std::string::npos)
            << run.error;
        EXPECT_EQ(Count(run.progress, "frames"), 0u) << "frames were rendered: " << run.progress;
    }
    // A folder where the sheet's file should be.
    RenderOptions options = SmallRender();
    // An existing directory with a trailing slash, given as the sheet's file path, must be refused
    // with "cannot write".
    options.sheetPath = testing::TempDir();
    options.sheetPath += "/";
    const Outcome run = Render(options);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("cannot write"), std::string::npos) << run.error;
}

// A render that only checks host state must note once that it writes nothing, and report that the
// check passed for both frames. A render that writes frames without checking must mention neither.
TEST_F(RenderMessages, SaysWhatItDidAndDidNotDo) {
    RenderOptions options = SmallRender();
    options.checkHostState = true;
    const Outcome quiet = Render(options);
    ASSERT_TRUE(quiet.ok) << quiet.error;
    EXPECT_EQ(Count(quiet.progress, "this render writes nothing"), 1u) << quiet.progress;
    EXPECT_EQ(Count(quiet.out, "host state: checked after each of the 2 frames: passed"), 1u) << quiet.out;

    options.checkHostState = false;
    options.framesPng = true;
    options.outDir = test::TempPath("frames");
    const Outcome writing = Render(options);
    ASSERT_TRUE(writing.ok) << writing.error;
    EXPECT_EQ(Count(writing.progress, "writes nothing"), 0u) << writing.progress;
    EXPECT_EQ(Count(writing.out, "host state"), 0u) << writing.out;
}

// A directory given as input must be refused by name. An 80x60 still rendered at 160x90 must be
// reported as stretched exactly once, and at its own size not at all.
TEST_F(RenderMessages, InputFaultsAndChangesAreNamed) {
    RenderOptions folder = SmallRender();
    folder.input = testing::TempDir();
    const Outcome directory = Render(folder);
    EXPECT_FALSE(directory.ok);
    EXPECT_NE(directory.error.find("input " + folder.input + " is a directory"), std::string::npos)
        << directory.error;

    // A still image of another size is stretched, and the render says so once.
    const std::string still = test::TempPath("still.png");
    std::vector<uint8_t> pixels;
    RenderPerformer(0, 30.0, 80, 60, &pixels);
    std::string error;
    ASSERT_TRUE(WritePNG(still, 80, 60, pixels.data(), &error)) << error;
    RenderOptions stretched = SmallRender();
    stretched.input = still;
    const Outcome run = Render(stretched);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(Count(run.progress, "input " + still + " is stretched from 80x60 to 160x90 (--size)"), 1u)
        << run.progress;

    RenderOptions same = SmallRender();
    same.width = 80;
    same.height = 60;
    same.input = still;
    const Outcome unchanged = Render(same);
    ASSERT_TRUE(unchanged.ok) << unchanged.error;
    EXPECT_EQ(Count(unchanged.progress, "stretched"), 0u) << unchanged.progress;
}

// 100000 on each side is expected to exceed GL_MAX_TEXTURE_SIZE. This counts as a usage fault, and
// the message must name the limit and the WIDTHxHEIGHT form.
TEST_F(RenderMessages, ASizeBeyondTheGLsLimitNamesIt) {
    RenderOptions options = SmallRender();
    options.width = options.height = 100000;
    const Outcome run = Render(options);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.usageFault);
    EXPECT_NE(run.error.find("--size 100000x100000 is larger than this GL's GL_MAX_TEXTURE_SIZE"), std::string::npos)
        << run.error;
    EXPECT_NE(run.error.find("WIDTHxHEIGHT"), std::string::npos) << run.error;
}

}  // namespace
}  // namespace fxhost
