// The fxhost commands, each over a Session.
#include "Commands.h"

#include "FrameCompare.h"
#include "ImageIO.h"
#include "Progress.h"
#include "PluginQuery.h"
#include "Session.h"
#include "Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>

namespace fxhost {

namespace {

constexpr int kSheetFrames = 24;
constexpr int kSheetColumns = 6;
constexpr FFUInt32 kInfoViewportWidth = 320, kInfoViewportHeight = 180;

std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string DefaultText(const ParamInfo& param) {
    if (param.type == FF_TYPE_TEXT || param.type == FF_TYPE_FILE) return "\"" + param.defaultText + "\"";
    if (param.type == FF_TYPE_OPTION) {
        const auto index = static_cast<long>(std::lround(param.defaultValue));
        const std::string label = index >= 0 && size_t(index) < param.elementNames.size()
                                      ? param.elementNames[size_t(index)]
                                      : std::string("?");
        return label + " (" + std::to_string(index) + ")";
    }
    return Number(param.defaultValue);
}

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

    size_t nameWidth = 4, displayWidth = 12, defaultWidth = 7;
    for (const ParamInfo& p : d.params) {
        nameWidth = std::max(nameWidth, p.name.size());
        displayWidth = std::max(displayWidth, p.displayName.size());
        defaultWidth = std::max(defaultWidth, DefaultText(p).size());
    }
    const auto row = [&](const std::string& index, const std::string& name, const std::string& display,
                         const std::string& type, const std::string& def, const std::string& range) {
        out << std::right << std::setw(3) << index << "  " << std::left << std::setw(int(nameWidth)) << name << "  "
            << std::setw(int(displayWidth)) << display << "  " << std::setw(6) << type << "  "
            << std::setw(int(defaultWidth)) << def << "  " << range << "\n";
    };
    row("#", "Name", "Display name", "Type", "Default", "Range / options");
    for (const ParamInfo& p : d.params)
        row(std::to_string(p.id), p.name, p.displayName, ParamTypeName(p.type), DefaultText(p), RangeText(p));
}

bool CheckDebug(Session& session, const std::string& where, std::string* error) {
    const std::vector<std::string> errors = session.debug.TakeErrors();
    if (errors.empty()) return true;
    *error = where + ": " + errors.front();
    if (errors.size() > 1) *error += " (and " + std::to_string(errors.size() - 1) + " more)";
    return false;
}

bool MakeParentDirectory(const std::string& path, std::string* error) {
    const std::filesystem::path parent = PathFromUtf8(path).parent_path();
    if (parent.empty()) return true;
    std::error_code code;
    std::filesystem::create_directories(parent, code);
    if (code) {
        *error = "cannot create directory " + Utf8FromPath(parent) + ": " + code.message();
        return false;
    }
    return true;
}

// Frame indices for the contact sheet, spread evenly over the render.
std::vector<int> SheetFrames(int frames) {
    const int count = std::min(frames, kSheetFrames);
    std::vector<int> indices;
    for (int k = 0; k < count; ++k)
        indices.push_back(count == 1 ? 0 : int(std::lround(double(k) * (frames - 1) / (count - 1))));
    return indices;
}

bool ParseSize(const std::string& text, FFUInt32* width, FFUInt32* height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 16384 || h > 16384)
        return false;
    *width = w;
    *height = h;
    return true;
}

// The items of a comma-separated list; "" is one empty item.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

