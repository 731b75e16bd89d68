// fxhost: a headless FFGL host. Renders clips through a plugin and reports
// what it registers.
#include "Arguments.h"
#include "Commands.h"
#include "Interrupt.h"
#include "Validate.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args = fxhost::ProgramArguments(argc, argv);
    // render and validate stop cleanly on an interrupt: the first finishes
    // what is done and exits 130 (143 for SIGTERM), a second stops at once.
    if (!args.empty() && (args[0] == "render" || args[0] == "validate")) fxhost::CatchInterrupts();
    if (!args.empty() && (args[0] == "validate" || args[0] == "validate-group")) {
        const int status = fxhost::ValidateMain(args, std::cout, std::cerr);
        return fxhost::Interrupted() ? fxhost::InterruptExitCode() : status;
    }
    fxhost::CommandLine commandLine;
    std::string error;
    // Exit codes: 0 done, 1 the plugin or the work failed, 2 a usage error
    // (one line naming the fault). A plain "fxhost" is a usage error too;
    // "fxhost --help" prints the usage on standard output.
    if (args.empty()) {
        std::cerr << "fxhost: no command\n" << fxhost::UsageText();
        return 2;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "fxhost " << FXHOST_VERSION << "\n";
        return 0;
    }
    if (!fxhost::ParseCommandLine(args, &commandLine, &error)) {
        std::cerr << "fxhost: " << error << " (fxhost --help shows the usage)\n";
        return 2;
    }
    if (commandLine.helpFor != fxhost::CommandLine::Command::Help) {
        std::cout << fxhost::UsageText(commandLine.helpFor);
        return 0;
    }
    bool ok = true;
    bool usageFault = false;
    switch (commandLine.command) {
    case fxhost::CommandLine::Command::Help:
        std::cout << fxhost::UsageText();
        return 0;
    case fxhost::CommandLine::Command::Info:
        ok = fxhost::RunInfo(commandLine.options.pluginPath, std::cout, &error);
        break;
    case fxhost::CommandLine::Command::Render:
        ok = fxhost::RunRender(commandLine.options, std::cout, std::cerr,
                               fxhost::StderrIsTerminal() ? fxhost::Progress::Style::Bar
                                                          : fxhost::Progress::Style::Lines,
                               &error, &usageFault);
        break;
    case fxhost::CommandLine::Command::Compare:
        ok = fxhost::RunCompare(commandLine.compare, std::cout, &error);
        break;
    case fxhost::CommandLine::Command::Bench:
        ok = fxhost::RunBench(commandLine.bench, std::cout, std::cerr, &error, &usageFault);
        break;
    case fxhost::CommandLine::Command::Play:
        ok = fxhost::RunPlay(commandLine.play, std::cout, std::cerr, &error, &usageFault);
        break;
    }
    if (!ok) {
        std::cerr << "fxhost: " << error << "\n";
        return usageFault ? 2 : 1;
    }
    return fxhost::InterruptExitCode();
}
