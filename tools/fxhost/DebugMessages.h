// Error messages from GL debug output, for runs on a debug context.
#pragma once

#include <string>
#include <vector>

namespace fxhost {

class DebugMessages {
public:
    // Installs a synchronous debug-output callback on the current context.
    // false + error text when the context offers no debug output.
    bool Install(std::string* error);
    void Uninstall();  // on the same context; safe when not installed
    // Error-type messages since the last call.
    std::vector<std::string> TakeErrors();

    void Add(std::string message) { errors_.push_back(std::move(message)); }

private:
    bool installed_ = false;
    std::vector<std::string> errors_;
};

}  // namespace fxhost
