// Loading a plugin DLL with LoadLibraryW.
#include "PluginLibrary.h"
#include "TextWin32.h"

namespace fxhost {

namespace {

// What a load failure usually means, for the codes users meet.
std::string LoadErrorText(DWORD code) {
    std::string meaning;
    switch (code) {
    case ERROR_MOD_NOT_FOUND: meaning = "a DLL it depends on is missing"; break;
    case ERROR_BAD_EXE_FORMAT: meaning = "not a 64-bit Windows DLL (wrong architecture or not a DLL)"; break;
    case ERROR_DLL_INIT_FAILED: meaning = "its initialisation (DllMain) failed"; break;
    case ERROR_ACCESS_DENIED: meaning = "access denied"; break;
    default: meaning = SystemErrorText(code); break;
    }
    return "Windows error " + std::to_string(code) + (meaning.empty() ? std::string() : ": " + meaning);
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    const std::wstring widePath = WideFromUtf8(path);
    // LoadLibraryW answers 126 both for a missing file and for a missing
    // dependency; look first so that 126 means the latter.
    if (GetFileAttributesW(widePath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *error = "cannot load plugin " + path + ": no such file";
        return nullptr;
    }
    // No "cannot find DLL" message box: a headless run must just fail.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE handle = LoadLibraryW(widePath.c_str());
    const DWORD code = handle ? 0 : GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!handle) {
        *error = "cannot load plugin " + path + ": " + LoadErrorText(code);
        return nullptr;
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->path_ = path;
    library->handle_ = handle;

    if (!library->ResolveExports(error)) return nullptr;  // the destructor unloads
    return library;
}

void* PluginLibrary::FindExport(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

PluginLibrary::~PluginLibrary() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

}  // namespace fxhost
