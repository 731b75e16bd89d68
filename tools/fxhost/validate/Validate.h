// fxhost validate: a strict conformance run of any plugin of this interface.
// The parent runs each group in a child process of its own (fxhost started
// again with a hidden command), so a crash or a hang fails that group alone.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace fxhost {

constexpr int kValidateGroups = 10;

struct ValidateOptions {
    std::string pluginPath;
    int level = 3;                 // 1..10: more cycles, frames, sizes and seeds
    uint64_t seed = 0;             // 0: pick one from the clock
    std::vector<int> only;         // empty: every group
    std::string reportPath;        // JSON report when not empty
    std::string executable;        // the fxhost to start per group; empty: this program
    double timeoutScale = 1.0;     // multiplies each group's time limit
    long maxBuilds = -1;           // --max-builds N: the soak fails above N builds after warm-up; -1: no limit
};

// One line of the run: a check's outcome, or a figure a group measured.
struct CheckResult {
    int group = 0;
    std::string check;
    bool passed = false;
    std::string expected, seen;
};

struct GroupOutcome {
    int group = 0;
    std::vector<CheckResult> checks;
    std::vector<std::pair<std::string, std::string>> figures;  // name, value
    double seconds = 0.0;
    bool passed() const;
};

const char* GroupName(int group);

// The parent side: runs the groups, prints one line per check and a summary.
// Answers the process exit code: 0 when everything passed, 1 when a check
// failed, 2 when the run itself could not be made. The groups' outcomes go
// to *outcomes when given.
int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err,
                std::vector<GroupOutcome>* outcomes = nullptr);

// The name of the check a group fails first when the library does not load.
constexpr char kPluginLoadsCheck[] = "plugin loads";

// validate's usage: its options, one line each with its default, and the groups.
std::string ValidateUsage();
// validate's options, reading into `options`.
void AddValidateOptions(CLI::App& app, ValidateOptions* options);

// "validate ..." and the hidden "validate-group ..." command lines (arguments
// after the program name). Answers the process exit code.
int ValidateMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The child side: runs one group and writes its results to resultsPath, one
// line at a time, flushed, so that a crash keeps what came before it.
int RunValidateGroup(const std::string& pluginPath, int group, int level, uint64_t seed,
                     const std::string& resultsPath, long maxBuilds = -1);

}  // namespace fxhost
