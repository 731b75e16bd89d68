// Process-wide plumbing for "bench": an environment variable for libraries
// loaded later, and the process's standard error (descriptor 2, whoever
// writes it: fxhost or the plugin) caught in a temporary file.
#pragma once

#include <string>

namespace fxhost {

// Sets name=value in this process's environment. false + error text.
bool SetProcessEnvironment(const std::string& name, const std::string& value, std::string* error);

class StderrCapture {
public:
    StderrCapture() = default;
    ~StderrCapture();  // restores standard error if still redirected; drops the text

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Sends descriptor 2 to a fresh temporary file. false + error text, with
    // standard error left as it was.
    bool Begin(std::string* error);
    // Puts standard error back and answers everything written since Begin.
    // false + error text when the file cannot be read back (standard error is
    // restored either way).
    bool End(std::string* text, std::string* error);
    bool Active() const { return savedFd_ >= 0; }

private:
    void Restore();
    // Per platform: the whole file from its start, and closing a descriptor.
    static bool ReadFromStart(int fd, std::string* text);
    static void CloseDescriptor(int fd);

    int savedFd_ = -1;  // the original descriptor 2, duplicated
    int fileFd_ = -1;   // the temporary file
};

}  // namespace fxhost
