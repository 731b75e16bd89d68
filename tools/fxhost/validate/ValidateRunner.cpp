// fxhost validate, the parent side: one child process per group, with a time
// limit, then one line per check, a summary and the JSON report.
#include "ChildProcess.h"
#include "Interrupt.h"
#include "Commands.h"
#include "Validate.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace fxhost {

namespace {

// Time limit of a group at level 1, and what each level above adds.
struct GroupLimit {
    // A group's limit is base plus perLevel times (level - 1), in seconds, before the timeout
    // scale is applied.
    double base, perLevel;
};
// There is one entry per group, in the order of GroupName. For example, group 2 at level 3 gets
// 120 + 120 * 2 = 360 s, multiplied by timeoutScale.
constexpr GroupLimit kLimits[kValidateGroups] = {
    {60, 0}, {120, 120}, {120, 10}, {180, 20}, {120, 10}, {240, 30}, {180, 20}, {300, 30}, {120, 60}, {120, 10},
};

std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// Always returns at least one field: an empty line gives one empty field, so fields[0] exists.
// Adjacent or trailing tabs give empty fields, so "a\tb\t" splits into "a", "b" and "".
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Reads what the child wrote; a missing file reads as no lines. *last is
// the last thing it said it was about to do.
void ReadResults(const std::string& path, GroupOutcome* outcome, std::string* last) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitTabs(line);
        // A "C" line holds a pass flag, the check name, expected and seen. A "1" in the flag field
        // is the only value read as a pass. Lines of any other kind or field count are ignored.
        if (fields[0] == "C" && fields.size() == 5) {
            outcome->checks.push_back(CheckResult{outcome->group, fields[2], fields[1] == "1", fields[3], fields[4]});
        } else if (fields[0] == "F" && fields.size() == 3) {
            outcome->figures.emplace_back(fields[1], fields[2]);
        } else if (fields[0] == "P" && fields.size() == 2) {
            *last = fields[1];
        }
    }
}

std::string ExitText(int status, bool timedOut, double limit) {
    // A timeout takes precedence over the status. Otherwise a status above 128 is read as a crash
    // numbered status minus 128, so 139 reports 11.
    if (timedOut) return "stopped after the time limit of " + std::to_string(int(limit)) + " s";
    if (status > 128) return "crashed (signal or exception " + std::to_string(status - 128) + ")";
    return "exit status " + std::to_string(status);
}

void WriteReport(const std::string& path, const ValidateOptions& options, uint64_t seed,
                 const std::vector<GroupOutcome>& outcomes, bool passed) {
    std::ofstream out(path);
    out << "{\n  \"plugin\": " << JsonText(options.pluginPath) << ",\n  \"level\": " << options.level
        << ",\n  \"seed\": " << seed << ",\n  \"passed\": " << (passed ? "true" : "false") << ",\n  \"groups\": [";
    for (size_t g = 0; g < outcomes.size(); ++g) {
        const GroupOutcome& o = outcomes[g];
        out << (g ? "," : "") << "\n    {\"group\": " << o.group << ", \"name\": " << JsonText(GroupName(o.group))
            << ", \"passed\": " << (o.passed() ? "true" : "false") << ", \"seconds\": " << std::fixed
            << std::setprecision(1) << o.seconds << std::defaultfloat << ",\n     \"figures\": {";
        // Figures are written as JSON object members in the order they were recorded, without
        // merging, so a repeated name appears twice.
        for (size_t f = 0; f < o.figures.size(); ++f)
            out << (f ? ", " : "") << JsonText(o.figures[f].first) << ": " << JsonText(o.figures[f].second);
        out << "},\n     \"checks\": [";
        for (size_t c = 0; c < o.checks.size(); ++c) {
            const CheckResult& r = o.checks[c];
            out << (c ? "," : "") << "\n       {\"check\": " << JsonText(r.check)
                << ", \"passed\": " << (r.passed ? "true" : "false") << ", \"expected\": " << JsonText(r.expected)
                << ", \"seen\": " << JsonText(r.seen) << "}";
        }
        out << "]}";
    }
    out << "\n  ]\n}\n";
}

