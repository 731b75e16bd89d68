// "bench" without GL: its command line, reading the plugin's pass-time and
// physics lines, the frame-count padding, the tables and the closing verdict,
// the JSON figures, and catching standard error.
#include "Bench.h"
#include "Commands.h"
#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace fxhost {
namespace {

// A passes line as the plugin prints it: eight named segment times in a fixed order, in
// milliseconds.
const char kLine[] =
    "passes ms: stab 0.368 fields 228.677 hist 0.586 pre 0.586 state 0.586 main 951.200 blit 0.668 debris 0.668";

// Defaults: three sizes up to 3840x2160, 30 frames, every configuration and no JSON file. Options
// can be given as "--name value" or "--name=value".
TEST(BenchCommandLine, ParsesOptionsAndDefaults) {
    const std::vector<std::string> allConfigs = {"default", "features", "debris"};
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<FFUInt32, FFUInt32>> sizes;
        int frames;
        size_t sets;
        std::vector<std::string> configs;
        std::string json;
    } cases[] = {
        {{"bench", "p.so"}, {{1280, 720}, {1920, 1080}, {3840, 2160}}, 30, 0, allConfigs, ""},
        {{"bench", "p.so", "--sizes", "320x180"}, {{320, 180}}, 30, 0, allConfigs, ""},
        {{"bench", "p.so", "--sizes=640x360,320x180", "--frames=90"}, {{640, 360}, {320, 180}}, 90, 0, allConfigs, ""},
        {{"bench", "p.so", "--frames", "60", "--set", "Render_Scale=50%", "--set", "Material=Gas Fire"},
         {{1280, 720}, {1920, 1080}, {3840, 2160}},
         60,
         2,
         allConfigs,
         ""},
        {{"bench", "p.so", "--configs", "debris,default", "--json", "out/b.json"},
         {{1280, 720}, {1920, 1080}, {3840, 2160}},
         30,
         0,
         {"debris", "default"},
         "out/b.json"},
        {{"bench", "p.so", "--configs=features", "--json=b c.json", "--sizes", "160x90"},
         {{160, 90}},
         30,
         0,
         {"features"},
         "b c.json"},
    };
    for (const auto& c : cases) {
        // The trace names each case by its third argument, which is its first option.
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : "defaults");
        CommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &line, &error)) << error;
        EXPECT_EQ(line.command, CommandLine::Command::Bench);
        EXPECT_EQ(line.bench.pluginPath, "p.so");
        EXPECT_EQ(line.bench.sizes, c.sizes);
        EXPECT_EQ(line.bench.frames, c.frames);
        EXPECT_EQ(line.bench.sets.size(), c.sets);
        EXPECT_EQ(line.bench.configs, c.configs);
        EXPECT_EQ(line.bench.jsonPath, c.json);
    }
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"bench", "p.so", "--set", "Render_Scale=50%"}, &line, &error)) << error;
    // The value after the '=' is kept as text, with the percent sign included.
    EXPECT_EQ(line.bench.sets[0], std::make_pair(std::string("Render_Scale"), std::string("50%")));
    // moving is false unless --moving is given.
    EXPECT_FALSE(line.bench.moving);
    ASSERT_TRUE(ParseCommandLine({"bench", "p.so", "--moving", "--frames", "60"}, &line, &error)) << error;
    EXPECT_TRUE(line.bench.moving);
    EXPECT_EQ(line.bench.frames, 60);
    // Every configuration the command line accepts is one the bench can run.
    for (const std::string& name : allConfigs) EXPECT_NE(FindBenchConfig(name), nullptr) << name;
}