bool ParseNumber(const std::string& text, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

bool ParseCompare(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
    out->command = CommandLine::Command::Compare;
    if (args.size() < 3 || args[1].rfind("--", 0) == 0 || args[2].rfind("--", 0) == 0) {
        *error = "compare needs two frame folders";
        return false;
    }
    CompareOptions& o = out->compare;
    o.folderA = args[1];
    o.folderB = args[2];
    for (size_t i = 3; i < args.size(); ++i) {
        std::string option = args[i], value;
        if (const size_t equals = option.find('='); equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        } else if (option == "--tolerance") {
            if (i + 1 >= args.size()) {
                *error = option + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (option != "--tolerance") {
            *error = option.rfind("--", 0) == 0 ? "unknown option " + option : "unexpected argument \"" + option + "\"";
            return false;
        }
        double number = 0.0;
        if (!ParseNumber(value, &number) || number < 0 || number > 255 || number != std::floor(number)) {
            *error = "bad value for --tolerance: \"" + value + "\" (a whole number of 1/255 steps, 0 to 255)";
            return false;
        }
        o.tolerance = int(number);
    }
    return true;
}

bool ParseBench(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
    out->command = CommandLine::Command::Bench;
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        *error = "bench needs a plugin path";
        return false;
    }
    BenchOptions& o = out->bench;
    o.pluginPath = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        std::string option = args[i], value;
        if (option.rfind("--", 0) != 0) {
            *error = "unexpected argument \"" + option + "\"";
            return false;
        }
        if (option == "--moving") {
            o.moving = true;
            continue;
        }
        if (const size_t equals = option.find('='); equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        } else if (option == "--sizes" || option == "--configs" || option == "--frames" || option == "--set" ||
                   option == "--json") {
            if (i + 1 >= args.size()) {
                *error = option + " needs a value";
                return false;
            }
            value = args[++i];
        }
        const auto bad = [&](const std::string& why) {
            *error = "bad value for " + option + ": \"" + value + "\"" + (why.empty() ? "" : " (" + why + ")");
            return false;
        };
        if (option == "--sizes") {
            o.sizes.clear();
            for (const std::string& item : SplitCommas(value)) {
                FFUInt32 width = 0, height = 0;
                if (!ParseSize(item, &width, &height)) return bad("sizes like 1280x720,1920x1080");
                o.sizes.emplace_back(width, height);
            }
        } else if (option == "--configs") {
            o.configs = SplitCommas(value);
            for (auto name = o.configs.begin(); name != o.configs.end(); ++name)
                if (!FindBenchConfig(*name) || std::find(o.configs.begin(), name, *name) != name)
                    return bad("each of default, features, debris at most once, comma-separated");
        } else if (option == "--json") {
            if (value.empty()) return bad("a file name");
            o.jsonPath = value;
        } else if (option == "--frames") {
            double number = 0.0;
            if (!ParseNumber(value, &number) || number < kPassTimesFrames || number > 1e6 ||
                number != std::floor(number) || std::fmod(number, kPassTimesFrames) != 0.0)
                return bad("a multiple of " + std::to_string(kPassTimesFrames));
            o.frames = int(number);
        } else if (option == "--set") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) return bad("Name=Value");
            o.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            *error = "unknown option " + option;
            return false;
        }
    }
    return true;
}

}  // namespace

double FrameTime(const RenderOptions& options, int index) { return options.startTime + index / options.fps; }

