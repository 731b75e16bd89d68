// The command line of "play", read with the same pieces as "render".
#include "PlayOptions.h"

#include "Commands.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>

namespace fxhost {

namespace {

constexpr FFUInt32 kLargestWindowSide = 16384;

std::string SizeText(FFUInt32 width, FFUInt32 height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

// Registers every option of "play" with a callback or flag that writes straight into *o, so o must
// outlive the parse. The default shown in help comes from o for --input and --size, and is literal
// text for the rest.
void AddPlayOptions(CLI::App& app, PlayOptions* o) {
    app.add_option("plugin", o->pluginPath)->required();
    Describe(AddValueOption(app, "--input",
                            [o](const std::string& value) {
                                // inputGiven is set whenever --input appears, even as "--input
                                // synthetic", the default. That lets CheckPlayOptions refuse
                                // --camera together with any --input, not only with a changed one.
                                TextValue("--input", &o->input)(value);
                                o->inputGiven = true;
                            }),
             "synthetic|IMAGE|VIDEO", "the dancing performer, a still image or a video (ffmpeg, looped)", o->input);
    Describe(AddValueOption(app, "--camera", TextValue("--camera", &o->camera)), "DEVICE",
             "a camera through ffmpeg, named as ffmpeg names it (v4l2 on Linux, dshow on Windows); "
             "lavfi:SOURCE for one of ffmpeg's test sources");
    Describe(AddValueOption(app, "--size",
                            [o](const std::string& value) {
                                // A value ParseSize refuses throws, and the message names
                                // kSizeForm as the expected form. Sizes above kLargestWindowSide
                                // pass here and are refused later by CheckPlayOptions.
                                if (!ParseSize(value, &o->width, &o->height))
                                    ThrowBadValue("--size", value, kSizeForm);
                            }),
             "WIDTHxHEIGHT", "the window's first size; the output follows the window",
             SizeText(o->width, o->height));
    AddSetOption(app, &o->sets);
    Describe(AddValueOption(app, "--bpm",
                            [o](const std::string& value) {
                                // strtod must consume the whole text: "120" passes, but "120bpm"
                                // stops end at 'b' and throws. An empty string is refused by its
                                // own test, since strtod reads nothing from it. "inf" and "nan"
                                // parse but fail isfinite, and "0" or "-5" fail the bpm <= 0.0
                                // test.
                                char* end = nullptr;
                                const double bpm = std::strtod(value.c_str(), &end);
                                if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(bpm) ||
                                    bpm <= 0.0)
                                    ThrowBadValue("--bpm", value);
                                // Stored only after every check passes, so a refused value leaves
                                // bpm at its previous setting.
                                o->bpm = bpm;
                            }),
             "N", "tempo of the beat the host reports, until a tempo is tapped", "120");
    Describe(app.add_flag("--fullscreen", o->fullscreen), "", "starts full screen", "off");
    Describe(app.add_flag("--deterministic", o->deterministic), "",
             "host time advances 1/30 s per frame and every frame takes the input's next frame, as render does, "
             "so a saved run renders again; the output keeps --size",
             "off");
    Describe(app.add_flag("--vsync", o->vsync), "", "starts with vsync on (the v key switches it)", "off");
    Describe(AddValueOption(app, "--out", TextValue("--out", &o->outDir)), "DIR",
             "where s saves the frame (play_0000.png) and the command line that renders it (play_0000.txt)", ".");
    Describe(app.add_flag("--debug-context", o->debugContext), "",
             "a GL debug context: a debug error message ends the run", "off");
    Describe(app.add_flag("--check-host-state", o->checkHostState), "",
             "ends the run when the plugin leaves host GL state changed or draws outside its viewport", "off");
    Describe(app.add_flag("--verbose", o->verbose), "", "shows ffmpeg's own messages", "off");
}

std::string PlayUsageLines() {
    return "  fxhost play PLUGIN [--input synthetic|IMAGE|VIDEO] [--camera DEVICE] [--size 1280x720]\n"
           "              [--set Name=Value]... [--bpm 120] [--fullscreen] [--deterministic] [--vsync]\n"
           "              [--out DIR] [--debug-context] [--check-host-state] [--verbose]\n";
}

// Runs after parsing because it needs all the options together. The first failing rule fills
// *error and returns, so only one fault is ever reported, with the size checked first.
bool CheckPlayOptions(const PlayOptions& options, std::string* error) {
    // A window's side is a 16-bit number on X11; no GL draws that large anyway.
    if (options.width > kLargestWindowSide || options.height > kLargestWindowSide) {
        *error = "bad value for --size: \"" + SizeText(options.width, options.height) + "\" (a window at most " +
                 std::to_string(kLargestWindowSide) + "x" + std::to_string(kLargestWindowSide) + ")";
        return false;
    }
    // An empty camera string means no camera. The rule tests inputGiven, not the value of input.
    if (!options.camera.empty() && options.inputGiven) {
        *error = "--camera and --input cannot go together (one input at a time)";
        return false;
    }
    if (!options.camera.empty() && options.deterministic) {
        *error = "--deterministic cannot replay a camera (use --input)";
        return false;
    }
    // On success *error is left untouched.
    return true;
}

}  // namespace fxhost
