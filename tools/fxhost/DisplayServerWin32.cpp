// Windows has no display server to open or start: GL contexts come from
// windows of the process's own. Get always succeeds with nothing in it.
#include "DisplayServer.h"

namespace fxhost {

struct DisplayServerAccess {
    static DisplayServer* Make() { return new DisplayServer(); }
};

DisplayServer* DisplayServer::Get(std::string*) {
    static DisplayServer* const instance = DisplayServerAccess::Make();
    return instance;
}

}  // namespace fxhost