// Each argument list must fail with an error containing its fragment. --frames must be a positive
// whole multiple of 30, --sizes allows no empty items, ';' separators or zero sides, and
// configuration names must match exactly, once each.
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
        {{"bench", "p.so", "--configs", "fast"}, "bad value for --configs: \"fast\""},
        {{"bench", "p.so", "--configs", "default,Debris"}, "bad value for --configs: \"default,Debris\""},
        {{"bench", "p.so", "--configs", "debris,debris"}, "--configs"},
        {{"bench", "p.so", "--configs", "default,"}, "--configs"},
        {{"bench", "p.so", "--configs="}, "--configs"},
        {{"bench", "p.so", "--configs"}, "--configs needs a value"},
        {{"bench", "p.so", "--json"}, "--json needs a value"},
        {{"bench", "p.so", "--json="}, "bad value for --json: \"\""},
        {{"bench", "p.so", "--size", "320x180"}, "--size is for bench --sweep"},
        {{"bench", "p.so", "stray"}, "unexpected argument"},
    };
    for (const auto& c : cases) {
        std::string joined;
        // The joined arguments name the case in failure output.
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        CommandLine line;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, &line, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A passes line must carry the segments in order, each a finite non-negative number with a decimal
// point, and no prefix. A trailing CR and an extra space after the colon are accepted.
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
        // The sentinel -7 shows that a rejected line leaves the result untouched.
        times.ms[0] = -7.0;
        ASSERT_EQ(ParsePassTimesLine(c.line, &times), c.ok);
        if (!c.ok) {
            EXPECT_EQ(times.ms[0], -7.0);  // untouched
            continue;
        }
        EXPECT_DOUBLE_EQ(times.ms[0], c.stab);
        EXPECT_DOUBLE_EQ(times.ms[1], c.fields);
        // Analysis is stab plus fields; for kLine, 0.368 + 228.677 = 229.045.
        EXPECT_DOUBLE_EQ(times.Analysis(), c.stab + c.fields);
        EXPECT_DOUBLE_EQ(times.Main(), c.main);
        EXPECT_DOUBLE_EQ(times.Blit(), c.blit);
    }
}

