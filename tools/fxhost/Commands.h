// The fxhost commands: "info", "render", "compare" and "bench", and their command line.
#pragma once

#include "Bench.h"
#include "FFGLInterface.h"
#include "Progress.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fxhost {

struct RenderOptions {
    std::string pluginPath;
    std::string input = "synthetic";  // "synthetic", a still image or a video file
    FFUInt32 width = 1280, height = 720;
    int frames = 60;
    double fps = 30.0;
    std::vector<std::pair<std::string, std::string>> sets;  // --set Name=Value, in order
    struct TimedSet {
        int frame;
        std::string name, value;
    };
    std::vector<TimedSet> timedSets;  // --set-at FRAME:Name=Value and --at FRAME Name=Value, before that frame
    struct Ramp {
        std::string name;
        double from, to;
    };
    std::vector<Ramp> ramps;  // --ramp Name=FROM:TO, from the first frame to the last
    double bpm = 120.0;
    double startTime = 0.0;
    std::string outDir = ".";  // PNG frames go here
    bool framesPng = false;
    std::string videoPath;
    std::string sheetPath;
    bool debugContext = false;
    bool checkHostState = false;
};

struct CompareOptions {
    std::string folderA, folderB;
    int tolerance = 0;  // largest accepted difference, in steps of 1/255
};

struct CommandLine {
    enum class Command { Help, Info, Render, Compare, Bench } command = Command::Help;
    RenderOptions options;  // pluginPath also for info
    CompareOptions compare;
    BenchOptions bench;
    // --help after a command: print that command's usage instead of running it.
    Command helpFor = Command::Help;
};

// false + error text for unknown options, missing or malformed values.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);
// The usage of one command, or of all of them for Command::Help.
std::string UsageText(CommandLine::Command command = CommandLine::Command::Help);

// Prints the plugin's registration, capabilities and parameter table.
bool RunInfo(const std::string& pluginPath, std::ostream& out, std::string* error);

// Renders options.frames frames through the plugin. Progress goes to `progress`
// in the given style, the list of written files to `out`. error names the
// frame when one fails. Parameter changes the plugin cannot take (unknown
// name, bad value, a frame past the end) fail before the first frame, with
// *usageFault set when given.
bool RunRender(const RenderOptions& options, std::ostream& out, std::ostream& progress, Progress::Style progressStyle,
               std::string* error, bool* usageFault = nullptr);

// Compares two folders of PNG frames; prints the worst difference found to
// `out`. false + error text when they cannot be compared or any value differs
// by more than the tolerance.
bool RunCompare(const CompareOptions& options, std::ostream& out, std::string* error);

// Host time and bar phase of frame `index`.
double FrameTime(const RenderOptions& options, int index);
double BarPhase(double time, double bpm);

}  // namespace fxhost
