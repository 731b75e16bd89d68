// The text rules of program assembly.
#pragma once

#include <string>

// Rewrites the calls of the guarded built-ins onto their fx versions.
std::string SanitizeGLSL(const std::string& text);
// Renames every call of `name` (not member accesses or longer names) in place.
void ReplaceCalls(std::string& text, const std::string& name, const std::string& newName);
