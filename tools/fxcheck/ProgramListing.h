// Prints or writes a list of assembled programs, for the command lines of
// shaderdump and of every effect's program check.
#pragma once

#include <string>
#include <vector>

#include "FXInspector.h"

namespace fxcheck {

// `text` with a title line and every line numbered from 1, as compilers count.
void PrintNumbered(const std::string& title, const std::string& text);

// "list": the names; "all" or a name: both stages numbered; "--write DIR":
// every stage as DIR/NAME.vert and DIR/NAME.frag, unnumbered. Answers the
// exit code: 2 (after `usage` on standard error) for anything else.
int ListPrograms(const std::vector<FXInspector::Program>& programs, const std::vector<std::string>& args,
                 const char* usage);

}  // namespace fxcheck
