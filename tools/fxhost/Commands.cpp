// The fxhost commands, each over a Session.
#include "Commands.h"

#include "FrameCompare.h"
#include "ImageIO.h"
#include "Progress.h"
#include "PluginQuery.h"
#include "Session.h"
#include "Sweep.h"
#include "Utf8Path.h"

#include <CLI/CLI.hpp>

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

// A whole number in [low, high], written as a number ("30", "3e1").
bool ParseWhole(const std::string& text, double low, double high, int* value) {
    double number = 0.0;
    if (!ParseNumber(text, &number) || number < low || number > high || number != std::floor(number)) return false;
    *value = int(number);
    return true;
}

// A number handed to `take` when `valid` holds for it, else a bad value.
template <typename Valid>
std::function<void(const std::string&)> NumberValue(const char* option, double* target, Valid valid) {
    return [option, target, valid](const std::string& value) {
        double number = 0.0;
        if (!ParseNumber(value, &number) || !valid(number)) ThrowBadValue(option, value);
        *target = number;
    };
}

// Text that must not be empty.
std::function<void(const std::string&)> TextValue(const char* option, std::string* target) {
    return [option, target](const std::string& value) {
        if (value.empty()) ThrowBadValue(option, value);
        *target = value;
    };
}

// --set Name=Value, in order.
void AddSetOption(CLI::App& app, std::vector<std::pair<std::string, std::string>>* sets) {
    AddValueOption(app, "--set", [sets](const std::string& value) {
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0) ThrowBadValue("--set", value, "Name=Value");
        sets->emplace_back(value.substr(0, equals), value.substr(equals + 1));
    });
}

// FRAME:Name=Value, from --set-at or from the two values of --at.
void AddTimedSet(RenderOptions* o, const std::string& value) {
    const size_t colon = value.find(':'), equals = value.find('=');
    int frame = 0;
    if (colon == std::string::npos || equals == std::string::npos || equals < colon + 2 ||
        !ParseWhole(value.substr(0, colon), 0, 1e7, &frame))
        ThrowBadValue("--set-at", value);
    o->timedSets.push_back({frame, value.substr(colon + 1, equals - colon - 1), value.substr(equals + 1)});
}

void AddRenderOptions(CLI::App& app, RenderOptions* o) {
    app.add_option("plugin", o->pluginPath)->required();
    AddValueOption(app, "--input", TextValue("--input", &o->input));
    AddValueOption(app, "--size", [o](const std::string& value) {
        if (!ParseSize(value, &o->width, &o->height)) ThrowBadValue("--size", value);
    });
    AddValueOption(app, "--frames", [o](const std::string& value) {
        if (!ParseWhole(value, 1, 1e7, &o->frames)) ThrowBadValue("--frames", value);
    });
    AddValueOption(app, "--fps", NumberValue("--fps", &o->fps, [](double fps) { return fps > 0 && fps <= 1000; }));
    AddValueOption(app, "--bpm", NumberValue("--bpm", &o->bpm, [](double bpm) { return bpm > 0; }));
    AddValueOption(app, "--start-time", NumberValue("--start-time", &o->startTime, [](double) { return true; }));
    AddSetOption(app, &o->sets);
    AddValueOption(app, "--set-at", [o](const std::string& value) { AddTimedSet(o, value); });
    // Two values: the frame, then Name=Value; the same as --set-at FRAME:Name=Value.
    app.add_option_function<std::pair<std::string, std::string>>(
           "--at", [o](const std::pair<std::string, std::string>& at) { AddTimedSet(o, at.first + ":" + at.second); })
        ->trigger_on_parse()
        ->description("a frame and Name=Value");
    AddValueOption(app, "--ramp", [o](const std::string& value) {
        const size_t equals = value.find('='), colon = value.find(':', equals == std::string::npos ? 0 : equals);
        double from = 0.0, to = 0.0;
        if (equals == std::string::npos || equals == 0 || colon == std::string::npos ||
            !ParseNumber(value.substr(equals + 1, colon - equals - 1), &from) ||
            !ParseNumber(value.substr(colon + 1), &to))
            ThrowBadValue("--ramp", value);
        o->ramps.push_back({value.substr(0, equals), from, to});
    });
    AddValueOption(app, "--out", TextValue("--out", &o->outDir));
    AddValueOption(app, "--video", TextValue("--video", &o->videoPath));
    AddValueOption(app, "--sheet", TextValue("--sheet", &o->sheetPath));
    app.add_flag("--frames-png", o->framesPng);
    app.add_flag("--debug-context", o->debugContext);
    app.add_flag("--check-host-state", o->checkHostState);
    AddValueOption(app, "--timings", TextValue("--timings", &o->timingsPath));
}

