// Loading a plugin library with dlopen.
#include "PluginLibrary.h"

#include <elf.h>
#include <dlfcn.h>

#include <fstream>

namespace fxhost {

namespace {

// The ELF header of a file, false when it has none.
bool ReadElfHeader(const std::string& path, Elf64_Ehdr* header) {
    std::ifstream in(path, std::ios::binary);
    return in.read(reinterpret_cast<char*>(header), sizeof *header) && header->e_ident[EI_MAG0] == ELFMAG0 &&
           header->e_ident[EI_MAG1] == ELFMAG1 && header->e_ident[EI_MAG2] == ELFMAG2 &&
           header->e_ident[EI_MAG3] == ELFMAG3;
}

// glibc reports a library built for another machine as a missing file; the
// ELF headers of the library and of this program tell.
std::string OtherMachine(const std::string& path) {
    Elf64_Ehdr library{}, self{};
    if (!ReadElfHeader(path, &library) || !ReadElfHeader("/proc/self/exe", &self)) return "";
    if (library.e_ident[EI_CLASS] == self.e_ident[EI_CLASS] && library.e_machine == self.e_machine) return "";
    return "built for another machine (ELF class " + std::to_string(library.e_ident[EI_CLASS]) + ", machine " +
           std::to_string(library.e_machine) + "; this host is class " + std::to_string(self.e_ident[EI_CLASS]) +
           ", machine " + std::to_string(self.e_machine) + ")";
}

// A Windows library starts with "MZ" (and its PE header names the machine):
// dlopen would only call it an invalid ELF header.
std::string WindowsLibrary(const std::string& openPath, const std::string& path) {
    std::ifstream in(openPath, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'M' || magic[1] != 'Z') return "";
    return "it is a Windows DLL, which this Linux build of fxhost cannot load: run it with fxhost.exe, under Wine "
           "on Linux (wine fxhost.exe info " + path + ")";
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    // A bare file name would make dlopen search the library path instead of the
    // current directory.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::string machine = WindowsLibrary(openPath, path);
        if (machine.empty()) machine = OtherMachine(openPath);
        *error = "cannot load plugin " + path + ": " + (!machine.empty() ? machine : why ? why : "unknown error");
        return nullptr;
    }
    std::unique_ptr<PluginLibrary> library(new PluginLibrary());
    library->path_ = path;
    library->handle_ = handle;

    if (!library->ResolveExports(error)) return nullptr;  // the destructor unloads
    return library;
}

void* PluginLibrary::FindExport(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace fxhost