// A physics line holds exactly one finite, non-negative number after "physics ms: ", with an
// optional trailing CR.
TEST(PassTimes, ParsesThePhysicsLine) {
    const struct {
        std::string line;
        bool ok;
        double ms;
    } cases[] = {
        {"physics ms: 12.345", true, 12.345},
        {"physics ms: 12.345\r", true, 12.345},  // a Windows text-mode line end
        {"physics ms: 0.000", true, 0.0},
        {"physics ms: ", false, 0},
        {"physics ms: 1.5 2.5", false, 0},
        {"physics ms: 1.5 fields", false, 0},
        {"physics ms: -1.000", false, 0},
        {"physics ms: inf", false, 0},
        {"physics ms: 1.5ms", false, 0},
        {"physics: 1.5", false, 0},
        {"[plugin] physics ms: 1.5", false, 0},
        {kLine, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        double ms = -7.0;
        ASSERT_EQ(ParsePhysicsLine(c.line, &ms), c.ok);
        // A rejected line leaves the sentinel -7 in place.
        EXPECT_DOUBLE_EQ(ms, c.ok ? c.ms : -7.0);
    }
}

// A physics line is attached only to the passes line directly before it. A physics line with no
// passes line before it, after another line, second in a row, or malformed goes to `others` with
// its newline.
TEST(PassTimes, PairsAPhysicsLineWithThePassesLineRightBeforeIt) {
    const std::string passes = std::string(kLine) + "\n";
    // -1 cannot be a parsed physics time, because negative values are rejected.
    constexpr double kNone = -1.0;
    const struct {
        const char* name;
        std::string text;
        std::vector<double> physics;  // per passes line; kNone: without
        std::string others;
    } cases[] = {
        {"paired", passes + "physics ms: 2.500\n", {2.5}, ""},
        {"CR LF line ends", std::string(kLine) + "\r\nphysics ms: 2.500\r\n", {2.5}, ""},
        {"only the second passes line", passes + passes + "physics ms: 1.000\n", {kNone, 1.0}, ""},
        {"each its own", passes + "physics ms: 1.000\n" + passes + "physics ms: 3.000", {1.0, 3.0}, ""},
        {"no passes line before it", "physics ms: 1.000\n" + passes, {kNone}, "physics ms: 1.000\n"},
        {"another line between", passes + "[plugin] note\nphysics ms: 1.000\n", {kNone},
         "[plugin] note\nphysics ms: 1.000\n"},
        {"a second physics line", passes + "physics ms: 1.000\nphysics ms: 2.000\n", {1.0}, "physics ms: 2.000\n"},
        {"malformed", passes + "physics ms: 1,5\n", {kNone}, "physics ms: 1,5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PassTimes> times;
        std::string others;
        SplitPassTimes(c.text, &times, &others);
        EXPECT_EQ(others, c.others);
        ASSERT_EQ(times.size(), c.physics.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(times[i].hasPhysics, c.physics[i] != kNone) << "passes line " << i;
            if (times[i].hasPhysics) {
                EXPECT_DOUBLE_EQ(times[i].physicsMs, c.physics[i]) << "passes line " << i;
            }
            // Every passes line in these cases is kLine, so each reports its fields time.
            EXPECT_DOUBLE_EQ(times[i].Fields(), 228.677);
        }
    }
}

// The mean physics time counts only when every entry has one; an empty list has none.
TEST(PassTimes, AveragesPhysicsOnlyWhenEveryLineHadIt) {
    PassTimes with, other, without;
    with.hasPhysics = other.hasPhysics = true;
    with.physicsMs = 2.0;
    other.physicsMs = 4.0;
    const PassTimes both = AveragePassTimes({with, other});
    EXPECT_TRUE(both.hasPhysics);
    // (2.0 + 4.0) / 2 = 3.0.
    EXPECT_DOUBLE_EQ(both.physicsMs, 3.0);
    EXPECT_FALSE(AveragePassTimes({with, without}).hasPhysics);
    EXPECT_FALSE(AveragePassTimes({}).hasPhysics);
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
    // The mean stab time is (0.368 + 1.632) / 2 = 1.0.
    EXPECT_DOUBLE_EQ(mean.ms[0], 1.0);
    EXPECT_DOUBLE_EQ(mean.Analysis(), (0.368 + 228.677 + 1.632 + 1.323) / 2);
    // The mean main time is (951.2 + 48.8) / 2 = 500, and the mean blit time is (0.668 + 0.332) /
    // 2 = 0.5.
    EXPECT_DOUBLE_EQ(mean.Main(), 500.0);
    EXPECT_DOUBLE_EQ(mean.Blit(), 0.5);

    SplitPassTimes("", &times, &others);
    EXPECT_TRUE(times.empty());
    EXPECT_TRUE(others.empty());
    // The average of no entries is all zeros.
    EXPECT_DOUBLE_EQ(AveragePassTimes(times).Analysis(), 0.0);
}

// The padding makes frames so far + pad + warm-up a multiple of kPassTimesFrames. For example, 62
// + 26 + 2 = 90, 28 + 0 + 2 = 30, and 1 + 28 + 31 = 60.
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

// Frame 100 ms and copy 10 ms, so every ratio against the copy pass is the figure divided by 10.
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

// The analysis time is stab plus fields at each size with pass times. For example, 10, 11 and 32
// give 32 / 10 = 3.20, beyond the 25% allowed. One size with pass times, or a zero minimum, is not
// compared.
TEST(BenchTable, SaysWhetherTheAnalysisStayedFlat) {
    const struct {
        std::vector<BenchRow> rows;
        const char* expected;
    } cases[] = {
        {{Row(1280, 720, 1, 1, 9), Row(3840, 2160, 1, 1, 10)}, "max/min 1.10: flat"},
        {{Row(1280, 720, 1, 1, 9), Row(1920, 1080, 1, 1, 10), Row(3840, 2160, 1, 2, 30)},
         "min 10.000 ms (1280x720), max 32.000 ms (3840x2160), max/min 3.20: grows with the size (more than 25% "
         "apart; a measurement, not a failure"},
        // The larger figure at the smaller size: said as measured, not as growth.
        {{Row(1280, 720, 1, 2, 30), Row(3840, 2160, 1, 1, 9)},
         "min 10.000 ms (3840x2160), max 32.000 ms (1280x720), max/min 3.20: larger at the smaller size (more than "
         "25% apart; a measurement, not a failure: the machine was likely busier then)"},
        {{Row(1280, 720, 1, 1, 9), Row(3840, 2160, 0, 0, 0)}, "not compared (pass times for 1 size(s))"},
        {{Row(1280, 720, 1, 0, 0), Row(3840, 2160, 1, 1, 1)}, "not compared (a zero minimum)"},
        {{}, "not compared (pass times for 0 size(s))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Only the key phrase is checked, anywhere in the line.
        const std::string line = AnalysisFlatnessLine(c.rows);
        EXPECT_NE(line.find(c.expected), std::string::npos) << line;
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cells of the row of `table` that starts with `size`.
std::vector<std::string> CellsOf(const std::string& table, const std::string& size) {
    for (const std::string& line : Lines(table)) {
        // rfind with position 0 tests for a prefix; the trailing space keeps "1280x720" from
        // matching a longer size.
        if (line.rfind(size + " ", 0) != 0) continue;
        std::istringstream in(line);
        std::vector<std::string> cells;
        // Cells are split on whitespace, so each figure and ratio is one cell.
        for (std::string cell; in >> cell;) cells.push_back(cell);
        return cells;
    }
    return {};
}

// Expected cells, in order: frame 100 at 10.0x the copy; stab 0.5 at 0.05x; fields 9 at 0.90x;
// physics 3 as 33.3% of fields; main 50 at 5.00x; blit 2 at 0.20x; debris 1234.5 at 123x, with no
// decimals at that size; then copy 10.
TEST(BenchTable, ShowsEachSegmentAgainstTheCopyPass) {
    BenchRow row = Row(1920, 1080, 1, 0.5, 9);
    row.passes.ms[5] = 50.0;    // main
    row.passes.ms[6] = 2.0;     // blit
    row.passes.ms[7] = 1234.5;  // debris
    row.passes.hasPhysics = true;
    row.passes.physicsMs = 3.0;
    const std::string table = FormatBenchTable({row}, 30);
    const std::vector<std::string> expected = {"1920x1080", "100.00", "10.0x", "0.500",    "0.05x", "9.000",
                                               "0.90x",     "33.3%",  "50.000", "5.00x",   "2.000", "0.20x",
                                               "1234.500",  "123x",   "10.00"};
    EXPECT_EQ(CellsOf(table, "1920x1080"), expected) << table;
}

TEST(BenchTable, ShowsNoDebrisFiguresWithoutDebris) {
    BenchRow off = Row(1920, 1080, 1, 0.5, 9);
    off.passes.ms[7] = 0.25;  // the segment's timer runs with nothing to draw
    off.debrisOff = true;
    BenchRow on = off;
    on.width = 3840;
    on.height = 2160;
    on.debrisOff = false;
    const std::string table = FormatBenchTable({off, on}, 30);
    const std::vector<std::string> without = CellsOf(table, "1920x1080"), with = CellsOf(table, "3840x2160");
    ASSERT_EQ(without.size(), 15u) << table;
    ASSERT_EQ(with.size(), 15u) << table;
    // The en dash is three bytes in UTF-8 but a single column wide.
    EXPECT_EQ(without[12], "\u2013");
    EXPECT_EQ(without[13], "\u2013");
    EXPECT_EQ(with[12], "0.250");
    // The dash is one character wide: rows still end in one column.
    const std::vector<std::string> lines = Lines(table);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2].size() - 4, lines[3].size()) << table;  // the dash's two more bytes, twice
}

// A size with no passes line gets a note naming it; its frame and copy figures still appear.
TEST(BenchTable, ShowsNoMadeUpFiguresWithoutPassTimes) {
    const std::string table = FormatBenchTable({Row(1280, 720, 1, 1, 9), Row(640, 360, 0, 0, 0)}, 30);
    EXPECT_NE(table.find("640x360: no \"passes ms:\" line captured"), std::string::npos) << table;
    // Frame and copy times stand; every pass figure, ratio and share is "-".
    const std::vector<std::string> missing = CellsOf(table, "640x360");
    ASSERT_EQ(missing.size(), 15u) << table;
    EXPECT_EQ(missing[1], "100.00");
    EXPECT_EQ(missing[2], "10.0x");
    for (size_t k = 3; k < 14; ++k) EXPECT_EQ(missing[k], "-") << "column " << k;
    EXPECT_EQ(missing[14], "10.00");
    // Without a physics line only the share is missing.
    const std::vector<std::string> measured = CellsOf(table, "1280x720");
    ASSERT_EQ(measured.size(), 15u) << table;
    EXPECT_EQ(measured[6], "0.90x");
    // The 1280x720 row has a fields ratio but no physics line, so only the share column (cell 7)
    // is a dash.
    EXPECT_EQ(measured[7], "-");

    const std::string twoLines = FormatBenchTable({Row(1280, 720, 2, 1, 9)}, 30);
    // More passes lines than expected are reported with both counts.
    EXPECT_NE(twoLines.find("2 \"passes ms:\" lines captured, expected 1"), std::string::npos) << twoLines;
}

TEST(BenchTable, ColumnsStayAlignedWhateverTheFigures) {
    BenchRow huge = Row(3840, 2160, 1, 0.001, 1234.567);
    huge.effectMs = 98765.43;
    huge.copyMs = 0.01;
    huge.passes.ms[5] = 54321.0;
    const std::vector<std::string> lines = Lines(FormatBenchTable({Row(160, 90, 1, 1, 9), huge}, 30));
    ASSERT_GE(lines.size(), 4u);
    // Segment names, column headings, one row per size: the last column
    // right-aligned, so heading and rows end in the same place.
    EXPECT_EQ(lines[1].rfind("size", 0), 0u) << lines[1];
    // Both data rows end in the same column as the heading row, even with five-digit and
    // sub-millisecond figures.
    for (size_t i : {2, 3}) EXPECT_EQ(lines[i].size(), lines[1].size()) << lines[i];
    EXPECT_LE(lines[0].size(), lines[1].size());
    // Each segment name starts over its own "ms" column.
    for (const char* segment : {"frame", "stab", "fields", "main", "blit", "debris", "copy"}) {
        const size_t at = lines[0].find(segment);
        ASSERT_NE(at, std::string::npos) << segment;
        const size_t ms = lines[1].find("ms", at);
        // Each segment's "ms" heading comes before its "/copy" heading.
        EXPECT_LT(ms, lines[1].find("/copy", at)) << segment;
    }

    // Figures as a 4K run on llvmpipe gives them fit a terminal of 120 columns.
    BenchRow large = Row(3840, 2160, 1, 2.5, 350.0);
    large.effectMs = 2500.0;
    large.copyMs = 6.5;
    large.passes.ms[5] = 1250.0;
    large.passes.ms[6] = 25.0;
    large.passes.ms[7] = 800.0;
    large.passes.hasPhysics = true;
    large.passes.physicsMs = 120.0;
    const std::vector<std::string> table = Lines(FormatBenchTable({Row(1280, 720, 1, 1, 9), large}, 30));
    // The segment names, headings and both rows each fit in 120 bytes.
    for (size_t i = 0; i < 4; ++i) EXPECT_LE(table[i].size(), 120u) << table[i];
}

TEST(BenchJson, WritesEveryFigureAndNullForWhatIsMissing) {
    BenchOptions options;
    options.pluginPath = "C:\\fx\\\"Zed\"\n.dll";
    options.frames = 60;
    options.moving = true;
    BenchRow features = Row(320, 180, 2, 0.25, 8);
    features.config = "features";
    features.passes.ms[5] = 40.5;
    features.passes.ms[6] = 1.0;
    features.passes.ms[7] = 3.0;
    features.passes.hasPhysics = true;
    features.passes.physicsMs = 2.0;
    BenchRow missing = Row(640, 360, 0, 0, 0);
    missing.config = "default";
    missing.copyMs = std::numeric_limits<double>::infinity();
    missing.effectMs = std::nan("");
    EXPECT_EQ(BenchJson(options, {features, missing}),
              "{\n"
              "  \"plugin\": \"C:\\\\fx\\\\\\\"Zed\\\"\\u000a.dll\",\n"
              "  \"frames\": 60,\n"
              "  \"moving\": true,\n"
              "  \"rows\": [\n"
              "    {\"config\": \"features\", \"width\": 320, \"height\": 180, \"frame_ms\": 100, \"copy_ms\": 10, "
              "\"stab_ms\": 0.25, \"fields_ms\": 8, \"physics_ms\": 2, \"main_ms\": 40.5, \"blit_ms\": 1, "
              "\"debris_ms\": 3, \"pass_lines\": 2},\n"
              "    {\"config\": \"default\", \"width\": 640, \"height\": 360, \"frame_ms\": null, \"copy_ms\": null, "
              "\"stab_ms\": null, \"fields_ms\": null, \"physics_ms\": null, \"main_ms\": null, \"blit_ms\": null, "
              "\"debris_ms\": null, \"pass_lines\": 0}\n"
              "  ]\n"
              "}\n");
    options.moving = false;
    // The tail from "moving" on shows false and an empty rows array when there are no rows.
    EXPECT_EQ(BenchJson(options, {}).substr(BenchJson(options, {}).find("\"moving\"")),
              "\"moving\": false,\n  \"rows\": []\n}\n");
}

TEST(StderrCapture, CatchesDescriptorTwoAndRestoresIt) {
    std::string error, text;
    {
        StderrCapture capture;
        ASSERT_TRUE(capture.Begin(&error)) << error;
        EXPECT_TRUE(capture.Active());
        std::string second;
        // A second Begin is refused while the first capture is active.
        EXPECT_FALSE(capture.Begin(&second));  // one at a time
        std::fprintf(stderr, "first line\n");
        std::fputs(kLine, stderr);
        std::fputc('\n', stderr);
        ASSERT_TRUE(capture.End(&text, &error)) << error;
        EXPECT_FALSE(capture.Active());
        // A second End fails, because nothing is captured any more.
        EXPECT_FALSE(capture.End(&text, &error));
    }
    // The text holds exactly the bytes written, line ends included.
    EXPECT_EQ(text, std::string("first line\n") + kLine + "\n");

    // A capture abandoned without End still gives standard error back, and
    // the next one starts empty.
    {
        // The destructor alone restores standard error; "dropped" must not show up in the next
        // capture.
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
    // The variable is set in this process, so getenv sees it straight away.
    ASSERT_TRUE(SetProcessEnvironment("FXHOST_BENCH_TEST_VARIABLE", "on", &error)) << error;
    const char* value = std::getenv("FXHOST_BENCH_TEST_VARIABLE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "on");
}

}  // namespace
}  // namespace fxhost