bool ParseNumberOption(const std::string& text, long long low, long long high, long long* value) {
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // The whole text must parse as base 10 within low..high, both ends included. strtoll clamps an
    // overflow to its limit, so the range check rejects it, and leading whitespace or a '+' is
    // accepted.
    if (text.empty() || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// A group by its number or its name, in any case, with "-" or "_" for a
// space ("host-state"); 0 when none.
int GroupNamed(const std::string& text) {
    long long number = 0;
    // A number in range wins. Otherwise the text is lowercased with '-' and '_' turned into
    // spaces, so "Host_State" becomes "host state" and yields group 3.
    if (ParseNumberOption(text, 1, kValidateGroups, &number)) return int(number);
    std::string name;
    for (const char c : text) name += c == '-' || c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
    for (int group = 1; group <= kValidateGroups; ++group)
        if (name == GroupName(group)) return group;
    return 0;
}

bool ParseSeed(const std::string& text, uint64_t* seed) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    // A leading '-' is refused because strtoull would otherwise turn "-1" into a huge seed.
    // Trailing text is refused as well.
    if (text.empty() || text[0] == '-' || *end != '\0') return false;
    *seed = parsed;
    return true;
}

}  // namespace

bool GroupOutcome::passed() const {
    // A group that recorded no checks counts as failed, so a child that wrote nothing cannot pass.
    if (checks.empty()) return false;
    return std::all_of(checks.begin(), checks.end(), [](const CheckResult& c) { return c.passed; });
}

const char* GroupName(int group) {
    static const char* const names[kValidateGroups] = {
        "registration", "lifecycle", "host state", "parameters", "call order",
        "sizes", "instances and contexts", "GL faults", "soak", "dispatcher fuzz"};
    // Any number outside 1..kValidateGroups gets "?".
    return group >= 1 && group <= kValidateGroups ? names[group - 1] : "?";
}

