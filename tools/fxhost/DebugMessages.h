// Error messages from GL debug output, for runs on a debug context; on
// request also every message of high severity.
#pragma once

#include <string>
#include <vector>

namespace fxhost {

class DebugMessages {
public:
    explicit DebugMessages(bool withHighSeverity = false) : withHighSeverity_(withHighSeverity) {}

    // Installs a synchronous debug-output callback on the current context.
    // false + error text when the context offers no debug output.
    bool Install(std::string* error);
    void Uninstall();  // on the same context; safe when not installed
    // Error-type messages (and high-severity ones, when asked) since the last call.
    std::vector<std::string> TakeErrors();
    // TakeErrors, and false + "WHERE: first message (and N more)" when any came.
    bool CheckNoErrors(const std::string& where, std::string* error);

    bool WithHighSeverity() const { return withHighSeverity_; }
    void Add(std::string message) { errors_.push_back(std::move(message)); }

private:
    bool withHighSeverity_ = false;
    bool installed_ = false;
    std::vector<std::string> errors_;
};

}  // namespace fxhost
