// Output paths checked before the first frame, so that minutes of rendering
// are not lost to a folder that cannot be written; faults carry the
// system's reason.
#pragma once

#include <string>

namespace fxhost {

// Whether `path` can be written: opened for appending, and removed again when
// it was not there before. false + "cannot write PATH: REASON".
bool CheckWritableFile(const std::string& path, std::string* error);
// Creates the folders above `path`, then CheckWritableFile.
bool PrepareOutputFile(const std::string& path, std::string* error);
// Creates `folder` and checks that `probeName` can be written in it.
bool PrepareOutputFolder(const std::string& folder, const std::string& probeName, std::string* error);

}  // namespace fxhost
