// The fxhost commands, each over a Session.
#include "Commands.h"
#include "Interrupt.h"

#include "FrameCompare.h"
#include "ImageIO.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "PluginQuery.h"
#include "Session.h"
#include "Sweep.h"
#include "Utf8Path.h"

#include <CLI/CLI.hpp>
#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace fxhost {

namespace {

// The contact sheet holds at most this many frames; SheetFrames spreads them over the render.
constexpr int kSheetFrames = 24;
constexpr int kSheetColumns = 4;  // cells of a frame beside its input
// Only for `info`: a small viewport is enough for an instance to report its display names.
constexpr FFUInt32 kInfoViewportWidth = 320, kInfoViewportHeight = 180;

// Uses the stream's default formatting, with six significant digits: 0.5 gives "0.5" and 1e7 gives
// "1e+07".
std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Text and file defaults are quoted. An option default is shown as its label with its index; with
// element names {"A", "B"} a default of 1.0 gives "B (1)". An index outside the names gives "?
// (n)".
std::string DefaultText(const ParamInfo& param) {
    if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE) return "\"" + param.defaultText + "\"";
    if (param.type == FF_TYPE_OPTION) {
        // The option default is stored as a number, so it is rounded to the nearest index.
        const auto index = static_cast<long>(std::lround(param.defaultValue));
        const std::string label = index >= 0 && size_t(index) < param.elementNames.size()
                                      ? param.elementNames[size_t(index)]
                                      : std::string("?");
        return label + " (" + std::to_string(index) + ")";
    }
    return Number(param.defaultValue);
}

// Options list each index with its label ("0 A, 1 B"); text and file parameters have no range;
// other types show "min .. max".
std::string RangeText(const ParamInfo& param) {
    if (param.type == FF_TYPE_OPTION) {
        std::string labels;
        for (size_t i = 0; i < param.elementNames.size(); ++i)
            labels += (i ? ", " : "") + std::to_string(i) + " " + param.elementNames[i];
        return labels;
    }
    if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE) return "";
    return Number(param.min) + " .. " + Number(param.max);
}

void PrintDescription(const std::string& path, const PluginDescription& d, std::ostream& out) {
    out << "Plugin       " << path << "\n"
        << "Name         " << d.name << "\n"
        << "ID           " << d.uniqueId << "\n"
        << "Type         " << (d.type == 0 ? "effect" : d.type == 1 ? "source" : d.type == 2 ? "mixer" : "unknown")
        << " (" << d.type << ")\n"
        << "Version      " << d.versionMajor << "." << d.versionMinor << "\n"
        << "API          " << d.apiMajor << "." << d.apiMinor << "\n";
    if (!d.description.empty()) out << "Description  " << d.description << "\n";
    if (!d.about.empty()) out << "About        " << d.about << "\n";
    out << "Set time     " << (d.setTime ? "yes" : "no") << "\n"
        << "Inputs       min " << d.minInputs << ", max " << d.maxInputs << "\n\n"
        << "Parameters (" << d.params.size() << ")\n";

    // The widths start at the header labels' lengths ("Name" 4, "Display name" 12, "Default" 7),
    // so the header row always fits. A first pass widens each column to its longest cell before
    // any row is printed.
    size_t nameWidth = 4, displayWidth = 12, defaultWidth = 7;
    for (const ParamInfo& p : d.params) {
        nameWidth = std::max(nameWidth, p.name.size());
        displayWidth = std::max(displayWidth, p.displayName.size());
        defaultWidth = std::max(defaultWidth, DefaultText(p).size());
    }
    const auto row = [&](const std::string& index, const std::string& name, const std::string& display,
                         const std::string& type, const std::string& def, const std::string& range) {
        // The index is right-aligned in three places; every other column is left-aligned, and the
        // Type column is a fixed 6 wide.
        out << std::right << std::setw(3) << index << "  " << std::left << std::setw(int(nameWidth)) << name << "  "
            << std::setw(int(displayWidth)) << display << "  " << std::setw(6) << type << "  "
            << std::setw(int(defaultWidth)) << def << "  " << range << "\n";
    };
    row("#", "Name", "Display name", "Type", "Default", "Range / options");
    for (const ParamInfo& p : d.params)
        row(std::to_string(p.id), p.name, p.displayName, ParamTypeName(p.type), DefaultText(p), RangeText(p));
}

// Frame indices for the contact sheet, spread evenly over the render.
std::vector<int> SheetFrames(int frames) {
    // Fewer frames than kSheetFrames puts every frame on the sheet, since k*(frames-1)/(count-1)
    // is then k. Zero frames gives an empty list.
    const int count = std::min(frames, kSheetFrames);
    std::vector<int> indices;
    for (int k = 0; k < count; ++k)
        indices.push_back(count == 1 ? 0 : int(std::lround(double(k) * (frames - 1) / (count - 1))));
    return indices;
}

}  // namespace

// WIDTHxHEIGHT. The largest size is the context's GL_MAX_TEXTURE_SIZE,
// checked once there is one (CheckRenderSize); this bound only keeps the
// numbers sane.
constexpr unsigned kLargestSizeWritten = 1u << 20;
// The form quoted in every size fault, both here and in CheckSizeFitsGL.
const char* const kSizeForm = "WIDTHxHEIGHT, like 1280x720";

// Signs and spaces are refused first because %u would accept "-1" (wrapping it to a huge number)
// and leading whitespace. A return of exactly 2 refuses trailing text such as "1280x720p", because
// %c then matches a third item. The literal 'x' is lowercase, so "1280X720" fails. Zero sizes and
// sizes above 1048576 fail too.
bool ParseSize(const std::string& text, FFUInt32* width, FFUInt32* height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    if (text.find_first_of("+- ") != std::string::npos ||
        std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > kLargestSizeWritten ||
        h > kLargestSizeWritten)
        return false;
    *width = w;
    *height = h;
    return true;
}

