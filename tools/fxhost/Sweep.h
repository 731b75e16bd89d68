// "bench --sweep": what a performer's moves cost one instance at one size.
// Instantiation and the first frame timed, then every parameter moved in
// turn and the combinations a performer reaches, frame by frame, with the
// shader compiles and program links the plugin makes after its first two
// frames counted through the host's GLEW entry points.
#pragma once

#include "Bench.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace fxhost {

// Frames per position of a parameter.
constexpr int kSweepFramesPerStep = 3;

// The median, 95th percentile (nearest rank) and worst of `ms`; zeros when empty.
struct FrameTimeFigures {
    double median = 0.0, p95 = 0.0, worst = 0.0;
};
FrameTimeFigures SummariseFrameTimes(std::vector<double> ms);

// Runs the sweep at options.sweepWidth x options.sweepHeight; the figures go
// to `out`, the plugin's standard error stays where it is. `usageFault` as
// for RunBench.
bool RunSweep(const BenchOptions& options, std::ostream& out, std::string* error, bool* usageFault = nullptr);

// Wall milliseconds of each frame's process call with the GPU finished, and
// the parameter changes applied before it, as CSV for "render --timings".
class FrameTimings {
public:
    // Header written at once; false + error text when the file cannot be written.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return file_.is_open(); }
    // A change applied before the next recorded frame, as "Name=Value".
    void Change(const std::string& text);
    // Around the process call (which finishes the frame's GL work): the GPU
    // finished before, then one row with the frame, its milliseconds and the
    // changes noted since the last row.
    void Start();
    void Stop(int frame);
    bool Close(std::string* error);

private:
    std::ofstream file_;
    std::string path_;
    std::string changes_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace fxhost
