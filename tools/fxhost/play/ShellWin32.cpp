// Command-line words for the Windows command prompt.
#include "SavedRun.h"

namespace fxhost {

std::string ShellWord(const std::string& word) {
    // A word stays bare only when it is non-empty and free of the prompt's separators and special
    // characters; an empty word becomes "".
    const bool plain = !word.empty() && word.find_first_of(" \t\"&|<>^%()!,;=") == std::string::npos;
    if (plain) return word;
    std::string quoted = "\"";
    // Each double quote inside is written as backslash-quote; every other character is copied.
    for (const char c : word) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

std::string ShellEnvironment(const std::string& name, const std::string& value) {
    return "set \"" + name + "=" + value + "\" &&";
}

}  // namespace fxhost
