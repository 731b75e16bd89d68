// POSIX arguments are already the bytes the user typed (UTF-8 on our systems).
#include "Arguments.h"

namespace fxhost {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace fxhost
