// The command line and the host clock: no GL.
#include "Commands.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fxhost {
namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(' ', start);
        words.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return words;
}

TEST(CommandLine, ParsesRenderOptions) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(Split("render p.so --size 320x240 --frames=12 --fps 25 --set Mosh=0.8 "
                                       "--set Material=9 --bpm 90 --start-time -2.5 --frames-png --out o "
                                       "--video v.mp4 --sheet s.png --check-host-state"),
                                 &line, &error))
        << error;
    const RenderOptions& o = line.options;
    EXPECT_EQ(line.command, CommandLine::Command::Render);
    EXPECT_EQ(o.pluginPath, "p.so");
    EXPECT_EQ(o.width, 320u);
    EXPECT_EQ(o.height, 240u);
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.fps, 25.0);
    EXPECT_EQ(o.bpm, 90.0);
    EXPECT_EQ(o.startTime, -2.5);
    EXPECT_TRUE(o.framesPng);
    EXPECT_TRUE(o.checkHostState);
    EXPECT_FALSE(o.debugContext);
    EXPECT_EQ(o.outDir, "o");
    EXPECT_EQ(o.videoPath, "v.mp4");
    EXPECT_EQ(o.sheetPath, "s.png");
    ASSERT_EQ(o.sets.size(), 2u);
    EXPECT_EQ(o.sets[0], std::make_pair(std::string("Mosh"), std::string("0.8")));
    EXPECT_EQ(o.sets[1], std::make_pair(std::string("Material"), std::string("9")));
}

TEST(CommandLine, KeepsEqualsSignsAndSpacesInSetValues) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--set", "Material=Gas Fire", "--set", "Eq=a=b"}, &line, &error))
        << error;
    ASSERT_EQ(line.options.sets.size(), 2u);
    EXPECT_EQ(line.options.sets[0].second, "Gas Fire");
    EXPECT_EQ(line.options.sets[1].first, "Eq");
    EXPECT_EQ(line.options.sets[1].second, "a=b");
}

TEST(CommandLine, ParsesTimedSets) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--set-at", "60:Motion_Mode=Motion", "--set-at=0:Eq=a=b"}, &line,
                                 &error))
        << error;
    const auto& sets = line.options.timedSets;
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].frame, 60);
    EXPECT_EQ(sets[0].name, "Motion_Mode");
    EXPECT_EQ(sets[0].value, "Motion");
    EXPECT_EQ(sets[1].frame, 0);
    EXPECT_EQ(sets[1].value, "a=b");
}

TEST(CommandLine, ParsesAutomation) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--ramp", "Mix=0:1", "--at", "30", "Material=Gas Fire", "--ramp",
                                  "Render_Scale=3:-0.5", "--at", "0", "Eq=a=b"},
                                 &line, &error))
        << error;
    const RenderOptions& o = line.options;
    ASSERT_EQ(o.ramps.size(), 2u);
    EXPECT_EQ(o.ramps[0].name, "Mix");
    EXPECT_EQ(o.ramps[0].from, 0.0);
    EXPECT_EQ(o.ramps[0].to, 1.0);
    EXPECT_EQ(o.ramps[1].name, "Render_Scale");
    EXPECT_EQ(o.ramps[1].from, 3.0);
    EXPECT_EQ(o.ramps[1].to, -0.5);
    ASSERT_EQ(o.timedSets.size(), 2u);
    EXPECT_EQ(o.timedSets[0].frame, 30);
    EXPECT_EQ(o.timedSets[0].name, "Material");
    EXPECT_EQ(o.timedSets[0].value, "Gas Fire");
    EXPECT_EQ(o.timedSets[1].frame, 0);
    EXPECT_EQ(o.timedSets[1].value, "a=b");
}

TEST(CommandLine, HelpAfterACommandAsksForThatCommandsUsage) {
    const struct {
        const char* args;
        CommandLine::Command command;
        const char* shows;
        const char* hides;
    } cases[] = {
        {"render --help", CommandLine::Command::Render, "--ramp", "fxhost bench"},
        {"render p.so --size abc -h", CommandLine::Command::Render, "fxhost render", "fxhost info"},
        {"bench p.so --help", CommandLine::Command::Bench, "--moving", "fxhost render"},
        {"bench p.so --configs fast --help", CommandLine::Command::Bench, "--configs default,features,debris",
         "fxhost info"},
        {"bench p.so --json -h", CommandLine::Command::Bench, "--json FILE", "fxhost compare"},
        {"compare a --help", CommandLine::Command::Compare, "--tolerance", "fxhost bench"},
        {"info --help", CommandLine::Command::Info, "fxhost info PLUGIN", "fxhost compare"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(Split(c.args), &line, &error)) << error;
        EXPECT_EQ(line.helpFor, c.command);
        const std::string usage = UsageText(line.helpFor);
        EXPECT_NE(usage.find(c.shows), std::string::npos) << usage;
        EXPECT_EQ(usage.find(c.hides), std::string::npos) << usage;
    }
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--help"}, &line, &error));
    EXPECT_EQ(line.command, CommandLine::Command::Help);
    EXPECT_EQ(line.helpFor, CommandLine::Command::Help);
    const std::string all = UsageText();
    for (const char* command : {"info", "render", "compare", "bench"})
        EXPECT_NE(all.find(std::string("fxhost ") + command), std::string::npos) << command;
}

