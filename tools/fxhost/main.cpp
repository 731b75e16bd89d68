// fxhost: a headless FFGL host. Renders clips through a plugin and reports
// what it registers.
#include "Arguments.h"
#include "Commands.h"
#include "Validate.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args = fxhost::ProgramArguments(argc, argv);
    if (!args.empty() && (args[0] == "validate" || args[0] == "validate-group"))
        return fxhost::ValidateMain(args, std::cout, std::cerr);
    fxhost::CommandLine commandLine;
    std::string error;
    if (!fxhost::ParseCommandLine(args, &commandLine, &error)) {
        std::cerr << "fxhost: " << error << "\n" << fxhost::UsageText();
        return 2;
    }
    bool ok = true;
    switch (commandLine.command) {
    case fxhost::CommandLine::Command::Help:
        std::cout << fxhost::UsageText();
        return 0;
    case fxhost::CommandLine::Command::Info:
        ok = fxhost::RunInfo(commandLine.options.pluginPath, std::cout, &error);
        break;
    case fxhost::CommandLine::Command::Render:
        ok = fxhost::RunRender(commandLine.options, std::cout, std::cerr, &error);
        break;
    case fxhost::CommandLine::Command::Compare:
        ok = fxhost::RunCompare(commandLine.compare, std::cout, &error);
        break;
    case fxhost::CommandLine::Command::Bench:
        ok = fxhost::RunBench(commandLine.bench, std::cout, std::cerr, &error);
        break;
    }
    if (!ok) {
        std::cerr << "fxhost: " << error << "\n";
        return 1;
    }
    return 0;
}