double BarPhase(double time, double bpm) {
    const double bars = time * bpm / 240.0;  // four beats a bar
    return bars - std::floor(bars);
}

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
                "                [--check-host-state]\n";
    if (command == Command::Help || command == Command::Compare) text += "  fxhost compare DIR_A DIR_B [--tolerance 0]\n";
    if (command == Command::Help || command == Command::Bench)
        text += "  fxhost bench PLUGIN [--sizes 1280x720,1920x1080,3840x2160] [--configs default,features,debris]\n"
                "               [--frames 30] [--set Name=Value]... [--moving] [--json FILE]\n";
    if (command == Command::Help)
        text += "  fxhost validate PLUGIN [--level 1..10] [--seed N] [--only GROUP,...] [--report FILE.json]\n";
    if (command == Command::Help) text += "  fxhost COMMAND --help\n";
    return text;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
    *out = CommandLine();
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") return true;
    // "fxhost COMMAND ... --help": that command's usage, whatever else is there.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--help" && args[i] != "-h") continue;
        const std::pair<const char*, CommandLine::Command> commands[] = {{"info", CommandLine::Command::Info},
                                                                          {"render", CommandLine::Command::Render},
                                                                          {"compare", CommandLine::Command::Compare},
                                                                          {"bench", CommandLine::Command::Bench}};
        for (const auto& [name, command] : commands) {
            if (args[0] != name) continue;
            out->helpFor = command;
            return true;
        }
    }
    if (args[0] == "info") out->command = CommandLine::Command::Info;
    else if (args[0] == "render") out->command = CommandLine::Command::Render;
    else if (args[0] == "compare") return ParseCompare(args, out, error);
    else if (args[0] == "bench") return ParseBench(args, out, error);
    else {
        *error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        *error = args[0] + " needs a plugin path";
        return false;
    }
    RenderOptions& o = out->options;
    o.pluginPath = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        std::string option = args[i], value;
        const bool flag = option == "--frames-png" || option == "--debug-context" || option == "--check-host-state";
        if (out->command == CommandLine::Command::Info || option.rfind("--", 0) != 0) {
            *error = "unexpected argument \"" + option + "\"";
            return false;
        }
        if (const size_t equals = option.find('='); equals != std::string::npos && !flag) {
            value = option.substr(equals + 1);
            option.resize(equals);
        } else if (!flag) {
            if (i + 1 >= args.size()) {
                *error = option + " needs a value";
                return false;
            }
            value = args[++i];
        }
        double number = 0.0;
        const auto bad = [&]() {
            *error = "bad value for " + option + ": \"" + value + "\"";
            return false;
        };
        if (option == "--at") {
            // Two values: the frame, then Name=Value; the same as --set-at FRAME:Name=Value.
            if (i + 1 >= args.size()) {
                *error = "--at needs a frame and Name=Value";
                return false;
            }
            value += ":" + args[++i];
            option = "--set-at";
        }
        if (option == "--frames-png") o.framesPng = true;
        else if (option == "--debug-context") o.debugContext = true;
        else if (option == "--check-host-state") o.checkHostState = true;
        else if (option == "--input") o.input = value;
        else if (option == "--size") {
            if (!ParseSize(value, &o.width, &o.height)) return bad();
        } else if (option == "--frames") {
            if (!ParseNumber(value, &number) || number < 1 || number > 1e7 || number != std::floor(number)) return bad();
            o.frames = int(number);
        } else if (option == "--fps") {
            if (!ParseNumber(value, &number) || number <= 0 || number > 1000) return bad();
            o.fps = number;
        } else if (option == "--bpm") {
            if (!ParseNumber(value, &number) || number <= 0) return bad();
            o.bpm = number;
        } else if (option == "--start-time") {
            if (!ParseNumber(value, &number)) return bad();
            o.startTime = number;
        } else if (option == "--set") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) return bad();
            o.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (option == "--set-at") {
            const size_t colon = value.find(':'), equals = value.find('=');
            if (colon == std::string::npos || equals == std::string::npos || equals < colon + 2 ||
                !ParseNumber(value.substr(0, colon), &number) || number < 0 || number > 1e7 ||
                number != std::floor(number))
                return bad();
            o.timedSets.push_back(
                {int(number), value.substr(colon + 1, equals - colon - 1), value.substr(equals + 1)});
        } else if (option == "--ramp") {
            const size_t equals = value.find('='), colon = value.find(':', equals == std::string::npos ? 0 : equals);
            double to = 0.0;
            if (equals == std::string::npos || equals == 0 || colon == std::string::npos ||
                !ParseNumber(value.substr(equals + 1, colon - equals - 1), &number) ||
                !ParseNumber(value.substr(colon + 1), &to))
                return bad();
            o.ramps.push_back({value.substr(0, equals), number, to});
        } else if (option == "--out") o.outDir = value;
        else if (option == "--video") o.videoPath = value;
        else if (option == "--sheet") o.sheetPath = value;
        else {
            *error = "unknown option " + option;
            return false;
        }
        if (value.empty() && !flag) return bad();
    }
    return true;
}