namespace {

// The items of a comma-separated list; "" is one empty item.
std::vector<std::string> SplitCommas(const std::string& text) {
    // "a,,b" gives {"a", "", "b"} and "a," gives {"a", ""}; the callers then reject the empty
    // items as sizes or configuration names.
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // At the last item `comma` is npos, and a substr length of npos takes the rest of the
        // text.
        items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

bool ParseNumber(const std::string& text, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text; "1.5x" fails, and so do "inf" and "nan" because they are
    // not finite. The empty check is needed because for "" strtod leaves `end` at the start, which
    // is also the end.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// A whole number in [low, high], written as a number ("30", "3e1").
bool ParseWhole(const std::string& text, double low, double high, int* value) {
    double number = 0.0;
    // The bounds and the whole-number test come before the int conversion, so it never overflows
    // for the bounds used here (at most 1e7). "3e1" gives 30, and "30.5" fails.
    if (!ParseNumber(text, &number) || number < low || number > high || number != std::floor(number)) return false;
    *value = int(number);
    return true;
}

// A number handed to `take` when `valid` holds for it, else a bad value.
template <typename Valid>
std::function<void(const std::string&)> NumberValue(const char* option, double* target, Valid valid,
                                                    const char* accepted) {
    // The lambda keeps `target`, which must outlive the parse. ThrowBadValue throws, so a refused
    // value never reaches `*target`.
    return [option, target, valid, accepted](const std::string& value) {
        double number = 0.0;
        if (!ParseNumber(value, &number) || !valid(number)) ThrowBadValue(option, value, accepted);
        *target = number;
    };
}

}  // namespace

// Text that must not be empty.
std::function<void(const std::string&)> TextValue(const char* option, std::string* target) {
    // ParseCommandArguments turns "--input=" into an empty value, so such an argument is refused
    // here by name.
    return [option, target](const std::string& value) {
        if (value.empty()) ThrowBadValue(option, value, "not empty");
        *target = value;
    };
}

// --set Name=Value, in order.
void AddSetOption(CLI::App& app, std::vector<std::pair<std::string, std::string>>* sets) {
    // Repeatable, so every --set is kept, in command-line order. The split is at the first '=', so
    // "Name=a=b" sets Name to "a=b"; "=5" is refused. An empty value is left for the plugin check.
    Describe(AddValueOption(
                 app, "--set",
                 [sets](const std::string& value) {
                     const size_t equals = value.find('=');
                     if (equals == std::string::npos || equals == 0) ThrowBadValue("--set", value, "Name=Value");
                     sets->emplace_back(value.substr(0, equals), value.substr(equals + 1));
                 },
                 true),
             "Name=Value", "sets a parameter before the first frame; options by label or index; repeatable");
}

namespace {

// FRAME:Name=Value, from --set-at or from the two values of --at; a fault is
// reported under `option`, the one typed.
void AddTimedSet(RenderOptions* o, const std::string& option, const std::string& value) {
    // Both positions come from the first ':' and the first '='. `equals < colon + 2` demands at
    // least one name character between them, and also refuses a '=' before the ':'. "12:Speed=0.5"
    // gives frame 12, name "Speed" and value "0.5".
    const size_t colon = value.find(':'), equals = value.find('=');
    int frame = 0;
    if (colon == std::string::npos || equals == std::string::npos || equals < colon + 2 ||
        !ParseWhole(value.substr(0, colon), 0, 1e7, &frame))
        ThrowBadValue(option, option == "--at" ? value.substr(0, colon) + " " + value.substr(colon + 1) : value,
                      option == "--at" ? "a frame number and Name=Value" : "FRAME:Name=Value");
    o->timedSets.push_back({frame, value.substr(colon + 1, equals - colon - 1), value.substr(equals + 1)});
}

std::string SizeText(FFUInt32 width, FFUInt32 height) { return std::to_string(width) + "x" + std::to_string(height); }

// Whether `path` ends in ".png", in any case.
bool IsPngName(const std::string& path) {
    // Exactly ".png" is accepted. The comparison is case-insensitive, so "A.PNG" passes.
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".png";
}

// The defaults shown in the help come from `o`'s values at this moment, so the help text needs a
// default-constructed RenderOptions. UsageText passes one.
void AddRenderOptions(CLI::App& app, RenderOptions* o) {
    app.add_option("plugin", o->pluginPath)->required();
    Describe(AddValueOption(app, "--input", TextValue("--input", &o->input)), "synthetic|IMAGE|VIDEO",
             "the dancing performer, a still image or a video (ffmpeg); stretched to --size, a video "
             "resampled to --fps",
             o->input);
    Describe(AddValueOption(app, "--size",
                            [o](const std::string& value) {
                                if (!ParseSize(value, &o->width, &o->height))
                                    ThrowBadValue("--size", value, kSizeForm);
                            }),
             "WIDTHxHEIGHT", "output size, at most the GL's GL_MAX_TEXTURE_SIZE", SizeText(o->width, o->height));
    Describe(AddValueOption(app, "--frames",
                            [o](const std::string& value) {
                                if (!ParseWhole(value, 1, 1e7, &o->frames))
                                    ThrowBadValue("--frames", value, "a whole number, 1 to 10000000");
                            }),
             "N", "frames to render", std::to_string(o->frames));
    // Zero is excluded because FrameTime divides by fps.
    Describe(AddValueOption(app, "--fps", NumberValue("--fps", &o->fps, [](double fps) { return fps > 0 && fps <= 1000; },
                                                      "a number above 0, at most 1000")),
             "N", "frames per second of host time", Number(o->fps));
    Describe(AddValueOption(app, "--bpm", NumberValue("--bpm", &o->bpm, [](double bpm) { return bpm > 0; },
                                                      "a number above 0")),
             "N",
             "tempo of the beat the host reports", Number(o->bpm));
    // Any finite number of seconds is accepted, negative ones included.
    Describe(AddValueOption(app, "--start-time",
                            NumberValue("--start-time", &o->startTime, [](double) { return true; }, "a number of seconds")),
             "SECONDS", "host time of the first frame", Number(o->startTime));
    AddSetOption(app, &o->sets);
    Describe(AddValueOption(
                 app, "--set-at", [o](const std::string& value) { AddTimedSet(o, "--set-at", value); }, true),
             "FRAME:Name=Value", "sets a parameter before that frame; repeatable");
    // Two values: the frame, then Name=Value; the same as --set-at FRAME:Name=Value.
    Describe(app.add_option_function<std::pair<std::string, std::string>>(
                    "--at",
                    [o](const std::pair<std::string, std::string>& at) {
                        AddTimedSet(o, "--at", at.first + ":" + at.second);
                    })
                 ->trigger_on_parse(),
             "FRAME Name=Value", "the same as --set-at FRAME:Name=Value");
    Describe(AddValueOption(app, "--ramp",
                            [o](const std::string& value) {
                                // The ':' is searched only after the '=', so a ':' before it does
                                // not split the range. "Speed=0:1" gives name "Speed", from "0"
                                // and to "1". An empty name, an empty from or an empty to are all
                                // refused.
                                const size_t equals = value.find('='),
                                             colon = value.find(':', equals == std::string::npos ? 0 : equals);
                                if (equals == std::string::npos || equals == 0 || colon == std::string::npos ||
                                    colon == equals + 1 || colon + 1 == value.size())
                                    ThrowBadValue("--ramp", value, "Name=FROM:TO");
                                RenderOptions::Ramp ramp{value.substr(0, equals), 0.0, 0.0,
                                                         value.substr(equals + 1, colon - equals - 1),
                                                         value.substr(colon + 1)};
                                // Labels of option parameters are resolved against the plugin.
                                if (!ParseNumber(ramp.fromText, &ramp.from)) ramp.from = std::nan("");
                                if (!ParseNumber(ramp.toText, &ramp.to)) ramp.to = std::nan("");
                                o->ramps.push_back(ramp);
                            },
                            true),
             "Name=FROM:TO",
             "moves a parameter linearly from the first frame to the last; options step through their "
             "entries, given by label or index");
    Describe(AddValueOption(app, "--out",
                            [o](const std::string& value) {
                                TextValue("--out", &o->outDir)(value);
                                // --out implies PNG frames, so "--out DIR" alone writes them.
                                o->framesPng = true;
                            }),
             "DIR", "writes the frames as DIR/frame_0000.png ...");
    Describe(app.add_flag("--frames-png", o->framesPng), "", "writes the frames as PNG files into --out, else into the current folder",
             "off");
    Describe(AddValueOption(app, "--video", TextValue("--video", &o->videoPath)), "FILE.mp4",
             "writes an H.264 video (ffmpeg), over black");
    Describe(AddValueOption(app, "--sheet",
                            [o](const std::string& value) {
                                if (!IsPngName(value)) ThrowBadValue("--sheet", value, "a file name ending in .png");
                                o->sheetPath = value;
                            }),
             "FILE.png",
             "writes a contact sheet of " + std::to_string(kSheetFrames) + " frames spread over the render, each beside its input");
    Describe(app.add_flag("--debug-context", o->debugContext), "", "a GL debug context: a debug error message fails the render",
             "off");
    Describe(app.add_flag("--check-host-state", o->checkHostState), "",
             "fails when the plugin leaves host GL state changed or draws outside its viewport", "off");
    Describe(app.add_flag("--verbose", o->verbose), "", "shows ffmpeg's own messages", "off");
    Describe(AddValueOption(app, "--timings", TextValue("--timings", &o->timingsPath)), "FILE.csv",
             "writes one row per frame: its wall milliseconds (GPU work finished) and the changes before it");
}

void AddCompareOptions(CLI::App& app, CompareOptions* o) {
    app.add_option("dir_a", o->folderA)->required();
    app.add_option("dir_b", o->folderB)->required();
    Describe(AddValueOption(app, "--tolerance",
                            [o](const std::string& value) {
                                if (!ParseWhole(value, 0, 255, &o->tolerance))
                                    ThrowBadValue("--tolerance", value, "a whole number of 1/255 steps, 0 to 255");
                            }),
             "N", "largest accepted difference, in steps of 1/255", std::to_string(o->tolerance));
    Describe(AddValueOption(app, "--max-over",
                            [o](const std::string& value) {
                                if (!ParseNumber(value, &o->maxOverPercent) ||
                                    !(o->maxOverPercent >= 0.0 && o->maxOverPercent <= 100.0))
                                    ThrowBadValue("--max-over", value, "a percentage of the values, 0 to 100");
                            }),
             "PERCENT", "share of values that may differ by more than the tolerance", "0");
}

// The default texts are built from `o`'s initial lists, before any callback can replace them.
void AddBenchOptions(CLI::App& app, BenchOptions* o) {
    app.add_option("plugin", o->pluginPath)->required();
    std::string sizes, configs;
    for (const auto& [width, height] : o->sizes) sizes += (sizes.empty() ? "" : ",") + SizeText(width, height);
    for (const std::string& name : o->configs) configs += (configs.empty() ? "" : ",") + name;
    Describe(AddValueOption(app, "--sizes",
                            [o](const std::string& value) {
                                // A given --sizes replaces the whole default list, so "--sizes
                                // 640x360" measures that size alone.
                                o->sizes.clear();
                                for (const std::string& item : SplitCommas(value)) {
                                    FFUInt32 width = 0, height = 0;
                                    if (!ParseSize(item, &width, &height))
                                        ThrowBadValue("--sizes", value, "sizes like 1280x720,1920x1080");
                                    o->sizes.emplace_back(width, height);
                                }
                            }),
             "WxH,...", "output sizes, each at most the GL's GL_MAX_TEXTURE_SIZE", sizes);
    Describe(AddValueOption(app, "--configs",
                            [o](const std::string& value) {
                                o->configs = SplitCommas(value);
                                // Each name must be a known configuration, and std::find over the
                                // names before it catches a repeat: "default,default" fails on its
                                // second item. An empty item fails the lookup.
                                for (auto name = o->configs.begin(); name != o->configs.end(); ++name)
                                    if (!FindBenchConfig(*name) || std::find(o->configs.begin(), name, *name) != name)
                                        ThrowBadValue("--configs", value,
                                                      "each of default, features, debris at most once, "
                                                      "comma-separated");
                            }),
             "NAME,...", "parameter configurations, in this order", configs);
    Describe(AddValueOption(app, "--frames",
                            [o](const std::string& value) {
                                // At least 30 and at most 1e6 frames, and a multiple of
                                // kPassTimesFrames: 60 passes and 45 fails. The timed frames then
                                // fill whole "passes ms:" lines.
                                if (!ParseWhole(value, kPassTimesFrames, 1e6, &o->frames) ||
                                    o->frames % kPassTimesFrames != 0)
                                    ThrowBadValue("--frames", value, "a multiple of " + std::to_string(kPassTimesFrames));
                            }),
             "N", "timed frames per size and configuration, a multiple of " + std::to_string(kPassTimesFrames),
             std::to_string(o->frames));
    AddSetOption(app, &o->sets);
    Describe(AddValueOption(app, "--json",
                            [o](const std::string& value) {
                                if (value.empty()) ThrowBadValue("--json", value, "a file name");
                                o->jsonPath = value;
                            }),
             "FILE", "also writes the figures as JSON");
    Describe(app.add_flag("--moving", o->moving), "", "the performer dances during the timed frames", "off");
    Describe(app.add_flag("--verbose", o->verbose), "", "also shows the plugin's own pass-time lines", "off");
    Describe(app.add_flag("--sweep", o->sweep), "",
             "moves every parameter in turn on one instance and counts the builds after the first frames", "off");
    Describe(AddValueOption(app, "--size",
                            [o](const std::string& value) {
                                if (!ParseSize(value, &o->sweepWidth, &o->sweepHeight))
                                    ThrowBadValue("--size", value, kSizeForm);
                                // Recorded so that ParseCommandLine can refuse --size given
                                // without --sweep.
                                o->sweepSizeGiven = true;
                            }),
             "WIDTHxHEIGHT", "the size of --sweep", SizeText(o->sweepWidth, o->sweepHeight));
}

}  // namespace

// `info` has only the plugin path and `help` has no options at all; `play` is registered by
// AddPlayOptions.
void AddCommandOptions(CLI::App& app, CommandLine::Command command, CommandLine* line) {
    using Command = CommandLine::Command;
    switch (command) {
    case Command::Compare: AddCompareOptions(app, &line->compare); break;
    case Command::Bench: AddBenchOptions(app, &line->bench); break;
    case Command::Render: AddRenderOptions(app, &line->options); break;
    case Command::Play: AddPlayOptions(app, &line->play); break;
    case Command::Info: app.add_option("plugin", line->options.pluginPath)->required(); break;
    case Command::Help: break;
    }
}

// With a start time of 0 and 30 fps, frame 45 falls at 1.5 s.
double FrameTime(const RenderOptions& options, int index) { return options.startTime + index / options.fps; }

double BarPhase(double time, double bpm) {
    // One bar is four beats of 60/bpm seconds, so bars pass at bpm/240 per second. At 120 bpm, 1.5
    // s is 0.75 bars, giving phase 0.75; 2.5 s is 1.25 bars, giving phase 0.25. floor keeps a
    // negative time in [0, 1) as well: -0.25 bars gives 0.75.
    const double bars = time * bpm / 240.0;  // four beats a bar
    return bars - std::floor(bars);
}

// Help gathers every command's usage lines with no option tables. A single command gets its own
// lines plus a table built on a fresh CommandLine, so the defaults shown are the built-in ones.
// The validate line appears only in the general help.
std::string UsageText(CommandLine::Command command) {
    using Command = CommandLine::Command;
    std::string text = "usage:\n";
    if (command == Command::Help || command == Command::Info) text += "  fxhost info PLUGIN\n";
    if (command == Command::Help || command == Command::Render)
        text += "  fxhost render PLUGIN [--input synthetic|IMAGE|VIDEO] [--size 1280x720] [--frames 60]\n"
                "                [--fps 30] [--set Name=Value]... [--set-at FRAME:Name=Value]...\n"
                "                [--at FRAME Name=Value]... [--ramp Name=FROM:TO]... [--bpm 120]\n"
                "                [--start-time 0] [--out DIR]\n"
                "                [--frames-png] [--video FILE.mp4] [--sheet FILE.png] [--debug-context]\n"
                "                [--check-host-state] [--timings FILE.csv] [--verbose]\n"
                "                (an image or video input is stretched to --size, a video resampled to --fps)\n";
    if (command == Command::Help || command == Command::Compare) text += "  fxhost compare DIR_A DIR_B [--tolerance 0] [--max-over 0]\n";
    if (command == Command::Help || command == Command::Bench)
        text += "  fxhost bench PLUGIN [--sizes 1280x720,1920x1080,3840x2160] [--configs default,features,debris]\n"
                "               [--frames 30] [--set Name=Value]... [--moving] [--json FILE] [--verbose]\n"
                "  fxhost bench PLUGIN --sweep [--size 320x180] [--set Name=Value]...\n";
    if (command == Command::Help || command == Command::Play) text += PlayUsageLines();
    if (command == Command::Help)
        text += "  fxhost validate PLUGIN [--level 1..10] [--seed N] [--only GROUP,...] [--report FILE.json]\n";
    if (command == Command::Help) text += "  fxhost COMMAND --help\n  fxhost --version\n";
    if (command == Command::Help || command == Command::Render || command == Command::Bench)
        text += "every frame's GL work is finished (glFinish) before the next, as a host's buffer swap bounds\n"
                "the frames in flight (render, bench and validate alike)\n";
    if (command == Command::Help) return text;
    CommandLine defaults;
    CLI::App app;
    AddCommandOptions(app, command, &defaults);
    const std::string options = OptionLines(app);
    // `info` registers no named options, so its text has no "options:" heading.
    return options.empty() ? text : text + "options:\n" + options;
}

// `form` is shown after the option's name, and a default only when it is not empty. The option is
// returned so that calls can be chained.
CLI::Option* Describe(CLI::Option* option, const std::string& form, const std::string& what,
                      const std::string& byDefault) {
    option->type_name(form)->description(what);
    if (!byDefault.empty()) option->default_str(byDefault);
    return option;
}

// Only named options are listed, and the help flag is skipped. Each head is padded to the longest
// head plus two spaces: beside "--size WIDTHxHEIGHT" (19 characters), "--fps N" gets 14 spaces.
std::string OptionLines(const CLI::App& app) {
    const auto named = [](const CLI::Option* option) { return option->nonpositional(); };
    std::vector<std::pair<std::string, std::string>> lines;
    size_t width = 0;
    for (const CLI::Option* option : app.get_options(named)) {
        if (option == app.get_help_ptr()) continue;
        std::string head = option->get_name();
        if (!option->get_type_name().empty()) head += " " + option->get_type_name();
        std::string tail = option->get_description();
        if (!option->get_default_str().empty()) tail += " (default " + option->get_default_str() + ")";
        width = std::max(width, head.size());
        lines.emplace_back(head, tail);
    }
    std::string text;
    for (const auto& [head, tail] : lines) text += "  " + head + std::string(width + 2 - head.size(), ' ') + tail + "\n";
    return text;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    // Any argument counts, even one meant as another option's value.
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

void ThrowBadValue(const std::string& option, const std::string& value, const std::string& why) {
    // Every option callback throws this; ParseCommandArguments catches it. The message reads, for
    // example: bad value for --fps: "0" (a number above 0, at most 1000).
    throw CommandLineFault("bad value for " + option + ": \"" + value + "\"" + (why.empty() ? "" : " (" + why + ")"));
}

CLI::Option* AddValueOption(CLI::App& app, const std::string& name, std::function<void(const std::string&)> take,
                            bool repeatable) {
    if (!repeatable) {
        // Given twice, the last value counts; the user hears of it, with both.
        auto first = std::make_shared<std::string>();
        auto given = std::make_shared<bool>(false);
        take = [name, take = std::move(take), first, given](const std::string& value) {
            if (*given)
                std::cerr << "fxhost: warning: " << name << " given twice, \"" << *first << "\" and \"" << value
                          << "\": the last counts\n";
            *first = value;
            *given = true;
            // The warning comes before `take`, so a bad second value first warns and then fails.
            take(value);
        };
    }
    // trigger_on_parse runs `take` for each occurrence as it is parsed, so repeatable options see
    // every value in order.
    return app.add_option_function<std::string>(name, std::move(take))->trigger_on_parse();
}

bool ParseCommandArguments(CLI::App& app, const std::string& needs, const std::vector<std::string>& args,
                           std::string* error) {
    // Without arguments this removes CLI11's help flag; "--help" has already been handled by
    // AsksForHelp before this runs.
    app.set_help_flag();  // each command's --help is found before its arguments are read
    // Unknown arguments are kept in remaining() instead of thrown, so that only the first can be
    // reported below, in fxhost's own words.
    app.allow_extras();   // reported below, one at a time
    // CLI11 reads the arguments from the back. "--name=" becomes "--name" and
    // an empty value: CLI11 alone would take the next argument as the value.
    std::vector<std::string> reversed;
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
        // Only an argument longer than "--=" whose single '=' is its last character is rewritten.
        // "--out=" becomes "--out" and "". The empty item is pushed first because the list is
        // reversed, so that it ends up after the name. TextValue then refuses it by name.
        if (arg->size() > 3 && arg->compare(0, 2, "--") == 0 && arg->back() == '=' &&
            arg->find('=') == arg->size() - 1) {
            reversed.emplace_back();
            reversed.push_back(arg->substr(0, arg->size() - 1));
        } else {
            reversed.push_back(*arg);
        }
    }
    try {
        app.parse(reversed);
    } catch (const CommandLineFault& fault) {
        *error = fault.what();
        return false;
    } catch (const CLI::RequiredError&) {
        *error = needs;
        return false;
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // Too few values: CLI11 names the option first, "--fps: 1 required TEXT missing".
        *error = mismatch.what();
        for (const CLI::Option* option : app.get_options()) {
            if (error->rfind(option->get_name() + ":", 0) != 0) continue;
            const bool several = option->get_items_expected_max() > 1;
            *error = option->get_name() + " needs " + (several ? option->get_type_name() : "a value");
            break;
        }
        return false;
    } catch (const CLI::ParseError& fault) {
        *error = fault.what();
        return false;
    }
    const std::vector<std::string> extras = app.remaining();
    if (extras.empty()) return true;
    const auto named = [](const CLI::Option* option) { return option->nonpositional(); };
    const bool hasOptions = !app.get_options(named).empty();
    std::string first = extras.front();
    // Only the first extra argument is reported. When the command has named options, a "--" word
    // is an unknown option, shown without its "=value": "--foo=3" gives "unknown option --foo".
    // For `info`, which has none, the word is an unexpected argument.
    if (first.size() > 2 && first.rfind("--", 0) == 0 && hasOptions) {
        // With no '=' in the word, find gives npos and the min keeps the whole word.
        first.resize(std::min(first.find('='), first.size()));
        *error = "unknown option " + first;
    } else {
        *error = "unexpected argument \"" + first + "\"";
    }
    return false;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
    using Command = CommandLine::Command;
    *out = CommandLine();
    // No arguments, or a request for help, return true with `*out` left at its defaults.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") return true;
    // Only these five words are commands here; any other first word is refused below.
    const std::pair<const char*, Command> commands[] = {
        {"info", Command::Info}, {"render", Command::Render}, {"compare", Command::Compare}, {"bench", Command::Bench},
        {"play", Command::Play}};
    const auto named = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const auto& command) { return args[0] == command.first; });
    if (named == std::end(commands)) {
        *error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    // "fxhost COMMAND ... --help": that command's usage, whatever else is there.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // A help request anywhere after the command wins: nothing else is parsed, so faults in the
    // other arguments go unreported.
    if (AsksForHelp(rest)) {
        out->helpFor = named->second;
        return true;
    }
    out->command = named->second;
    CLI::App app;
    AddCommandOptions(app, out->command, out);
    if (!ParseCommandArguments(
            app, out->command == Command::Compare ? "compare needs two frame folders" : args[0] + " needs a plugin path",
            rest, error))
        return false;
    // Checked after parsing, since the two flags may come in either order.
    if (out->command == Command::Bench && out->bench.sweepSizeGiven && !out->bench.sweep) {
        *error = "--size is for bench --sweep; bench measures --sizes";
        return false;
    }
    return out->command != Command::Play || CheckPlayOptions(out->play, error);
}

bool RunInfo(const std::string& pluginPath, std::ostream& out, std::string* error) {
    Session session;
    // The viewport is only needed for display names; without an instance DescribePlugin still
    // gives types, defaults and ranges.
    if (!session.Open(pluginPath, ContextOptions(), error)) return false;
    PluginDescription description;
    if (!DescribePlugin(session.Library(), nullptr, &description, error)) return false;
    // Display names need an instance.
    const FFGLViewportStruct viewport{0, 0, kInfoViewportWidth, kInfoViewportHeight};
    std::string instantiateError;
    const bool instantiated = session.Instantiate(viewport, &instantiateError);
    // A failed instantiation still prints the description gathered without an instance; only
    // afterwards does it answer false with that error.
    if (instantiated && !DescribePlugin(session.Library(), session.Instance(), &description, error)) return false;
    PrintDescription(pluginPath, description, out);
    if (!instantiated) {
        *error = instantiateError;
        return false;
    }
    return true;
}

namespace {

// Every --set, --set-at and --ramp names a parameter of the plugin with a
// value it takes, at a frame the render reaches: checked before the first
// frame. Ramps come back with their ends as numbers (option labels as their
// indices). A value outside a parameter's range is sent as it is, with a
// warning on `warnings`.
bool CheckParameterChanges(const RenderOptions& options, const PluginDescription& description,
                           std::vector<RenderOptions::Ramp>* ramps, std::ostream& warnings, std::string* error) {
    // `param` and `number` are scratch outputs reused by every ResolveParamValue call; `range`
    // collects the out-of-range warnings.
    const ParamInfo* param = nullptr;
    float number = 0.0f;
    RangeWarnings range;
    for (const auto& [name, value] : options.sets) {
        if (!ResolveParamValue(description, name, value, &param, &number, error)) return false;
        range.Check(*param, number, warnings);
    }
    for (const RenderOptions::TimedSet& set : options.timedSets) {
        // For example, with 60 frames, frame 60 is refused as past the last frame 59.
        if (set.frame >= options.frames) {
            *error = "--set-at frame " + std::to_string(set.frame) + " is past the last frame " +
                     std::to_string(options.frames - 1);
            return false;
        }
        if (!ResolveParamValue(description, set.name, set.value, &param, &number, error)) return false;
        range.Check(*param, number, warnings);
    }
    ramps->clear();
    // Each ramp is copied, so the resolved ends go into `*ramps` and `options` stays as typed.
    for (RenderOptions::Ramp ramp : options.ramps) {
        // Options ramp through their indices: both ends must be one, given
        // as a label or a number (rounded).
        const ParamInfo* found = description.FindParam(ramp.name);
        const bool option = found && found->type == FF_TYPE_OPTION;
        // Each pair points into the local `ramp`, so writing through `end` updates the copy pushed
        // below.
        for (auto [end, text] : {std::make_pair(&ramp.from, &ramp.fromText), std::make_pair(&ramp.to, &ramp.toText)}) {
            // A number stays as it is; only its parameter is checked ("0").
            const bool given = std::isfinite(*end);
            // A label is resolved as typed. A number on an option becomes its rounded index as
            // text. A number on any other parameter keeps its value, and "0" is resolved only to
            // check that the name exists. With labels {"A", "B", "C"}, "Mode=A:2" becomes the ramp
            // 0 to 2.
            const std::string value = !given ? *text : option ? std::to_string(std::lround(*end)) : "0";
            if (!ResolveParamValue(description, ramp.name, value, &param, &number, error)) return false;
            if (option || !given) *end = number;
            range.Check(*param, float(*end), warnings);
        }
        ramps->push_back(ramp);
    }
    return true;
}

// Frames of an earlier, longer render in the --out folder stay there, beside
// this render's: said once, nothing deleted.
void WarnOfOlderFrames(const RenderOptions& options, std::ostream& warnings) {
    std::error_code code;
    int beyond = 0, first = -1;
    // The error_code form ends the scan quietly when the folder cannot be read or does not exist
    // yet.
    for (std::filesystem::directory_iterator it(PathFromUtf8(options.outDir), code), end; !code && it != end;
         it.increment(code)) {
        const std::string name = Utf8FromPath(it->path().filename());
        int index = -1;
        char tail = 0;
        // Only names of the form frame_N.png with N at or past this render's frame count are
        // counted.
        if (std::sscanf(name.c_str(), "frame_%d.pn%c", &index, &tail) != 2 || tail != 'g' || index < options.frames)
            continue;
        ++beyond;
        first = first < 0 ? index : std::min(first, index);
    }
    if (beyond == 0) return;
    char name[32];
    // With 60 frames and a folder holding frame_0000.png to frame_0099.png, the warning reports 40
    // frames, starting from frame_0060.png.
    std::snprintf(name, sizeof name, "frame_%04d.png", first);
    warnings << "fxhost: warning: " << options.outDir << " already holds " << beyond << " frame"
             << (beyond == 1 ? "" : "s") << " beyond this render's " << options.frames << " (from " << name
             << "); they are left as they are\n"
             << std::flush;
}

// Whether a render writes anything: frames, a video or a sheet.
bool WritesSomething(const RenderOptions& options) {
    return options.framesPng || !options.videoPath.empty() || !options.sheetPath.empty();
}

// Every output path can be written, checked before the first frame: folders
// are made, the files probed.
bool PrepareOutputs(const RenderOptions& options, std::string* error) {
    // The probes run before any frame is rendered, so a bad path fails at once instead of after
    // the whole render. The folder is probed with the first frame's name.
    if (options.framesPng && !PrepareOutputFolder(options.outDir, "frame_0000.png", error)) return false;
    if (!options.videoPath.empty() && !PrepareOutputFile(options.videoPath, error)) return false;
    return options.sheetPath.empty() || PrepareOutputFile(options.sheetPath, error);
}

}  // namespace

bool CheckSizeFitsGL(const std::string& option, FFUInt32 width, FFUInt32 height, std::string* error) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // The query needs the session's current GL context. A limit of 0 or less, meaning none was
    // reported, lets every size through. With 16384, a size of 20000x100 fails.
    if (largest <= 0 || (width <= FFUInt32(largest) && height <= FFUInt32(largest))) return true;
    *error = option + " " + SizeText(width, height) + " is larger than this GL's GL_MAX_TEXTURE_SIZE " +
             std::to_string(largest) + " (" + kSizeForm + ", each at most " + std::to_string(largest) + ")";
    return false;
}