int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err,
                std::vector<GroupOutcome>* results) {
    uint64_t seed = options.seed;
    // A seed of 0 means none was given. The clock value reduced modulo 1000000007, plus 1, always
    // gives a seed in 1..1000000007 and never 0, so the printed seed can be passed back to
    // reproduce the run.
    if (seed == 0)
        seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) % 1000000007ull + 1;
    const std::string executable = options.executable.empty() ? ExecutablePath() : options.executable;
    // --only keeps its order and any repeats, so a group listed twice runs twice. Without --only,
    // every group runs in number order.
    std::vector<int> groups = options.only;
    if (groups.empty())
        for (int g = 1; g <= kValidateGroups; ++g) groups.push_back(g);

    std::error_code code;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(code) /
                                         ("fxhost-validate-" + std::to_string(seed) + "-" +
                                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder, code);
    if (code) {
        err << "fxhost: cannot create a folder for the group results: " << code.message() << "\n";
        return 2;
    }

    out << "validate " << options.pluginPath << " level " << options.level << " seed " << seed << "\n";
    std::vector<GroupOutcome> outcomes;
    for (const int group : groups) {
        GroupOutcome outcome;
        outcome.group = group;
        const std::string resultsPath = (folder / ("group" + std::to_string(group) + ".txt")).string();
        const double limit =
            (kLimits[group - 1].base + kLimits[group - 1].perLevel * (options.level - 1)) * options.timeoutScale;
        // The argument order must match the validate-group parsing in ValidateMain: plugin, group,
        // level, seed, results path and maximum builds.
        const std::vector<std::string> argv = {executable,        "validate-group", options.pluginPath,
                                               std::to_string(group), std::to_string(options.level),
                                               std::to_string(seed), resultsPath,
                                               std::to_string(options.maxBuilds)};
        const auto start = std::chrono::steady_clock::now();
        bool timedOut = false;
        std::string error;
        // Flushing first keeps this process's buffered lines ahead of anything the child writes to
        // the same output.
        out.flush();
        const int status = RunToCompletion(argv, limit, &timedOut, &error);
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // An interrupt stops the group it came in and every later one.
        if (Interrupted()) {
            // An interrupt removes the results folder and returns at once, with no summary and no
            // JSON report.
            std::filesystem::remove_all(folder, code);
            err << "fxhost: interrupted after " << outcomes.size() << " of " << groups.size() << " groups\n";
            return InterruptExitCode();
        }
        std::string last;
        // Results are read even after a crash or timeout, so the checks that finished before the
        // end are still reported.
        ReadResults(resultsPath, &outcome, &last);
        if (status != 0 || timedOut) {
            // A failed pseudo-check is added for a bad exit. A negative status means the child
            // could not be run, and RunToCompletion's error text is shown instead.
            CheckResult ended{group, "group process ends normally", false, "exit status 0",
                              status < 0 ? error : ExitText(status, timedOut, limit)};
            // What was running when it ended names what to look at.
            if (!last.empty()) ended.seen += " during: " + last;
            else if (!outcome.checks.empty()) ended.seen += " after \"" + outcome.checks.back().check + "\"";
            outcome.checks.push_back(ended);
        }
        for (const CheckResult& c : outcome.checks) {
            out << "[" << group << " " << GroupName(group) << "] " << (c.passed ? "PASS " : "FAIL ") << c.check;
            if (!c.passed) out << ": expected " << c.expected << "; seen " << c.seen;
            out << "\n";
        }
        out << "[" << group << " " << GroupName(group) << "] " << (outcome.passed() ? "passed" : "FAILED") << " in "
            << std::fixed << std::setprecision(1) << outcome.seconds << std::defaultfloat << " s";
        for (const auto& figure : outcome.figures) out << ", " << figure.first << " " << figure.second;
        out << "\n";
        // A library that does not load fails every group alike: once is enough.
        const bool loads = std::none_of(outcome.checks.begin(), outcome.checks.end(), [](const CheckResult& c) {
            return !c.passed && c.check == kPluginLoadsCheck;
        });
        outcomes.push_back(std::move(outcome));
        if (!loads && outcomes.size() < groups.size()) {
            out << "validate: the other groups were not run: " << options.pluginPath << " does not load as a plugin\n";
            break;
        }
    }
    std::filesystem::remove_all(folder, code);

    size_t checks = 0, failedChecks = 0, failedGroups = 0;
    for (const GroupOutcome& o : outcomes) {
        checks += o.checks.size();
        for (const CheckResult& c : o.checks) failedChecks += c.passed ? 0 : 1;
        failedGroups += o.passed() ? 0 : 1;
    }
    // The run passes only when every group that ran passed. Groups skipped after a load failure
    // are not counted.
    const bool passed = failedGroups == 0;
    out << "validate: " << outcomes.size() - failedGroups << " of " << outcomes.size() << " groups passed, "
        << checks - failedChecks << " of " << checks << " checks passed";
    if (!passed) {
        out << "; FAILED groups:";
        for (const GroupOutcome& o : outcomes)
            if (!o.passed()) out << " " << o.group;
        // The reproduce line repeats the level, the seed, the --only list and the build limit. A
        // negative build limit means no limit and is left out.
        out << "\nreproduce with: fxhost validate " << options.pluginPath << " --level " << options.level
            << " --seed " << seed;
        if (!options.only.empty()) {
            out << " --only ";
            for (size_t k = 0; k < options.only.size(); ++k) out << (k ? "," : "") << options.only[k];
        }
        if (options.maxBuilds >= 0) out << " --max-builds " << options.maxBuilds;
    }
    out << "\n";
    // The report is written only when a path was given, and only after the summary has been
    // printed.
    if (!options.reportPath.empty()) WriteReport(options.reportPath, options, seed, outcomes, passed);
    if (results) *results = outcomes;
    return passed ? 0 : 1;
}

