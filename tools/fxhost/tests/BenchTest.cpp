// "bench" without GL: its command line, reading the plugin's pass-time lines,
// the frame-count padding, the closing verdict, and catching standard error.
#include "Bench.h"
#include "Commands.h"
#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace fxhost {
namespace {

const char kLine[] =
    "passes ms: stab 0.368 fields 228.677 hist 0.586 pre 0.586 state 0.586 main 951.200 blit 0.668 debris 0.668";

TEST(BenchCommandLine, ParsesOptionsAndDefaults) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<FFUInt32, FFUInt32>> sizes;
        int frames;
        size_t sets;
    } cases[] = {
        {{"bench", "p.so"}, {{1280, 720}, {1920, 1080}, {3840, 2160}}, 30, 0},
        {{"bench", "p.so", "--sizes", "320x180"}, {{320, 180}}, 30, 0},
        {{"bench", "p.so", "--sizes=640x360,320x180", "--frames=90"}, {{640, 360}, {320, 180}}, 90, 0},
        {{"bench", "p.so", "--frames", "60", "--set", "Render_Scale=50%", "--set", "Material=Gas Fire"},
         {{1280, 720}, {1920, 1080}, {3840, 2160}},
         60,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : "defaults");
        CommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &line, &error)) << error;
        EXPECT_EQ(line.command, CommandLine::Command::Bench);
        EXPECT_EQ(line.bench.pluginPath, "p.so");
        EXPECT_EQ(line.bench.sizes, c.sizes);
        EXPECT_EQ(line.bench.frames, c.frames);
        EXPECT_EQ(line.bench.sets.size(), c.sets);
    }
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"bench", "p.so", "--set", "Render_Scale=50%"}, &line, &error)) << error;
    EXPECT_EQ(line.bench.sets[0], std::make_pair(std::string("Render_Scale"), std::string("50%")));
    EXPECT_FALSE(line.bench.moving);
    ASSERT_TRUE(ParseCommandLine({"bench", "p.so", "--moving", "--frames", "60"}, &line, &error)) << error;
    EXPECT_TRUE(line.bench.moving);
    EXPECT_EQ(line.bench.frames, 60);
}