// The order matters. The size and the parameter changes are checked against the plugin's
// description before any instance exists, and only these two faults set `*usageFault`. Outputs are
// probed before the first frame. Parameters are described again after instantiation, and the --set
// values are applied to the instance before the first frame.
bool RunRender(const RenderOptions& options, std::ostream& out, std::ostream& progress, Progress::Style progressStyle,
               std::string* error, bool* usageFault) {
    Session session;
    ContextOptions contextOptions;
    contextOptions.debug = options.debugContext;
    if (!session.Open(options.pluginPath, contextOptions, error)) return false;
    if (options.debugContext && !session.debug.Install(error)) return false;
    if (!CheckSizeFitsGL("--size", options.width, options.height, error)) {
        if (usageFault) *usageFault = true;
        return false;
    }
    if (!session.surface.Create(options.width, options.height, error)) return false;

    PluginDescription description;
    if (!DescribePlugin(session.Library(), nullptr, &description, error)) return false;
    std::vector<RenderOptions::Ramp> ramps;
    if (!CheckParameterChanges(options, description, &ramps, progress, error)) {
        if (usageFault) *usageFault = true;
        return false;
    }
    // One input at most is fed. A plugin with maxInputs of 0 gets no input, and no source is
    // opened for it.
    if (description.minInputs > 1) {
        *error = "plugin needs " + std::to_string(description.minInputs) + " inputs; fxhost provides one";
        return false;
    }
    if (!PrepareOutputs(options, error)) return false;
    if (options.framesPng) WarnOfOlderFrames(options, progress);
    const bool withInput = description.maxInputs >= 1;
    if (!session.Instantiate(session.surface.Viewport(), error)) return false;
    if (!session.debug.CheckNoErrors("instantiation", error)) return false;
    if (!DescribePlugin(session.Library(), session.Instance(), &description, error)) return false;
    for (const auto& [name, value] : options.sets)
        if (!SetParamByName(session.Library(), session.Instance(), description, name, value, error)) return false;
    FrameTimings timings;
    if (!options.timingsPath.empty() && !timings.Open(options.timingsPath, error)) return false;
    // The --set changes are recorded up front, so the first timing row lists them.
    for (const auto& [name, value] : options.sets) timings.Change(name + "=" + value);

    FrameSource source;
    if (withInput && !source.Open(options.input, options.width, options.height, options.fps, error, options.verbose))
        return false;
    const std::string conversion = source.ConversionNote();
    if (!conversion.empty()) progress << conversion << "\n" << std::flush;
    const std::string loop = source.LoopNote(options.frames);
    if (!loop.empty()) progress << loop << "\n" << std::flush;

    VideoWriter video;
    if (!options.videoPath.empty() &&
        !video.Open(options.videoPath, options.width, options.height, options.fps, error, options.verbose))
        return false;
    if (!WritesSomething(options))
        progress << "fxhost: this render writes nothing (no --out DIR, --video FILE.mp4 or --sheet FILE.png)\n"
                 << std::flush;
    // Thumbnails are about 320 pixels wide: 1280 gives a divisor of 4, 1920 gives 6 and 3840 gives
    // 12, while 400 rounds to 1, the smallest allowed.
    const std::vector<int> sheetIndices = options.sheetPath.empty() ? std::vector<int>() : SheetFrames(options.frames);
    const FFUInt32 sheetDivisor = std::max<FFUInt32>(1, FFUInt32(std::lround(options.width / 320.0)));
    std::vector<Image> thumbnails;

    // Without an output, no pixels are read back, so the GPU read-back does not slow a render that
    // writes nothing.
    const bool needPixels = options.framesPng || !options.videoPath.empty() || !sheetIndices.empty();
    std::vector<uint8_t> input, output;
    Progress report(progress, progressStyle, options.frames);
    const auto started = std::chrono::steady_clock::now();
    int rendered = 0;
    // Interrupted() is checked between frames only, so a frame once begun is finished and counted.
    for (int i = 0; i < options.frames && !Interrupted(); ++i) {
        const std::string frameName = "frame " + std::to_string(i);
        const double time = FrameTime(options, i);
        // The time goes only to plugins that declare setTime; the beat information goes to every
        // plugin.
        if (description.setTime) session.Library().CallPointer(FF_SET_TIME, &time, session.Instance());
        const SetBeatinfoStruct beat{float(options.bpm), float(BarPhase(time, options.bpm))};
        session.Library().CallPointer(FF_SET_BEATINFO, &beat, session.Instance());

        // Ramps move linearly from their first value on the first frame to
        // their last on the last frame; option parameters step through indices.
        for (const RenderOptions::Ramp& ramp : ramps) {
            // A single frame would otherwise divide by zero. Over 5 frames, t runs 0, 0.25, 0.5,
            // 0.75, 1.
            const double t = options.frames > 1 ? double(i) / (options.frames - 1) : 0.0;
            const ParamInfo* param = description.FindParam(ramp.name);
            double value = ramp.from + (ramp.to - ramp.from) * t;
            // Rounding is half away from zero: from 0 to 2 over 5 frames, the raw values 0, 0.5,
            // 1, 1.5, 2 become 0, 1, 1, 2, 2.
            if (param->type == FF_TYPE_OPTION) value = std::round(value);
            // A ranged value moves every frame, an option only when it steps.
            if (timings.IsOpen()) {
                // On frame 0, `before` is NaN and never equals the value, so the ramp's first
                // value is always logged.
                const double before =
                    i > 0 ? ramp.from + (ramp.to - ramp.from) * (i - 1.0) / (options.frames - 1) : NAN;
                if (param->type != FF_TYPE_OPTION || value != std::round(before))
                    timings.Change(param->name + "=" + std::to_string(value));
            }
            if (!SetParamValue(session.Library(), session.Instance(), param->id, float(value))) {
                *error = frameName + ": plugin refused " + param->name + " = " + std::to_string(value) + " (code 8)";
                return false;
            }
        }
        // Timed sets come after the ramps, so a --set-at on a ramped parameter overrides that
        // frame's ramp value; the ramp sets it again on the next frame.
        for (const RenderOptions::TimedSet& set : options.timedSets)
            if (set.frame == i) {
                if (!SetParamByName(session.Library(), session.Instance(), description, set.name, set.value, error))
                    return false;
                if (timings.IsOpen()) timings.Change(set.name + "=" + set.value);
            }
        if (withInput) {
            if (!source.Next(i, &input, error)) return false;
            session.surface.UploadInput(input.data());
        }
        // Only the plugin's processing is timed; the input upload before it and the read-back
        // after it are left out.
        timings.Start();
        const FFUInt32 answer = session.surface.Process(session.Library(), session.Instance(), withInput);
        timings.Stop(i);
        if (answer != FF_SUCCESS) {
            *error = frameName + ": process OpenGL (code 17) failed";
            return false;
        }
        if (!session.debug.CheckNoErrors(frameName, error)) return false;
        if (options.checkHostState && !session.surface.CheckFrame(frameName, error)) return false;
        if (needPixels) session.surface.ReadOutput(&output);
        if (options.framesPng) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.png", i);
            // The path is built through std::filesystem, so a folder with a non-ASCII name works
            // the same on every platform.
            const std::string path = Utf8FromPath(PathFromUtf8(options.outDir) / name);
            if (!WritePNG(path, options.width, options.height, output.data(), error)) return false;
        }
        if (!options.videoPath.empty() && !video.Write(output.data(), error)) return false;
        // Each frame beside its input: a keyed input's own look (the dancer's
        // checked dress, the checker of transparency) is not the effect's.
        if (std::find(sheetIndices.begin(), sheetIndices.end(), i) != sheetIndices.end()) {
            Image frame = Downscale(Image{options.width, options.height, output}, sheetDivisor);
            // With an input, each sheet cell holds the downscaled input on the left and the frame
            // on the right.
            thumbnails.push_back(withInput ? SideBySide(Downscale(Image{options.width, options.height, input}, sheetDivisor),
                                                        frame)
                                           : std::move(frame));
        }

        // Elapsed time since the first frame, for the progress report's rate.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        report.Update(i + 1, seconds);
        rendered = i + 1;
    }
    report.Finish();
    // The timings are closed after the loop and before the summary lines, so that a write fault
    // fails the render.
    if (!timings.Close(error)) return false;
    if (!options.timingsPath.empty()) out << "timings: " << options.timingsPath << "\n";

    if (options.checkHostState)
        out << "host state: checked after each of the " << rendered
            << " frames: passed (host GL state unchanged, nothing drawn outside the viewport)\n";
    if (options.framesPng) out << "frames: " << options.outDir << "/frame_0000.png ...\n";
    if (!options.videoPath.empty()) {
        // The video is closed here even after an interrupt, so it holds every frame rendered so
        // far.
        if (!video.Close(error)) return false;
        out << "video: " << options.videoPath << "\n";
    }
    if (!options.sheetPath.empty()) {
        if (!WriteContactSheet(options.sheetPath, thumbnails, kSheetColumns, 1, error)) return false;
        out << "contact sheet: " << options.sheetPath << "\n";
    }
    // An interrupt stops after the frame it came in; the video and the sheet
    // above hold the frames so far.
    if (Interrupted())
        progress << "fxhost: interrupted after " << rendered << " of " << options.frames << " frames\n" << std::flush;
    return true;
}