void AddCompareOptions(CLI::App& app, CompareOptions* o) {
    app.add_option("dir_a", o->folderA)->required();
    app.add_option("dir_b", o->folderB)->required();
    AddValueOption(app, "--tolerance", [o](const std::string& value) {
        if (!ParseWhole(value, 0, 255, &o->tolerance))
            ThrowBadValue("--tolerance", value, "a whole number of 1/255 steps, 0 to 255");
    });
}

void AddBenchOptions(CLI::App& app, BenchOptions* o) {
    app.add_option("plugin", o->pluginPath)->required();
    AddValueOption(app, "--sizes", [o](const std::string& value) {
        o->sizes.clear();
        for (const std::string& item : SplitCommas(value)) {
            FFUInt32 width = 0, height = 0;
            if (!ParseSize(item, &width, &height)) ThrowBadValue("--sizes", value, "sizes like 1280x720,1920x1080");
            o->sizes.emplace_back(width, height);
        }
    });
    AddValueOption(app, "--configs", [o](const std::string& value) {
        o->configs = SplitCommas(value);
        for (auto name = o->configs.begin(); name != o->configs.end(); ++name)
            if (!FindBenchConfig(*name) || std::find(o->configs.begin(), name, *name) != name)
                ThrowBadValue("--configs", value, "each of default, features, debris at most once, comma-separated");
    });
    AddValueOption(app, "--frames", [o](const std::string& value) {
        if (!ParseWhole(value, kPassTimesFrames, 1e6, &o->frames) || o->frames % kPassTimesFrames != 0)
            ThrowBadValue("--frames", value, "a multiple of " + std::to_string(kPassTimesFrames));
    });
    AddSetOption(app, &o->sets);
    AddValueOption(app, "--json", [o](const std::string& value) {
        if (value.empty()) ThrowBadValue("--json", value, "a file name");
        o->jsonPath = value;
    });
    app.add_flag("--moving", o->moving);
    app.add_flag("--sweep", o->sweep);
    AddValueOption(app, "--size", [o](const std::string& value) {
        if (!ParseSize(value, &o->sweepWidth, &o->sweepHeight)) ThrowBadValue("--size", value);
        o->sweepSizeGiven = true;
    });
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
                "                [--check-host-state] [--timings FILE.csv]\n";
    if (command == Command::Help || command == Command::Compare) text += "  fxhost compare DIR_A DIR_B [--tolerance 0]\n";
    if (command == Command::Help || command == Command::Bench)
        text += "  fxhost bench PLUGIN [--sizes 1280x720,1920x1080,3840x2160] [--configs default,features,debris]\n"
                "               [--frames 30] [--set Name=Value]... [--moving] [--json FILE]\n"
                "  fxhost bench PLUGIN --sweep [--size 320x180] [--set Name=Value]...\n";
    if (command == Command::Help)
        text += "  fxhost validate PLUGIN [--level 1..10] [--seed N] [--only GROUP,...] [--report FILE.json]\n";
    if (command == Command::Help) text += "  fxhost COMMAND --help\n";
    return text;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

void ThrowBadValue(const std::string& option, const std::string& value, const std::string& why) {
    throw CommandLineFault("bad value for " + option + ": \"" + value + "\"" + (why.empty() ? "" : " (" + why + ")"));
}

CLI::Option* AddValueOption(CLI::App& app, const std::string& name, std::function<void(const std::string&)> take) {
    return app.add_option_function<std::string>(name, std::move(take))->trigger_on_parse();
}

bool ParseCommandArguments(CLI::App& app, const std::string& needs, const std::vector<std::string>& args,
                           std::string* error) {
    app.set_help_flag();  // each command's --help is found before its arguments are read
    app.allow_extras();   // reported below, one at a time
    // CLI11 reads the arguments from the back. "--name=" becomes "--name" and
    // an empty value: CLI11 alone would take the next argument as the value.
    std::vector<std::string> reversed;
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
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
            const std::string& values = option->get_description();
            *error = option->get_name() + " needs " + (values.empty() ? "a value" : values);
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
    if (first.size() > 2 && first.rfind("--", 0) == 0 && hasOptions) {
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
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") return true;
    const std::pair<const char*, Command> commands[] = {
        {"info", Command::Info}, {"render", Command::Render}, {"compare", Command::Compare}, {"bench", Command::Bench}};
    const auto named = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const auto& command) { return args[0] == command.first; });
    if (named == std::end(commands)) {
        *error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    // "fxhost COMMAND ... --help": that command's usage, whatever else is there.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (AsksForHelp(rest)) {
        out->helpFor = named->second;
        return true;
    }
    out->command = named->second;
    CLI::App app;
    switch (out->command) {
    case Command::Compare:
        AddCompareOptions(app, &out->compare);
        return ParseCommandArguments(app, "compare needs two frame folders", rest, error);
    case Command::Bench:
        AddBenchOptions(app, &out->bench);
        if (!ParseCommandArguments(app, args[0] + " needs a plugin path", rest, error)) return false;
        if (out->bench.sweepSizeGiven && !out->bench.sweep) {
            *error = "--size is for bench --sweep; bench measures --sizes";
            return false;
        }
        return true;
    case Command::Render:
        AddRenderOptions(app, &out->options);
        break;
    default:
        app.add_option("plugin", out->options.pluginPath)->required();
        break;
    }
    return ParseCommandArguments(app, args[0] + " needs a plugin path", rest, error);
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
    FrameTimings timings;
    if (!options.timingsPath.empty() && !timings.Open(options.timingsPath, error)) return false;
    for (const auto& [name, value] : options.sets) timings.Change(name + "=" + value);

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
            // A ranged value moves every frame, an option only when it steps.
            const double before = i > 0 ? ramp.from + (ramp.to - ramp.from) * (i - 1.0) / (options.frames - 1) : NAN;
            if (param->type != FF_TYPE_OPTION || value != std::round(before))
                timings.Change(param->name + "=" + std::to_string(value));
            if (!SetParamValue(session.Library(), session.Instance(), param->id, float(value))) {
                *error = frameName + ": plugin refused " + param->name + " = " + std::to_string(value) + " (code 8)";
                return false;
            }
        }
        for (const RenderOptions::TimedSet& set : options.timedSets)
            if (set.frame == i) {
                if (!SetParamByName(session.Library(), session.Instance(), description, set.name, set.value, error))
                    return false;
                timings.Change(set.name + "=" + set.value);
            }
        if (withInput) {
            if (!source.Next(i, &input, error)) return false;
            session.surface.UploadInput(input.data());
        }
        timings.Start();
        const FFUInt32 answer = session.surface.Process(session.Library(), session.Instance(), withInput);
        timings.Stop(i);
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
    if (!timings.Close(error)) return false;
    if (!options.timingsPath.empty()) out << "timings: " << options.timingsPath << "\n";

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