std::string ValidateUsage() {
    // A throwaway option set supplies the default values that OptionLines shows. Single-digit
    // group numbers get one extra space so the names line up.
    ValidateOptions defaults;
    CLI::App app;
    AddValidateOptions(app, &defaults);
    std::string text =
        "usage: fxhost validate PLUGIN [--level 1..10] [--seed N] [--only GROUP,...] [--report FILE.json]\n"
        "                       [--max-builds N]\n"
        "options:\n" +
        OptionLines(app) + "groups (each in a process of its own):\n";
    for (int group = 1; group <= kValidateGroups; ++group)
        text += (group < 10 ? "   " : "  ") + std::to_string(group) + " " + GroupName(group) + "\n";
    return text;
}

void AddValidateOptions(CLI::App& app, ValidateOptions* options) {
    app.add_option("plugin", options->pluginPath)->required();
    Describe(AddValueOption(app, "--level",
                            [options](const std::string& value) {
                                long long level = 0;
                                // A value outside 1..10, or one with trailing text, throws through
                                // ThrowBadValue, and the parse fails.
                                if (!ParseNumberOption(value, 1, 10, &level)) ThrowBadValue("--level", value, "1 to 10");
                                options->level = int(level);
                            }),
             "1..10", "more cycles, frames, sizes and calls at higher levels", std::to_string(options->level));
    Describe(AddValueOption(app, "--seed",
                            [options](const std::string& value) {
                                if (!ParseSeed(value, &options->seed)) ThrowBadValue("--seed", value);
                            }),
             "N", "the seed of a run to reproduce", "one from the clock");
    Describe(AddValueOption(app, "--report", [options](const std::string& value) { options->reportPath = value; }),
             "FILE.json", "also writes the results as JSON");
    Describe(AddValueOption(app, "--max-builds",
                            [options](const std::string& value) {
                                long long builds = 0;
                                if (!ParseNumberOption(value, 0, 1000000000, &builds))
                                    ThrowBadValue("--max-builds", value, "a whole number, 0 or more");
                                options->maxBuilds = long(builds);
                            }),
             "N", "fails the soak when it builds more shaders and programs after its warm-up", "no limit");
    // Each comma-separated item is appended. An empty item, as in "1,,2", matches no group and
    // throws, as does an unknown name.
    Describe(AddValueOption(app, "--only",
                            [options](const std::string& value) {
                                std::stringstream list(value);
                                for (std::string item; std::getline(list, item, ',');) {
                                    const int group = GroupNamed(item);
                                    if (group == 0)
                                        ThrowBadValue("--only", value,
                                                      "group numbers 1 to 10 or names like host-state, comma-separated");
                                    options->only.push_back(group);
                                }
                            }),
             "GROUP,...", "runs only these groups, by number or name (below)", "all");
}

int ValidateMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string usage = ValidateUsage();
    // The child mode takes positional arguments instead of options. The build limit may be left
    // out and defaults to -1.
    if (!args.empty() && args[0] == "validate-group") {
        long long group = 0, level = 0, maxBuilds = -1;
        uint64_t seed = 0;
        // The argument count must be 6, or 7 with the build limit. Group, level and seed use the
        // same limits as the parent's options.
        if ((args.size() != 6 && args.size() != 7) || !ParseNumberOption(args[2], 1, kValidateGroups, &group) ||
            !ParseNumberOption(args[3], 1, 10, &level) || !ParseSeed(args[4], &seed) ||
            (args.size() == 7 && !ParseNumberOption(args[6], -1, 1000000000, &maxBuilds))) {
            err << "fxhost: validate-group PLUGIN GROUP LEVEL SEED RESULTS [MAX_BUILDS]\n";
            return 2;
        }
        return RunValidateGroup(args[1], int(group), int(level), seed, args[5], long(maxBuilds));
    }
    // Everything after the first argument is parsed as options; an empty argument list leaves
    // nothing to parse.
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (AsksForHelp(rest)) {
        out << usage;
        return 0;
    }
    ValidateOptions options;
    CLI::App app;
    AddValidateOptions(app, &options);
    std::string error;
    if (!ParseCommandArguments(app, "validate needs a plugin path", rest, &error)) {
        err << "fxhost: " << error << " (fxhost validate --help shows the usage)\n";
        return 2;
    }
    return RunValidate(options, out, err);
}

}  // namespace fxhost
