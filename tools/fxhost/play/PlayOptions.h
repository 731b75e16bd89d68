// "play": the effect live in a window, its options and its entry.
#pragma once

#include "FFGLInterface.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace fxhost {

struct PlayOptions {
    std::string pluginPath;
    std::string input = "synthetic";  // "synthetic", a still image or a video file (looped)
    bool inputGiven = false;
    // --camera DEVICE through ffmpeg (v4l2 on Linux, dshow on Windows);
    // "lavfi:SOURCE" reads one of ffmpeg's test sources the same way.
    std::string camera;
    FFUInt32 width = 1280, height = 720;  // the window's first size
    std::vector<std::pair<std::string, std::string>> sets;  // --set Name=Value, in order
    double bpm = 120.0;
    bool fullscreen = false;
    bool deterministic = false;  // 1/30 s of host time and the input's next frame per frame
    bool vsync = false;
    std::string outDir = ".";  // saved frames and command lines
    bool debugContext = false;
    bool checkHostState = false;
    bool verbose = false;  // ffmpeg's own messages
};

// The options of "play" as the parser reads them.
void AddPlayOptions(CLI::App& app, PlayOptions* options);
// The usage line of "play".
std::string PlayUsageLines();
// Options that cannot go together (--camera with --input or
// --deterministic). false + one line naming them.
bool CheckPlayOptions(const PlayOptions& options, std::string* error);

// Plays until the user quits. Saved files are named on `out`; notes and
// warnings go to `notes`. false + error text; *usageFault when a --set
// names no parameter or a value it does not take.
bool RunPlay(const PlayOptions& options, std::ostream& out, std::ostream& notes, std::string* error,
             bool* usageFault = nullptr);

}  // namespace fxhost
