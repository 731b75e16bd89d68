// GL programs of the host's own (its copy pass, the player's picture and
// text): built from two stage texts, released by the caller.
#pragma once

#include "FFGLInterface.h"

#include <string>

namespace fxhost {

// Compiles and links a vertex and a fragment stage on the current context.
// 0 + error text naming `what` and the driver's log on failure, with
// nothing left behind.
FFGLuint BuildHostProgram(const char* vertexSource, const char* fragmentSource, const std::string& what,
                          std::string* error);

}  // namespace fxhost
