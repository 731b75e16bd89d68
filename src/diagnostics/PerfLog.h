// The performance log: switched on by the environment variable "FX_PERF" or
// a marker file "perf_on" in one of the candidate folders, each instance
// appends one line every 5 seconds to "perf.log" with its frame rate and
// GPU and CPU frame times.
#pragma once

#include <GL/glew.h>

#include "ContextTag.h"

#include <cstdint>
#include <string>
#include <vector>

namespace diagnostics {

// Folders (ending in a separator) where the marker is looked for, in order:
// the documents folder + "ZedFX", then "OneDrive", "USERPROFILE" and
// "PUBLIC" + "Documents/ZedFX". Built on first use, again only while empty.
const std::vector<std::string>& PerfFolders();

// Whether the log is on, read now: "FX_PERF" set or a "perf_on" marker in a
// candidate folder. `folder` is where the log goes: the marker's folder, else
// the first candidate; empty when there is none.
bool ReadPerfSwitch(std::string& folder);

// The steady clock the log reads, in nanoseconds; null restores the platform's.
using PerfClock = int64_t (*)();
void SetPerfClock(PerfClock clock);

// The plugin's registered name, at most 16 characters; empty when none.
std::string RegisteredPluginName();

// One line of the log, newline included.
std::string FormatPerfLine(const std::string& stamp, const std::string& name, int viewportWidth,
                           int viewportHeight, float renderScale, double fps, double gpuAverageMs,
                           double gpuMaxMs, double cpuAverageMs, double cpuMaxMs);

// One instance's log: timestamps of its frames and the window's sums.
class PerfLog {
public:
    // Near the start of a render call: re-reads the switch when due, collects
    // finished GPU timings and marks the frame's start.
    void Update();
    // At the end of a render call: marks the frame's end, counts its CPU
    // time and appends a line when the window is over.
    void Write(int viewportWidth, int viewportHeight, float renderScale);
    // GL clean-up: the timestamp queries go (deleted only in their own
    // context); the switch and the window stay.
    void ReleaseGL();

    bool IsOn() const { return perfOn; }
    bool QueriesMade() const { return queriesMade; }
    const std::string& Folder() const { return perfFolder; }

private:
    static constexpr int kSlots = 4;

    void StartWindow(double now);
    void CollectTimings();
    void DropQueriesOfOtherContext();

    bool perfOn = false;
    bool queriesMade = false;
    ffglex::ContextTag queryContext;  // where the queries were made
    GLuint queries[2 * kSlots] = {};  // per slot: frame begin, frame end
    bool pending[kSlots] = {};
    int slot = 0;
    double nextCheck = 0.0;
    double nextWrite = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuTotalMs = 0.0, cpuMaxMs = 0.0;
    double gpuTotalMs = 0.0, gpuMaxMs = 0.0;
    int32_t frames = 0;
    int32_t gpuSamples = 0;
    std::string perfFolder;
};

}  // namespace diagnostics
