// "bench --sweep" and "render --timings": their command lines, the frame-time
// figures and the timings file. No GL.
#include "Commands.h"
#include "Sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fxhost {
namespace {

// Both the bench and render command lines go into one CommandLine, and each failing parse must
// name the option at fault in `error`.
TEST(Sweep, CommandLines) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"bench", "p.so", "--sweep", "--size", "96x54", "--set", "Mix=0.5"}, &line, &error))
        << error;
    EXPECT_TRUE(line.bench.sweep);
    EXPECT_EQ(line.bench.sweepWidth, 96u);
    EXPECT_EQ(line.bench.sweepHeight, 54u);
    // The same `line` is parsed again without --size, so 320x180 must come from the parser's
    // defaults and not be left over from the 96x54 of the previous parse.
    ASSERT_TRUE(ParseCommandLine({"bench", "p.so", "--sweep"}, &line, &error)) << error;
    EXPECT_EQ(line.bench.sweepWidth, 320u);
    EXPECT_EQ(line.bench.sweepHeight, 180u);
    ASSERT_TRUE(ParseCommandLine({"render", "p.so", "--timings", "t.csv"}, &line, &error)) << error;
    EXPECT_EQ(line.options.timingsPath, "t.csv");
    // "96" has no height part, so --size is rejected.
    EXPECT_FALSE(ParseCommandLine({"bench", "p.so", "--sweep", "--size", "96"}, &line, &error));
    EXPECT_NE(error.find("--size"), std::string::npos) << error;
    // --timings as the last argument has no path after it, so the parse fails.
    EXPECT_FALSE(ParseCommandLine({"render", "p.so", "--timings"}, &line, &error));
    EXPECT_NE(error.find("--timings"), std::string::npos) << error;
}

TEST(Sweep, FrameTimeFigures) {
    const struct {
        std::vector<double> ms;
        double median, p95, worst;
    } cases[] = {
        {{}, 0.0, 0.0, 0.0},
        {{5.0}, 5.0, 5.0, 5.0},
        {{4.0, 1.0, 3.0, 2.0}, 2.5, 4.0, 4.0},
        // Twenty frames: the 95th percentile is the 19th, nearest rank.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 100}, 10.5, 19.0, 100.0},
    };
    for (const auto& c : cases) {
        // Even counts average the two middle values: {4,1,3,2} sorts to 1,2,3,4, so the median is
        // (2+3)/2 = 2.5. The nearest rank for p95 is ceil(0.95*4) = 4, which gives 4.0. For twenty
        // frames it is rank 19, which gives 19. Empty input gives all zeros. The figures are
        // compared exactly.
        const FrameTimeFigures f = SummariseFrameTimes(c.ms);
        EXPECT_EQ(f.median, c.median);
        EXPECT_EQ(f.p95, c.p95);
        EXPECT_EQ(f.worst, c.worst);
    }
}

TEST(Sweep, TimingsFileHasOneRowPerFrameWithItsChanges) {
    const std::string path = testing::TempDir() + "fxhost_timings.csv";
    std::string error;
    {
        FrameTimings timings;
        ASSERT_TRUE(timings.Open(path, &error)) << error;
        // Changes made before a Stop go into that frame's row, joined by a space.
        timings.Change("Material=Digital");
        timings.Change("Label=a \"quoted\" name");
        timings.Stop(0);
        timings.Stop(1);
        ASSERT_TRUE(timings.Close(&error)) << error;
    }
    std::ifstream file(path);
    std::string header, first, second;
    std::getline(file, header);
    std::getline(file, first);
    std::getline(file, second);
    EXPECT_EQ(header, "frame,ms,changes");
    EXPECT_EQ(first.substr(0, 2), "0,");
    // The changes field is CSV-quoted: it is wrapped in double quotes and each quote inside it is
    // doubled.
    EXPECT_NE(first.find(",\"Material=Digital Label=a \"\"quoted\"\" name\""), std::string::npos) << first;
    EXPECT_EQ(second.substr(0, 2), "1,");
    // No Change came between Stop(0) and Stop(1), so frame 1's changes field is an empty quoted
    // string.
    EXPECT_NE(second.find(",\"\""), std::string::npos) << "no changes before frame 1: " << second;
    std::remove(path.c_str());
    // Folders are made as for every output; a file in the way fails with the
    // system's reason.
    const std::string plain = testing::TempDir() + "fxhost_timings_plain";
    // A plain file stands where a folder would have to be made for plain/t.csv.
    std::ofstream(plain) << "not a folder";
    FrameTimings unwritable;
    EXPECT_FALSE(unwritable.Open(plain + "/t.csv", &error));
    // The error carries the system's message after a colon. The text is checked as written here.
    EXPECT_NE(error.find(": Not a directory"), std::string::npos) << error;
    std::remove(plain.c_str());
}

}  // namespace
}  // namespace fxhost
