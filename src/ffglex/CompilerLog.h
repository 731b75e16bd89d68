// A compiler's messages with the places of #line lines named. Assembly
// numbers line L of source s as s x kLinesPerSource + L ("#line 300036 3"),
// so a place names its source by its line number alone: some compilers give
// some messages the source number 0 whatever the #line said (Mesa's "no
// function with name"). "3:300036(5): error" (Mesa), "ERROR: 3:300036: ..."
// (glslang, AMD) and "3(300036) : error" (NVIDIA) all become line 36 of the
// file source 3 stands for: "file:36(5): error".
#pragma once

#include <string>
#include <vector>

namespace ffglex {

constexpr int kLinesPerSource = 100000;

// `sources`[s] is the file source s stands for; a place of no source with a
// name (source 0, the program's own lines, has none) stays as it is.
std::string NameSources(const std::string& log, const std::vector<std::string>& sources);

}  // namespace ffglex