TEST(BenchCommandLine, RejectsMalformedArguments) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"bench"}, "needs a plugin path"},
        {{"bench", "--frames", "30"}, "needs a plugin path"},
        {{"bench", "p.so", "--frames", "45"}, "multiple of 30"},
        {{"bench", "p.so", "--frames", "0"}, "multiple of 30"},
        {{"bench", "p.so", "--frames", "-30"}, "multiple of 30"},
        {{"bench", "p.so", "--frames", "30.0001"}, "multiple of 30"},
        {{"bench", "p.so", "--frames"}, "needs a value"},
        {{"bench", "p.so", "--sizes", ""}, "--sizes"},
        {{"bench", "p.so", "--sizes", "1280x720,"}, "--sizes"},
        {{"bench", "p.so", "--sizes", ",1280x720"}, "--sizes"},
        {{"bench", "p.so", "--sizes", "1280x720;640x360"}, "--sizes"},
        {{"bench", "p.so", "--sizes", "0x720"}, "--sizes"},
        {{"bench", "p.so", "--set", "Mosh"}, "--set"},
        {{"bench", "p.so", "--set", "=1"}, "--set"},
        {{"bench", "p.so", "--size", "320x180"}, "unknown option --size"},
        {{"bench", "p.so", "stray"}, "unexpected argument"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        CommandLine line;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, &line, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(PassTimes, ParsesTheLineThePluginPrints) {
    const struct {
        std::string line;
        bool ok;
        double stab, fields, main, blit;
    } cases[] = {
        {kLine, true, 0.368, 228.677, 951.2, 0.668},
        {std::string(kLine) + "\r", true, 0.368, 228.677, 951.2, 0.668},  // a Windows text-mode line end
        {"passes ms: stab 0 fields 0 hist 0 pre 0 state 0 main 0 blit 0 debris 0", true, 0, 0, 0, 0},
        {"passes ms:  stab 1.5 fields 2.5 hist 0 pre 0 state 0 main 3 blit 4 debris 0", true, 1.5, 2.5, 3, 4},
        {"passes ms: stab 1 fields 2 hist 0 pre 0 state 0 main 3 blit", false, 0, 0, 0, 0},
        {"passes ms: stab 1 fields 2 hist 0 pre 0 state 0 main 3 blit 4 debris 0 extra 1", false, 0, 0, 0, 0},
        {"passes ms: fields 2 stab 1 hist 0 pre 0 state 0 main 3 blit 4 debris 0", false, 0, 0, 0, 0},
        {"passes ms: stab 1x fields 2 hist 0 pre 0 state 0 main 3 blit 4 debris 0", false, 0, 0, 0, 0},
        {"passes ms: stab nan fields 2 hist 0 pre 0 state 0 main 3 blit 4 debris 0", false, 0, 0, 0, 0},
        {"passes ms: stab -1 fields 2 hist 0 pre 0 state 0 main 3 blit 4 debris 0", false, 0, 0, 0, 0},
        {"passes ms: stab 1,5 fields 2 hist 0 pre 0 state 0 main 3 blit 4 debris 0", false, 0, 0, 0, 0},
        {std::string("[plugin] ") + kLine, false, 0, 0, 0, 0},
        {"passes: stab 1 fields 2 hist 0 pre 0 state 0 main 3 blit 4 debris 0", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        PassTimes times;
        times.ms[0] = -7.0;
        ASSERT_EQ(ParsePassTimesLine(c.line, &times), c.ok);
        if (!c.ok) {
            EXPECT_EQ(times.ms[0], -7.0);  // untouched
            continue;
        }
        EXPECT_DOUBLE_EQ(times.ms[0], c.stab);
        EXPECT_DOUBLE_EQ(times.ms[1], c.fields);
        EXPECT_DOUBLE_EQ(times.Analysis(), c.stab + c.fields);
        EXPECT_DOUBLE_EQ(times.Main(), c.main);
        EXPECT_DOUBLE_EQ(times.Blit(), c.blit);
    }
}

TEST(PassTimes, SplitsCapturedTextAndAverages) {
    const std::string text = std::string("[plugin] shader cache warm\n") + kLine + "\r\n" +
                             "passes ms: stab 1.632 fields 1.323 hist 0 pre 0 state 0 main 48.8 blit 0.332 debris 0\n" +
                             "passes ms: stab 1 fields";  // cut short: not a pass-time line
    std::vector<PassTimes> times;
    std::string others;
    SplitPassTimes(text, &times, &others);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(others, "[plugin] shader cache warm\npasses ms: stab 1 fields");
    const PassTimes mean = AveragePassTimes(times);
    EXPECT_DOUBLE_EQ(mean.ms[0], 1.0);
    EXPECT_DOUBLE_EQ(mean.Analysis(), (0.368 + 228.677 + 1.632 + 1.323) / 2);
    EXPECT_DOUBLE_EQ(mean.Main(), 500.0);
    EXPECT_DOUBLE_EQ(mean.Blit(), 0.5);

    SplitPassTimes("", &times, &others);
    EXPECT_TRUE(times.empty());
    EXPECT_TRUE(others.empty());
    EXPECT_DOUBLE_EQ(AveragePassTimes(times).Analysis(), 0.0);
}

TEST(PassTimes, PadFramesAlignTheTimedFramesWithWholeLines) {
    const struct {
        int64_t framesSoFar;
        int warmUp, pad;
    } cases[] = {{0, 2, 28}, {30, 2, 28}, {62, 2, 26}, {28, 2, 0}, {0, 0, 0}, {0, 30, 0}, {59, 3, 28}, {1, 31, 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framesSoFar << " so far, " << c.warmUp << " warm-up");
        const int pad = PassTimesPadFrames(c.framesSoFar, c.warmUp);
        EXPECT_EQ(pad, c.pad);
        EXPECT_EQ((c.framesSoFar + pad + c.warmUp) % kPassTimesFrames, 0);
    }
}

BenchRow Row(FFUInt32 width, FFUInt32 height, int lines, double stab, double fields) {
    BenchRow row;
    row.width = width;
    row.height = height;
    row.effectMs = 100.0;
    row.copyMs = 10.0;
    row.passLines = lines;
    row.passes.ms[0] = stab;
    row.passes.ms[1] = fields;
    return row;
}

TEST(BenchTable, SaysWhetherTheAnalysisStayedFlat) {
    const struct {
        std::vector<BenchRow> rows;
        const char* expected;
    } cases[] = {
        {{Row(1280, 720, 1, 1, 9), Row(3840, 2160, 1, 1, 10)}, "max/min 1.10: flat"},
        {{Row(1280, 720, 1, 1, 9), Row(1920, 1080, 1, 1, 10), Row(3840, 2160, 1, 2, 30)},
         "min 10.000 ms (1280x720), max 32.000 ms (3840x2160), max/min 3.20: NOT flat"},
        {{Row(1280, 720, 1, 1, 9), Row(3840, 2160, 0, 0, 0)}, "not compared (pass times for 1 size(s))"},
        {{Row(1280, 720, 1, 0, 0), Row(3840, 2160, 1, 1, 1)}, "not compared (a zero minimum)"},
        {{}, "not compared (pass times for 0 size(s))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string line = AnalysisFlatnessLine(c.rows);
        EXPECT_NE(line.find(c.expected), std::string::npos) << line;
    }
}

TEST(BenchTable, ShowsNoMadeUpFiguresWithoutPassTimes) {
    const std::string table = FormatBenchTable({Row(1280, 720, 1, 1, 9), Row(640, 360, 0, 0, 0)}, 30);
    EXPECT_NE(table.find("640x360"), std::string::npos);
    EXPECT_NE(table.find("640x360: no \"passes ms:\" line captured"), std::string::npos) << table;
    EXPECT_NE(table.find("10.0x"), std::string::npos) << table;  // effect / copy
    EXPECT_NE(table.find("10.0%"), std::string::npos) << table;   // analysis / effect

    BenchRow debris = Row(1920, 1080, 1, 1, 9);
    debris.passes.ms[7] = 45.0;
    const std::string withDebris = FormatBenchTable({debris}, 30);
    EXPECT_NE(withDebris.find("45.000"), std::string::npos) << withDebris;
    EXPECT_NE(withDebris.find("4.5x"), std::string::npos) << withDebris;  // debris / copy

    const std::string twoLines = FormatBenchTable({Row(1280, 720, 2, 1, 9)}, 30);
    EXPECT_NE(twoLines.find("2 \"passes ms:\" lines captured, expected 1"), std::string::npos) << twoLines;
}

TEST(StderrCapture, CatchesDescriptorTwoAndRestoresIt) {
    std::string error, text;
    {
        StderrCapture capture;
        ASSERT_TRUE(capture.Begin(&error)) << error;
        EXPECT_TRUE(capture.Active());
        std::string second;
        EXPECT_FALSE(capture.Begin(&second));  // one at a time
        std::fprintf(stderr, "first line\n");
        std::fputs(kLine, stderr);
        std::fputc('\n', stderr);
        ASSERT_TRUE(capture.End(&text, &error)) << error;
        EXPECT_FALSE(capture.Active());
        EXPECT_FALSE(capture.End(&text, &error));
    }
    EXPECT_EQ(text, std::string("first line\n") + kLine + "\n");

    // A capture abandoned without End still gives standard error back, and
    // the next one starts empty.
    {
        StderrCapture abandoned;
        ASSERT_TRUE(abandoned.Begin(&error)) << error;
        std::fprintf(stderr, "dropped\n");
    }
    StderrCapture again;
    ASSERT_TRUE(again.Begin(&error)) << error;
    std::fprintf(stderr, "again\n");
    ASSERT_TRUE(again.End(&text, &error)) << error;
    EXPECT_EQ(text, "again\n");
}

TEST(StderrCapture, SetsTheProcessEnvironment) {
    std::string error;
    ASSERT_TRUE(SetProcessEnvironment("FXHOST_BENCH_TEST_VARIABLE", "on", &error)) << error;
    const char* value = std::getenv("FXHOST_BENCH_TEST_VARIABLE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "on");
}

}  // namespace
}  // namespace fxhost
