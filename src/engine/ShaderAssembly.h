// The text rules of program assembly.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Rewrites the calls of the guarded built-ins onto their fx versions.
std::string SanitizeGLSL(const std::string& text);
// Renames every call of `name` (not member accesses or longer names) in place.
void ReplaceCalls(std::string& text, const std::string& name, const std::string& newName);

// The sources of the #line lines before each text of a program. Line L of
// a text's file is numbered source x ffglex::kLinesPerSource + L, so a
// compiler's "3:300036" is line 36 of the effect's file.
enum class GLSLSource : int {
    Assembled = 0,    // the header: the program's own line numbers
    SafeMath = 1,     // kSafeMathLib
    Library = 2,      // kCommonLib
    Effect = 3,       // the effect's text
    MainWrapper = 4,  // kMainWrapper
    PassWrapper = 5,  // the pre and state programs' main
};
// The files the source numbers stand for, by number; `effectFile` null when
// the effect's text came without its place (its lines then count from 1).
std::shared_ptr<const std::vector<std::string>> GLSLSourceNames(const char* effectFile);