TEST(CommandLine, ParsesCompare) {
    const struct {
        const char* args;
        int tolerance;
        double maxOver;
    } cases[] = {{"compare a b", 0, 0.0},
                 {"compare a b --tolerance 1", 1, 0.0},
                 {"compare a b --tolerance=255", 255, 0.0},
                 {"compare a b --tolerance 3 --max-over 0.1", 3, 0.1},
                 {"compare a b --max-over=100", 0, 100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(Split(c.args), &line, &error)) << error;
        EXPECT_EQ(line.command, CommandLine::Command::Compare);
        EXPECT_EQ(line.compare.folderA, "a");
        EXPECT_EQ(line.compare.folderB, "b");
        EXPECT_EQ(line.compare.tolerance, c.tolerance);
        EXPECT_EQ(line.compare.maxOverPercent, c.maxOver);
    }
}

TEST(CommandLine, RejectsMalformedArguments) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"draw p.so", "unknown command"},
        {"render", "needs a plugin path"},
        {"render --frames 3", "needs a plugin path"},
        {"info p.so --frames 3", "unexpected argument"},
        {"render p.so --size 320", "--size"},
        {"render p.so --size 0x240", "--size"},
        {"render p.so --size 320x240x3", "--size"},
        {"render p.so --frames 0", "--frames"},
        {"render p.so --frames 2.5", "--frames"},
        {"render p.so --fps -30", "--fps"},
        {"render p.so --fps", "needs a value"},
        {"render p.so --set Mosh", "--set"},
        {"render p.so --set =3", "--set"},
        {"render p.so --set-at Mosh=1", "--set-at"},
        {"render p.so --set-at 5:=1", "--set-at"},
        {"render p.so --set-at -1:Mosh=1", "--set-at"},
        {"render p.so --set-at 1.5:Mosh=1", "--set-at"},
        {"render p.so --set-at 5:Mosh", "--set-at"},
        {"render p.so --at 5", "--at needs a frame and Name=Value"},
        {"render p.so --at x Mix=1", "--set-at"},
        {"render p.so --at 5 Mix", "--set-at"},
        {"render p.so --ramp Mix", "--ramp"},
        {"render p.so --ramp Mix=0", "--ramp"},
        {"render p.so --ramp =0:1", "--ramp"},
        {"render p.so --ramp Mix=a:1", "--ramp"},
        {"render p.so --ramp Mix=0:", "--ramp"},
        {"render p.so --bogus 1", "unknown option"},
        {"render p.so --bogus=1", "unknown option --bogus"},
        {"render p.so --out= --frames-png", "bad value for --out: \"\""},  // the flag is no folder name
        {"render p.so -x", "unexpected argument \"-x\""},
        {"render p.so stray", "unexpected argument"},
        {"compare a", "two frame folders"},
        {"compare a --tolerance 1", "two frame folders"},
        {"compare a b c", "unexpected argument"},
        {"compare a b --tolerance", "needs a value"},
        {"compare a b --tolerance -1", "--tolerance"},
        {"compare a b --tolerance 1.5", "--tolerance"},
        {"compare a b --tolerance 256", "--tolerance"},
        {"compare a b --max-over -0.5", "--max-over"},
        {"compare a b --max-over 101", "--max-over"},
        {"compare a b --max-over nan", "--max-over"},
        {"compare a b --frames 3", "unknown option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        CommandLine line;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(Split(c.args), &line, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(HostClock, BarPhaseWrapsIntoZeroToOne) {
    const struct {
        double time, bpm, phase;
    } cases[] = {{0.0, 120.0, 0.0}, {1.0, 120.0, 0.5}, {2.0, 120.0, 0.0}, {3.0, 90.0, 0.125}, {-0.5, 120.0, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " bpm " << c.bpm);
        EXPECT_NEAR(BarPhase(c.time, c.bpm), c.phase, 1e-12);
    }
    RenderOptions options;
    options.startTime = 10.0;
    options.fps = 25.0;
    EXPECT_DOUBLE_EQ(FrameTime(options, 50), 12.0);
}

}  // namespace
}  // namespace fxhost
