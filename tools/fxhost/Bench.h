// "bench": per output size and parameter configuration, the effect's time per
// frame against fxhost's plain copy of the same size, and each pipeline
// segment's cost from the plugin's own "passes ms:" and "physics ms:" lines.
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
// The timed frames alternate between the effect and the copy pass in rounds
// of this many frames each, so that load on the machine hits both alike.
constexpr int kBenchRoundFrames = 10;

using ParamSets = std::vector<std::pair<std::string, std::string>>;  // Name=Value, in order

// A named set of parameter values the bench runs the effect with.
struct BenchConfig {
    std::string name;
    ParamSets sets;
};
// "default", "features" and "debris", in that order.
const std::vector<BenchConfig>& BenchConfigs();
// The configuration called `name`; nullptr when there is none.
const BenchConfig* FindBenchConfig(const std::string& name);

struct BenchOptions {
    std::string pluginPath;
    std::vector<std::pair<FFUInt32, FFUInt32>> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    std::vector<std::string> configs = {"default", "features", "debris"};  // --configs, in order
    int frames = kPassTimesFrames;  // timed frames per size: a multiple of kPassTimesFrames
    ParamSets sets;       // --set Name=Value, on top of every configuration
    bool moving = false;  // --moving: the performer dances during the timed frames
    std::string jsonPath;  // --json FILE: the figures as JSON, when not empty
    bool verbose = false;  // --verbose: the plugin's own pass-time lines too
    bool sweep = false;    // --sweep: every parameter moved in turn on one instance (Sweep.h)
    FFUInt32 sweepWidth = 320, sweepHeight = 180;  // --size, for the sweep only
    bool sweepSizeGiven = false;
};

// One "passes ms:" line: average GPU milliseconds per segment, and the
// "physics ms:" line that may follow it.
struct PassTimes {
    static constexpr int kSegments = 8;
    static const char* const kNames[kSegments];  // "stab", "fields", ... in line order
    double ms[kSegments] = {};
    bool hasPhysics = false;
    double physicsMs = 0.0;  // included in fields, when hasPhysics

    double Stab() const { return ms[0]; }
    double Fields() const { return ms[1]; }
    double Analysis() const { return ms[0] + ms[1]; }  // stab + fields
    double Main() const { return ms[5]; }
    double Blit() const { return ms[6]; }
    double Debris() const { return ms[7]; }
};

// Parse one line (a trailing CR is allowed). false for anything else,
// including lines with missing, extra, misnamed or non-numeric fields.
bool ParsePassTimesLine(const std::string& line, PassTimes* out);
bool ParsePhysicsLine(const std::string& line, double* ms);
// Splits captured standard error: every "passes ms:" line parsed into
// `times`, a "physics ms:" line right after one paired with it, all other
// lines (with their line ends, a physics line without its passes line too)
// kept in `others`.
void SplitPassTimes(const std::string& text, std::vector<PassTimes>* times, std::string* others);
// Segment-wise mean; zeros for an empty list. Physics only when every line
// had it, so that it covers the same frames as fields.
PassTimes AveragePassTimes(const std::vector<PassTimes>& times);

// Frames to run on another instance so that after them and `warmUp` frames
// the plugin's process-wide count, now `framesSoFar`, is a multiple of
// kPassTimesFrames: the timed frames then fill whole lines.
int PassTimesPadFrames(int64_t framesSoFar, int warmUp);

struct BenchRow {
    std::string config;
    FFUInt32 width = 0, height = 0;
    double effectMs = 0.0, copyMs = 0.0;  // wall time per frame
    int passLines = 0;                    // "passes ms:" lines caught during the timed frames
    PassTimes passes;                     // their average, when passLines > 0
    bool debrisOff = false;               // no debris ("Material" None or "Debris" 0): no debris figures
};

// One configuration's table (its rows, one per size), the notes on missing
// or unexpected pass-time lines, and the closing line on the analysis cost
// across sizes.
std::string FormatBenchTable(const std::vector<BenchRow>& rows, int frames);
// Whether the analysis cost (stab + fields) stayed flat: min, max, max/min.
std::string AnalysisFlatnessLine(const std::vector<BenchRow>& rows);
// The figures for tracking: plugin, frames, moving and one object per row.
std::string BenchJson(const BenchOptions& options, const std::vector<BenchRow>& rows);

// Runs the benchmark; progress and the plugin's other standard-error output
// go to `progress`, the tables to `out`. Sets FX_PASS_TIMES in this process's
// environment before loading the plugin. A --json file that cannot be
// written fails before the first frame.
// `usageFault` (optional) is set when a --set names no parameter of the
// plugin or a value it cannot take.
bool RunBench(const BenchOptions& options, std::ostream& out, std::ostream& progress, std::string* error,
              bool* usageFault = nullptr);

}  // namespace fxhost
