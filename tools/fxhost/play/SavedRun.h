// A play run written as the "fxhost render" command line that renders it
// again: the parameters set at the start, and in a deterministic run every
// change at the frame it was made.
#pragma once

#include "PluginQuery.h"

#include <string>
#include <utility>
#include <vector>

namespace fxhost {

class SavedRun {
public:
    struct Start {
        std::string program;  // the fxhost to run
        std::string plugin;   // an absolute path
        std::string input;    // "synthetic" or an absolute path
        FFUInt32 width = 0, height = 0;
        bool deterministic = false;
        // Variables of this process's environment that change what a plugin
        // draws, NAME and value, put before the command.
        std::vector<std::pair<std::string, std::string>> environment;
    };

    explicit SavedRun(Start start) : start_(std::move(start)) {}

    // A parameter value sent before the first frame (--set).
    void Initial(const ParamInfo& param, float value);
    // A parameter value sent before frame `frame` (--set-at FRAME:...).
    void Change(int frame, const ParamInfo& param, float value);
    // The output's size now: a live run's command line renders at it.
    void Resize(FFUInt32 width, FFUInt32 height) {
        start_.width = width;
        start_.height = height;
    }
    // The tempo in force from frame `frame` on.
    void Tempo(int frame, double bpm);

    // The command line. Deterministic: --frames up to `lastFrame` with every
    // change at its frame (later ones left out), so that its last frame is
    // the frame saved; else the values now (every one that is not its
    // default) as --set. `frames` is where its frames go (--out).
    std::string CommandLine(int lastFrame, const PluginDescription& description, const std::vector<float>& valuesNow,
                            double bpmNow, const std::string& frames) const;
    // Whether the tempo changed during the first `lastFrame` + 1 frames:
    // render takes one --bpm for a whole run, so a plugin that follows the
    // beat draws those frames differently.
    bool TempoChangedBy(int lastFrame) const;

private:
    struct Timed {
        int frame;
        std::string name, value;
    };
    Start start_;
    std::vector<std::pair<std::string, std::string>> initial_;
    std::vector<Timed> changes_;
    std::vector<std::pair<int, double>> tempi_;
};

// A parameter value as an argument render reads back to the same float: an
// option's label (its index when the labels do not tell it apart), else the
// shortest decimal that round-trips.
std::string ValueArgument(const ParamInfo& param, float value);

// One word of a command line for this platform's shell, quoted when needed.
std::string ShellWord(const std::string& word);
// NAME=VALUE set for the command that follows, in this platform's shell.
std::string ShellEnvironment(const std::string& name, const std::string& value);

}  // namespace fxhost
