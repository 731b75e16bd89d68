// The plugin's registration: the info records the host reads through codes
// 0 and 13, and the factory that creates instances.
#pragma once

#include <string>

#include "FFGLInterface.h"

class CFFGLPlugin;

using PluginFactory = FFUInt32 (*)(CFFGLPlugin** instance);
using PluginCallback = FFUInt32 (*)();

// Code 13 answers the address 32 bytes past the one code 0 answers.
struct PluginInfoRecords {
    PluginInfoStruct info;
    PluginExtendedInfoStruct extended;
};

struct PluginRegistration {
    PluginInfoRecords records{};
    std::string description;
    std::string about;
    PluginFactory factory = nullptr;
    PluginCallback initialise = nullptr;
    PluginCallback deinitialise = nullptr;
};

// The registration, or null while none has been made.
PluginRegistration* GetPluginRegistration();

// Fills the registration during static initialisation of the library.
class PluginRegistrar {
public:
    PluginRegistrar(PluginFactory factory, const char* uniqueId, const char* name, FFUInt32 versionMajor,
                    FFUInt32 versionMinor, const char* description, const char* about);
};
