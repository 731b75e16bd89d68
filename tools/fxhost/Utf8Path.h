// File system paths from and to our UTF-8 strings. On POSIX these change
// nothing; on Windows they keep characters outside the ANSI code page.
#pragma once

#include <filesystem>
#include <string>

namespace fxhost {

inline std::filesystem::path PathFromUtf8(const std::string& text) { return std::filesystem::u8path(text); }

inline std::string Utf8FromPath(const std::filesystem::path& path) { return path.u8string(); }

}  // namespace fxhost