bool RunInfo(const std::string& pluginPath, std::ostream& out, std::string* error) {
    Session session;
    if (!session.Open(pluginPath, ContextOptions(), error)) return false;
    PluginDescription description;
    if (!DescribePlugin(session.Library(), nullptr, &description, error)) return false;
    // Display names need an instance.
    const FFGLViewportStruct viewport{0, 0, kInfoViewportWidth, kInfoViewportHeight};
    std::string instantiateError;
    const bool instantiated = session.Instantiate(viewport, &instantiateError);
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
// value it takes, at a frame the render reaches: checked before the first frame.
bool CheckParameterChanges(const RenderOptions& options, const PluginDescription& description, std::string* error) {
    const ParamInfo* param = nullptr;
    float number = 0.0f;
    for (const auto& [name, value] : options.sets)
        if (!ResolveParamValue(description, name, value, &param, &number, error)) return false;
    for (const RenderOptions::TimedSet& set : options.timedSets) {
        if (set.frame >= options.frames) {
            *error = "--set-at frame " + std::to_string(set.frame) + " is past the last frame " +
                     std::to_string(options.frames - 1);
            return false;
        }
        if (!ResolveParamValue(description, set.name, set.value, &param, &number, error)) return false;
    }
    for (const RenderOptions::Ramp& ramp : options.ramps) {
        // Options ramp through their indices: both ends must be one.
        const ParamInfo* found = description.FindParam(ramp.name);
        const bool option = found && found->type == FF_TYPE_OPTION;
        for (double end : {ramp.from, ramp.to}) {
            const std::string text = option ? std::to_string(std::lround(end)) : std::to_string(end);
            if (!ResolveParamValue(description, ramp.name, text, &param, &number, error)) return false;
        }
    }
    return true;
}

}  // namespace

