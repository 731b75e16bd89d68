// The program's arguments as UTF-8 text, whatever the platform hands main().
#pragma once

#include <string>
#include <vector>

namespace fxhost {

// Arguments after the program name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace fxhost
