/*
 * Turns a list of assembled programs into a command's output: the program names, both stages
 * printed with numbered lines, or each stage written into a folder. ListPrograms picks the action
 * from its arguments and answers the exit code: 0 on success, 1 when a file cannot be written, and
 * 2 after printing the usage text.
 */
#include "ProgramListing.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fxcheck {

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    // The stream is closed before its state is tested, so an error raised while flushing also
    // counts as a failed write.
    if (file) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

void PrintNumbered(const std::string& title, const std::string& text) {
    std::printf("// ---- %s ----\n", title.c_str());
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) std::printf("%5d  %s\n", number, line.c_str());
}

int ListPrograms(const std::vector<FXInspector::Program>& programs, const std::vector<std::string>& args,
                 const char* usage) {
    const std::string which = args.empty() ? "" : args[0];
    // Writing stops at the first file that fails, and files already written stay in place.
    if (which == "--write" && args.size() == 2) {
        for (const auto& p : programs)
            if (!WriteFile(args[1] + "/" + p.name + ".vert", p.vertex) ||
                !WriteFile(args[1] + "/" + p.name + ".frag", p.fragment))
                return 1;
        std::printf("%zu programs written to %s\n", programs.size(), args[1].c_str());
        return 0;
    }
    bool found = false;
    if (args.size() == 1) {
        for (const auto& p : programs) {
            if (which == "list") {
                std::printf("%s\n", p.name.c_str());
                found = true;
            } else if (which == "all" || which == p.name) {
                PrintNumbered(p.name + " vertex stage", p.vertex);
                PrintNumbered(p.name + " fragment stage", p.fragment);
                found = true;
            }
        }
    }
    // Anything left unmatched ends with the usage text and 2: a wrong number of arguments, an
    // unknown name, or "list" or "all" over an empty program list.
    if (found) return 0;
    std::fprintf(stderr, "%s\n", usage);
    return 2;
}

}  // namespace fxcheck