namespace {

// A share in percent with three significant digits ("0.0123", "0.1").
std::string PercentText(double percent) {
    char text[32];
    // Three significant digits: 0.012345 gives "0.0123", 12.345 gives "12.3" and 100 gives "100".
    std::snprintf(text, sizeof text, "%.3g", percent);
    return text;
}

}  // namespace

bool RunCompare(const CompareOptions& options, std::ostream& out, std::string* error) {
    FrameComparison result;
    if (!CompareFrameFolders(options.folderA, options.folderB, options.tolerance, &result, error)) return false;
    out << "compared " << result.frames << " frames of " << result.width << "x" << result.height << "\n";
    // A worst difference of 0 passes whatever the allowed share is, and reports no location.
    if (result.worst == 0) {
        out << "worst difference 0/255: identical\n";
        return true;
    }
    const std::string where = result.worstFrame + " x " + std::to_string(result.worstX) + " y " +
                              std::to_string(result.worstY) + " " + ChannelName(result.worstChannel) + " (" +
                              std::to_string(result.worstA) + " vs " + std::to_string(result.worstB) + ")";
    out << "worst difference " << result.worst << "/255 at " << where << "\n"
        << "values differing: " << result.valuesDiffering << " of " << result.valuesCompared << "\n"
        << "values over " << options.tolerance << "/255: " << result.valuesOverTolerance << " ("
        << PercentText(result.OverPercent()) << " %, at most " << PercentText(options.maxOverPercent) << " % allowed)\n";
    // With the default allowance of 0 %, any value over the tolerance fails. The share is added to
    // the error only when some share was allowed.
    if (!result.Passed(options.maxOverPercent)) {
        *error = std::to_string(result.valuesOverTolerance) + " values in " +
                 std::to_string(result.framesOverTolerance) + " frames differ by more than " +
                 std::to_string(options.tolerance) + "/255 (worst " + std::to_string(result.worst) + "/255 at " +
                 where + ")";
        if (options.maxOverPercent > 0.0)
            *error += ", " + PercentText(result.OverPercent()) + " % of the values, over the " +
                      PercentText(options.maxOverPercent) + " % allowed";
        return false;
    }
    return true;
}

}  // namespace fxhost
