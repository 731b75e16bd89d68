// The fxhost commands: "info", "render", "compare", "bench" and "play", and their command line.
#pragma once

#include "Bench.h"
#include "FFGLInterface.h"
#include "PlayOptions.h"
#include "Progress.h"

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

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
        double from, to;              // numbers as given, or the option indices of labels once resolved
        std::string fromText, toText;  // as given: numbers, option indices or option labels
    };
    std::vector<Ramp> ramps;  // --ramp Name=FROM:TO, from the first frame to the last
    double bpm = 120.0;
    double startTime = 0.0;
    std::string outDir = ".";  // PNG frames go here
    bool framesPng = false;    // also set by --out
    std::string videoPath;
    std::string sheetPath;
    bool debugContext = false;
    bool checkHostState = false;
    bool verbose = false;  // ffmpeg's own messages on standard error
    std::string timingsPath;  // --timings FILE.csv: each frame's wall ms and the changes before it
};

struct CompareOptions {
    std::string folderA, folderB;
    int tolerance = 0;  // largest accepted difference, in steps of 1/255
    double maxOverPercent = 0.0;  // share of values that may differ by more
};

struct CommandLine {
    enum class Command { Help, Info, Render, Compare, Bench, Play } command = Command::Help;
    RenderOptions options;  // pluginPath also for info
    CompareOptions compare;
    BenchOptions bench;
    PlayOptions play;
    // --help after a command: print that command's usage instead of running it.
    Command helpFor = Command::Help;
};

// false + error text for unknown options, missing or malformed values.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);

// Reading one command's arguments with CLI11, shared with "validate". A
// value an option cannot take is thrown from its handler as a
// CommandLineFault whose text is the message.
struct CommandLineFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Whether any of a command's arguments is --help or -h: its usage then,
// whatever else is there.
bool AsksForHelp(const std::vector<std::string>& args);
// Throws `bad value for OPTION: "VALUE" (WHY)`.
[[noreturn]] void ThrowBadValue(const std::string& option, const std::string& value, const std::string& why = "");
// An option with one value each time it is given, handed to `take` as it is
// met: handlers run in command-line order. A description, when set, is what
// the option needs ("a frame and Name=Value") in the message for a missing value.
// A value given again replaces the first, with a warning naming both, unless
// the option is `repeatable` (each value counts: --set).
CLI::Option* AddValueOption(CLI::App& app, const std::string& name, std::function<void(const std::string&)> take,
                            bool repeatable = false);
// Parses `args` (those after the command's name) with `app`. false + one line
// naming the option and the value at fault: `needs` when a positional is
// missing, "--fps needs a value", "unknown option --bogus",
// "unexpected argument "stray"", or the handler's CommandLineFault.
bool ParseCommandArguments(CLI::App& app, const std::string& needs, const std::vector<std::string>& args,
                           std::string* error);

// The options of `command` as the parser reads them, into `line`.
void AddCommandOptions(CLI::App& app, CommandLine::Command command, CommandLine* line);

// The usage of one command, or of all of them for Command::Help. A
// command's usage lists its options, one line each with its default, from
// the command's own parser (OptionLines).
std::string UsageText(CommandLine::Command command = CommandLine::Command::Help);
// One line per option of `app`: the option with its value form, what it does
// and its default ("--fps N  frames per second (default 30)").
std::string OptionLines(const CLI::App& app);
// Describes an option for the usage: its value form, what it does and its
// default ("" when it has none). Answers the option.
CLI::Option* Describe(CLI::Option* option, const std::string& form, const std::string& what,
                      const std::string& byDefault = "");

// Pieces of the commands' parsers that "play" shares.
// WIDTHxHEIGHT, each 1 to 2^20; false for anything else.
bool ParseSize(const std::string& text, FFUInt32* width, FFUInt32* height);
extern const char* const kSizeForm;  // the form ParseSize reads, for messages
// A handler taking text that must not be empty into `target`.
std::function<void(const std::string&)> TextValue(const char* option, std::string* target);
// --set Name=Value, in order, into `sets`.
void AddSetOption(CLI::App& app, std::vector<std::pair<std::string, std::string>>* sets);

// Prints the plugin's registration, capabilities and parameter table.
bool RunInfo(const std::string& pluginPath, std::ostream& out, std::string* error);

// Whether width x height fits the current context's GL_MAX_TEXTURE_SIZE.
// false + a message naming `option`, the limit and the form expected.
bool CheckSizeFitsGL(const std::string& option, FFUInt32 width, FFUInt32 height, std::string* error);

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