bool RunRender(const RenderOptions& options, std::ostream& out, std::ostream& progress, Progress::Style progressStyle,
               std::string* error, bool* usageFault) {
    Session session;
    ContextOptions contextOptions;
    contextOptions.debug = options.debugContext;
    if (!session.Open(options.pluginPath, contextOptions, error)) return false;
    if (options.debugContext && !session.debug.Install(error)) return false;
    if (!session.surface.Create(options.width, options.height, error)) return false;

    PluginDescription description;
    if (!DescribePlugin(session.Library(), nullptr, &description, error)) return false;
    if (!CheckParameterChanges(options, description, error)) {
        if (usageFault) *usageFault = true;
        return false;
    }
    if (description.minInputs > 1) {
        *error = "plugin needs " + std::to_string(description.minInputs) + " inputs; fxhost provides one";
        return false;
    }
    const bool withInput = description.maxInputs >= 1;
    if (!session.Instantiate(session.surface.Viewport(), error)) return false;
    if (!CheckDebug(session, "instantiation", error)) return false;
    if (!DescribePlugin(session.Library(), session.Instance(), &description, error)) return false;
    for (const auto& [name, value] : options.sets)
        if (!SetParamByName(session.Library(), session.Instance(), description, name, value, error)) return false;

    FrameSource source;
    if (withInput && !source.Open(options.input, options.width, options.height, options.fps, error)) return false;

    if (options.framesPng) {
        std::error_code code;
        std::filesystem::create_directories(PathFromUtf8(options.outDir), code);
        if (code) {
            *error = "cannot create directory " + options.outDir + ": " + code.message();
            return false;
        }
    }
    VideoWriter video;
    if (!options.videoPath.empty()) {
        if (!MakeParentDirectory(options.videoPath, error)) return false;
        if (!video.Open(options.videoPath, options.width, options.height, options.fps, error)) return false;
    }
    const std::vector<int> sheetIndices = options.sheetPath.empty() ? std::vector<int>() : SheetFrames(options.frames);
    const FFUInt32 sheetDivisor = std::max<FFUInt32>(1, FFUInt32(std::lround(options.width / 320.0)));
    std::vector<Image> thumbnails;

    const bool needPixels = options.framesPng || !options.videoPath.empty() || !sheetIndices.empty();
    std::vector<uint8_t> input, output;
    Progress report(progress, progressStyle, options.frames);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < options.frames; ++i) {
        const std::string frameName = "frame " + std::to_string(i);
        const double time = FrameTime(options, i);
        if (description.setTime) session.Library().CallPointer(FF_SET_TIME, &time, session.Instance());
        const SetBeatinfoStruct beat{float(options.bpm), float(BarPhase(time, options.bpm))};
        session.Library().CallPointer(FF_SET_BEATINFO, &beat, session.Instance());

        // Ramps move linearly from their first value on the first frame to
        // their last on the last frame; option parameters step through indices.
        for (const RenderOptions::Ramp& ramp : options.ramps) {
            const double t = options.frames > 1 ? double(i) / (options.frames - 1) : 0.0;
            const ParamInfo* param = description.FindParam(ramp.name);
            double value = ramp.from + (ramp.to - ramp.from) * t;
            if (param->type == FF_TYPE_OPTION) value = std::round(value);
            if (!SetParamValue(session.Library(), session.Instance(), param->id, float(value))) {
                *error = frameName + ": plugin refused " + param->name + " = " + std::to_string(value) + " (code 8)";
                return false;
            }
        }
        for (const RenderOptions::TimedSet& set : options.timedSets)
            if (set.frame == i &&
                !SetParamByName(session.Library(), session.Instance(), description, set.name, set.value, error))
                return false;
        if (withInput) {
            if (!source.Next(i, &input, error)) return false;
            session.surface.UploadInput(input.data());
        }
        const FFUInt32 answer = session.surface.Process(session.Library(), session.Instance(), withInput);
        if (answer != FF_SUCCESS) {
            *error = frameName + ": process OpenGL (code 17) failed";
            return false;
        }
        if (!CheckDebug(session, frameName, error)) return false;
        if (options.checkHostState) {
            const std::string changed = session.surface.CheckHostState();
            if (!changed.empty()) {
                *error = frameName + ": plugin left host state changed:\n" + changed;
                return false;
            }
            if (!session.surface.MarginsUntouched()) {
                *error = frameName + ": plugin drew outside the host viewport";
                return false;
            }
        }
        if (needPixels) session.surface.ReadOutput(&output);
        if (options.framesPng) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04d.png", i);
            const std::string path = Utf8FromPath(PathFromUtf8(options.outDir) / name);
            if (!WritePNG(path, options.width, options.height, output.data(), error)) return false;
        }
        if (!options.videoPath.empty() && !video.Write(output.data(), error)) return false;
        if (std::find(sheetIndices.begin(), sheetIndices.end(), i) != sheetIndices.end())
            thumbnails.push_back(Downscale(Image{options.width, options.height, output}, sheetDivisor));

        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        report.Update(i + 1, seconds);
    }
    report.Finish();

    if (options.framesPng) out << "frames: " << options.outDir << "/frame_0000.png ...\n";
    if (!options.videoPath.empty()) {
        if (!video.Close(error)) return false;
        out << "video: " << options.videoPath << "\n";
    }
    if (!options.sheetPath.empty()) {
        if (!MakeParentDirectory(options.sheetPath, error)) return false;
        if (!WriteContactSheet(options.sheetPath, thumbnails, kSheetColumns, 1, error)) return false;
        out << "contact sheet: " << options.sheetPath << "\n";
    }
    return true;
}

bool RunCompare(const CompareOptions& options, std::ostream& out, std::string* error) {
    FrameComparison result;
    if (!CompareFrameFolders(options.folderA, options.folderB, options.tolerance, &result, error)) return false;
    out << "compared " << result.frames << " frames of " << result.width << "x" << result.height << "\n";
    if (result.worst == 0) {
        out << "worst difference 0/255: identical\n";
        return true;
    }
    const std::string where = result.worstFrame + " x " + std::to_string(result.worstX) + " y " +
                              std::to_string(result.worstY) + " " + ChannelName(result.worstChannel) + " (" +
                              std::to_string(result.worstA) + " vs " + std::to_string(result.worstB) + ")";
    out << "worst difference " << result.worst << "/255 at " << where << "\n"
        << "values differing: " << result.valuesDiffering << " of " << result.valuesCompared << "\n";
    if (!result.Passed()) {
        *error = std::to_string(result.valuesOverTolerance) + " values in " +
                 std::to_string(result.framesOverTolerance) + " frames differ by more than " +
                 std::to_string(options.tolerance) + "/255 (worst " + std::to_string(result.worst) + "/255 at " +
                 where + ")";
        return false;
    }
    return true;
}

}  // namespace fxhost
