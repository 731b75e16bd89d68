// "bench": per output size, the effect's time per frame against fxhost's plain
// copy of the same size, and the analysis passes' share of it from the
// plugin's own "passes ms:" lines.
#pragma once

#include "FFGLInterface.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

// Frames the plugin averages into one "passes ms:" line, counted over all
// instances in the process.
constexpr int kPassTimesFrames = 30;
// Untimed frames on each size's fresh instance before the timed ones.
constexpr int kBenchWarmUpFrames = 2;
// Performer frames cycled through with --moving (one second at 30 fps).
constexpr int kBenchMovingFrames = 30;

struct BenchOptions {
    std::string pluginPath;
    std::vector<std::pair<FFUInt32, FFUInt32>> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    int frames = kPassTimesFrames;  // timed frames per size: a multiple of kPassTimesFrames
    std::vector<std::pair<std::string, std::string>> sets;  // --set Name=Value, in order
    bool moving = false;  // --moving: the performer dances during the timed frames
};

// One "passes ms:" line: average GPU milliseconds per segment.
struct PassTimes {
    static constexpr int kSegments = 8;
    static const char* const kNames[kSegments];  // "stab", "fields", ... in line order
    double ms[kSegments] = {};

    double Analysis() const { return ms[0] + ms[1]; }  // stab + fields
    double Main() const { return ms[5]; }
    double Blit() const { return ms[6]; }
    double Debris() const { return ms[7]; }
};

// Parses one line (a trailing CR is allowed). false for anything else,
// including lines with missing, extra, misnamed or non-numeric fields.
bool ParsePassTimesLine(const std::string& line, PassTimes* out);
// Splits captured standard error: every "passes ms:" line parsed into
// `times`, all other lines (with their line ends) kept in `others`.
void SplitPassTimes(const std::string& text, std::vector<PassTimes>* times, std::string* others);
// Segment-wise mean; zeros for an empty list.
PassTimes AveragePassTimes(const std::vector<PassTimes>& times);

// Frames to run on another instance so that after them and `warmUp` frames
// the plugin's process-wide count, now `framesSoFar`, is a multiple of
// kPassTimesFrames: the timed frames then fill whole lines.
int PassTimesPadFrames(int64_t framesSoFar, int warmUp);

struct BenchRow {
    FFUInt32 width = 0, height = 0;
    double effectMs = 0.0, copyMs = 0.0;  // wall time per frame
    int passLines = 0;                    // "passes ms:" lines caught during the timed frames
    PassTimes passes;                     // their average, when passLines > 0
};

// The table, the notes on missing or unexpected pass-time lines, and the
// closing line on the analysis cost across sizes.
std::string FormatBenchTable(const std::vector<BenchRow>& rows, int frames);
// Whether the analysis cost (stab + fields) stayed flat: min, max, max/min.
std::string AnalysisFlatnessLine(const std::vector<BenchRow>& rows);

// Runs the benchmark; progress and the plugin's other standard-error output
// go to `progress`, the table to `out`. Sets FX_PASS_TIMES in this process's
// environment before loading the plugin.
bool RunBench(const BenchOptions& options, std::ostream& out, std::ostream& progress, std::string* error);

}  // namespace fxhost
