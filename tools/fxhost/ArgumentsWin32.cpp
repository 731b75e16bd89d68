// Windows hands main() its arguments in the ANSI code page, which loses any
// character outside it; the wide command line has them all.
#include "Arguments.h"
#include "TextWin32.h"

#include <shellapi.h>

namespace fxhost {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

}  // namespace fxhost
