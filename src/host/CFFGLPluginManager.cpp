/*
 * Keeps the parameter records in a vector indexed by ID. AppendParamRecord gives each new record
 * the current count as its ID, so IDs run 0, 1, 2 without gaps and a lookup is a bounds check and
 * an index. Setters mark changes in pendingEvents, and CollectParamEvents hands them out and
 * clears them.
 */
#include "CFFGLPluginManager.h"

CFFGLPluginManager::CFFGLPluginManager(bool supportsTopLeftTextureOrientation)
    : topLeftSupported(supportsTopLeftTextureOrientation) {}

CFFGLPluginManager::~CFFGLPluginManager() = default;

const ParamRecord* CFFGLPluginManager::FindParamRecord(FFUInt32 id) const {
    return id < paramRecords.size() ? &paramRecords[id] : nullptr;
}

ParamRecord* CFFGLPluginManager::FindParamRecord(FFUInt32 id) {
    return id < paramRecords.size() ? &paramRecords[id] : nullptr;
}

ParamRecord& CFFGLPluginManager::AppendParamRecord(const std::string& name, FFUInt32 type) {
    ParamRecord record;
    record.id = GetNumParams();
    record.name = name;
    record.type = type;
    paramRecords.push_back(std::move(record));
    // The reference lasts only until the next append, which may move the vector's storage.
    return paramRecords.back();
}

void CFFGLPluginManager::SetParamDisplayName(FFUInt32 id, const std::string& text, bool raiseEvent) {
    ParamRecord* record = FindParamRecord(id);
    if (record == nullptr) return;
    // The flag is raised only when the text differs, so setting the same name again queues
    // nothing.
    if (raiseEvent && record->displayName != text) record->pendingEvents |= FF_EVENT_FLAG_DISPLAY_NAME;
    record->displayName = text;
}

void CFFGLPluginManager::SetParamElementInfo(FFUInt32 id, FFUInt32 element, const std::string& name, float value) {
    ParamRecord* record = FindParamRecord(id);
    if (record == nullptr || element >= record->elements.size()) return;
    record->elements[element].name = name;
    record->elements[element].value = value;
}

FFUInt32 CFFGLPluginManager::CollectParamEvents(ParamEventStruct* events, FFUInt32 capacity) {
    FFUInt32 count = 0;
    for (ParamRecord& record : paramRecords) {
        if (record.pendingEvents == 0) continue;
        // With null events, every pending record is counted and no flag is cleared, so the host
        // can size its array first.
        if (events == nullptr) {
            ++count;
            continue;
        }
        // Records past capacity keep their flags for the next call: with three pending and
        // capacity 2, two are written and cleared and the answer is 2.
        if (count >= capacity) break;
        events[count].ParameterNumber = record.id;
        events[count].eventFlags = record.pendingEvents;
        record.pendingEvents = 0;
        ++count;
    }
    return count;
}
