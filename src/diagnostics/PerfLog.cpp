/*
 * Measures each instance's frames for a log switched on process-wide by "FX_PERF" or a "perf_on"
 * marker, re-read about every 3 seconds. Update, near the start of a render call, re-checks the
 * switch, collects finished GPU timings and writes a begin timestamp; Write, at the end, writes
 * the matching end timestamp, adds the frame's CPU time and appends one averaged line when the
 * 5-second window is over. GPU times come from a ring of 4 timestamp pairs read back without
 * waiting, so they lag a few frames.
 */
#include "PerfLog.h"

#include <algorithm>
#include <cstdio>

#include "PluginRegistration.h"
#include "platform.h"

namespace diagnostics {

namespace {
constexpr double kCheckInterval = 3.0;
constexpr double kWindow = 5.0;

// Process-wide and unguarded: every instance renders on the host's GL thread.
PerfClock gPerfClock = nullptr;
bool gPerfEnabled = false;
std::string gPerfFolder;
double gPerfNextCheck = 0.0;

double Now() {
    // A clock set through SetPerfClock replaces the platform's steady clock.
    const int64_t ns = gPerfClock != nullptr ? gPerfClock() : platform::SteadyClockNs();
    return static_cast<double>(ns) / 1e9;
}

// Re-reads the marker files and "FX_PERF" for the whole process.
void EvaluateSwitch(double now) {
    // Every instance copies the process-wide result; only the first to find it due re-reads it.
    gPerfNextCheck = now + kCheckInterval;
    gPerfEnabled = ReadPerfSwitch(gPerfFolder);
}
}  // namespace

bool ReadPerfSwitch(std::string& folder) {
    bool enabled = platform::HasEnv("FX_PERF");
    folder.clear();
    for (const std::string& candidate : PerfFolders()) {
        if (platform::PathExists(candidate + "perf_on")) {
            enabled = true;
            folder = candidate;
            break;
        }
    }
    // With only "FX_PERF" set the log goes to the first candidate; with no candidates the folder
    // stays empty and Write appends to "perf.log" as given.
    if (enabled && folder.empty() && !PerfFolders().empty()) folder = PerfFolders().front();
    return enabled;
}

const std::vector<std::string>& PerfFolders() {
    static std::vector<std::string> folders;
    if (!folders.empty()) return folders;
    const std::string sep(1, platform::PathSeparator());
    const std::string& documents = platform::DocumentsFolder();
    if (!documents.empty()) folders.push_back(documents + sep + "ZedFX" + sep);
    for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        const std::string base = platform::GetEnv(variable);
        if (!base.empty()) folders.push_back(base + sep + "Documents" + sep + "ZedFX" + sep);
    }
    return folders;
}

void SetPerfClock(PerfClock clock) { gPerfClock = clock; }

std::string RegisteredPluginName() {
    const PluginRegistration* registration = GetPluginRegistration();
    if (registration == nullptr) return std::string();
    const char* name = registration->records.info.PluginName;
    // The name field is not assumed to end in a terminator: the search stops after 16 characters.
    const size_t length = static_cast<size_t>(std::find(name, name + 16, '\0') - name);
    return std::string(name, length);
}

std::string FormatPerfLine(const std::string& stamp, const std::string& name, int viewportWidth,
                           int viewportHeight, float renderScale, double fps, double gpuAverageMs,
                           double gpuMaxMs, double cpuAverageMs, double cpuMaxMs) {
    char line[512];
    const int length = std::snprintf(
        line, sizeof(line),
        "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
        stamp.c_str(), name.substr(0, 16).c_str(), viewportWidth, viewportHeight,
        static_cast<double>(renderScale) * 100.0, fps, gpuAverageMs, gpuMaxMs, cpuAverageMs, cpuMaxMs);
    if (length <= 0) return std::string();
    // snprintf returns the length it would have written, so a line cut at the buffer is kept at
    // its 511 characters.
    return std::string(line, std::min(static_cast<size_t>(length), sizeof(line) - 1));
}

void PerfLog::StartWindow(double now) {
    nextWrite = now + kWindow;
    windowStart = now;
    cpuTotalMs = cpuMaxMs = gpuTotalMs = gpuMaxMs = 0.0;
    frames = gpuSamples = 0;
}

