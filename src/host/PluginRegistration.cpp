/*
 * Holds the plugin's one registration in a function-local static and publishes its address once a
 * PluginRegistrar constructor has filled it. Until then, GetPluginRegistration answers null. The
 * extended record's description and about pointers point into strings owned by that same
 * registration.
 */
#include "PluginRegistration.h"

#include <cstddef>

// Codes 0 and 13 answer the addresses of adjacent members, so no padding may sit between them.
static_assert(offsetof(PluginInfoRecords, extended) == sizeof(PluginInfoStruct),
              "the extended record follows the info record directly");

namespace {

// Zero-initialised before any constructor runs, so registrars in other
// translation units may run first.
PluginRegistration* gRegistration = nullptr;

// Constructed on first use, so a registrar running during another translation unit's static
// initialisation never writes into an unconstructed object.
PluginRegistration& Storage() {
    static PluginRegistration registration;
    return registration;
}

// The whole field is zeroed first, then up to capacity bytes are copied, stopping after a
// terminator. A source as long as the field or longer leaves it unterminated: "ABCDEFG" into 4
// bytes keeps "ABCD".
void CopyChars(char* dest, size_t capacity, const char* source) {
    for (size_t i = 0; i < capacity; ++i) dest[i] = 0;
    if (source == nullptr) return;
    for (size_t i = 0; i < capacity; ++i) {
        dest[i] = source[i];
        if (source[i] == 0) break;
    }
}

}  // namespace

PluginRegistration* GetPluginRegistration() { return gRegistration; }

PluginRegistrar::PluginRegistrar(PluginFactory factory, const char* uniqueId, const char* name,
                                 FFUInt32 versionMajor, FFUInt32 versionMinor, const char* description,
                                 const char* about) {
    // A second registrar overwrites this same storage, so the last constructor to run wins.
    PluginRegistration& r = Storage();
    r.records.info.APIMajorVersion = 2;
    r.records.info.APIMinorVersion = 1;
    CopyChars(r.records.info.PluginUniqueID, sizeof(r.records.info.PluginUniqueID), uniqueId);
    CopyChars(r.records.info.PluginName, sizeof(r.records.info.PluginName), name);
    r.records.info.PluginType = FF_EFFECT;
    r.description = description != nullptr ? description : "";
    r.about = about != nullptr ? about : "";
    r.records.extended.PluginMajorVersion = versionMajor;
    r.records.extended.PluginMinorVersion = versionMinor;
    // These point into the strings assigned just above and stay valid as long as those strings are
    // not reassigned.
    r.records.extended.Description = r.description.c_str();
    r.records.extended.About = r.about.c_str();
    r.records.extended.FreeFrameExtendedDataSize = 0;
    r.records.extended.FreeFrameExtendedDataBlock = nullptr;
    r.factory = factory;
    gRegistration = &r;
}
