// Output paths checked before the first frame.
#include "OutputFiles.h"

#include "Utf8Path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fxhost {

namespace {

bool MakeFolder(const std::filesystem::path& folder, std::string* error) {
    // A bare file name has an empty parent folder, meaning the current one, so there is nothing to
    // create.
    if (folder.empty()) return true;
    std::error_code code;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, code);
    if (code) {
        *error = "cannot create folder " + Utf8FromPath(folder) + ": " + code.message();
        return false;
    }
    return true;
}

}  // namespace

bool CheckWritableFile(const std::string& path, std::string* error) {
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code code;
    const bool existed = std::filesystem::exists(file, code);
    // Cleared so that any reason read after a failed open comes from this open; if the stream sets
    // none, a folder check gives the reason.
    errno = 0;
    // Appending keeps the contents of a file that is already there.
    std::ofstream probe(file, std::ios::binary | std::ios::app);
    if (!probe) {
        const int reason = errno;
        *error = "cannot write " + path + ": " +
                 (reason ? std::strerror(reason)
                         : std::filesystem::is_directory(file, code) ? "it is a folder" : "it cannot be opened");
        return false;
    }
    probe.close();
    // Only a file that the probe itself created is removed; a file that was already there stays.
    if (!existed) std::filesystem::remove(file, code);
    return true;
}

bool PrepareOutputFile(const std::string& path, std::string* error) {
    return MakeFolder(PathFromUtf8(path).parent_path(), error) && CheckWritableFile(path, error);
}

bool PrepareOutputFolder(const std::string& folder, const std::string& probeName, std::string* error) {
    // The probe is the file named probeName inside folder.
    return MakeFolder(PathFromUtf8(folder), error) &&
           CheckWritableFile(Utf8FromPath(PathFromUtf8(folder) / probeName), error);
}

}  // namespace fxhost