void PerfLog::Update() {
    const double now = Now();
    // A check due far in the future means the clock went back.
    if (now >= nextCheck || nextCheck > now + 10.0) {
        nextCheck = now + kCheckInterval;
        // The same 10-second margin over the 3-second interval tells a shared clock that went back
        // from a check that is merely not due.
        if (now >= gPerfNextCheck || gPerfNextCheck > now + 10.0) EvaluateSwitch(now);
        perfFolder = gPerfFolder;
        if (!gPerfEnabled) {
            perfOn = false;
            return;
        }
        // Switching on starts a fresh window, so time spent off is not averaged in.
        if (!perfOn) StartWindow(now);
        perfOn = true;
    } else if (!perfOn) {
        return;
    }

    frameStart = now;
    DropQueriesOfOtherContext();
    if (!queriesMade) {
        glGenQueries(2 * kSlots, queries);
        queriesMade = true;
        queryContext.Capture();
        std::fill(std::begin(pending), std::end(pending), false);
        slot = 0;
    }
    // Collected before the begin stamp so that a slot freed now can be used this frame.
    CollectTimings();
    // With all 4 slots still pending the frame is not GPU-timed; Write sees the same pending slot
    // and writes no end stamp, keeping each pair matched.
    if (!pending[slot]) glQueryCounter(queries[2 * slot], GL_TIMESTAMP);
}

void PerfLog::CollectTimings() {
    for (int s = 0; s < kSlots; ++s) {
        if (!pending[s]) continue;
        GLint available = 0;
        // Only the end stamp's availability is asked, without waiting for it.
        glGetQueryObjectiv(queries[2 * s + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available == 0) continue;  // asked again next frame
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries[2 * s], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries[2 * s + 1], GL_QUERY_RESULT, &end);
        pending[s] = false;
        // A pair that does not increase is dropped but still frees its slot.
        if (begin < end) {
            const double ms = static_cast<double>(end - begin) / 1e6;
            ++gpuSamples;
            gpuTotalMs += ms;
            gpuMaxMs = std::max(gpuMaxMs, ms);
        }
    }
}

void PerfLog::Write(int viewportWidth, int viewportHeight, float renderScale) {
    if (!perfOn) return;
    const double now = Now();
    if (queriesMade && !pending[slot]) {
        glQueryCounter(queries[2 * slot + 1], GL_TIMESTAMP);
        pending[slot] = true;
        // Round robin: slot 3 is followed by slot 0.
        slot = (slot + 1) % kSlots;
    }
    const double cpuMs = (now - frameStart) * 1000.0;
    ++frames;
    cpuTotalMs += cpuMs;
    cpuMaxMs = std::max(cpuMaxMs, cpuMs);
    if (now < nextWrite) return;

    // For example 300 frames over 5.0 seconds gives 60 fps; the 0.001 floor keeps a zero span from
    // dividing by zero.
    const double fps = frames / std::max(now - windowStart, 0.001);
    // -1 marks a window without any finished GPU sample.
    const double gpuAverage = gpuSamples > 0 ? gpuTotalMs / gpuSamples : -1.0;
    const double cpuAverage = cpuTotalMs / std::max(frames, 1);
    const std::string line =
        FormatPerfLine(platform::FormatLocalTime("%Y-%m-%d %H:%M:%S"), RegisteredPluginName(), viewportWidth,
                       viewportHeight, renderScale, fps, gpuAverage, gpuMaxMs, cpuAverage, cpuMaxMs);
    // A folder that cannot be written drops the line; it is never created.
    platform::AppendToFile(perfFolder + "perf.log", line);
    StartWindow(now);
}

void PerfLog::DropQueriesOfOtherContext() {
    // Names made in another context mean nothing here: forget them unused.
    if (queriesMade && !queryContext.IsCurrent()) {
        // The names cannot be deleted from another context, so they are only forgotten.
        queriesMade = false;
        std::fill(std::begin(pending), std::end(pending), false);
    }
}

void PerfLog::ReleaseGL() {
    if (queriesMade && queryContext.IsCurrent()) glDeleteQueries(2 * kSlots, queries);
    queriesMade = false;
    queryContext.Clear();
    std::fill(std::begin(queries), std::end(queries), 0u);
    std::fill(std::begin(pending), std::end(pending), false);
}

}  // namespace diagnostics
