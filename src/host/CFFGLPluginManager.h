// Base of every plugin instance: the host-facing parameter records and the
// input-count and capability settings the dispatcher answers from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FFGLInterface.h"

struct ParamElement {
    std::string name;
    float value = 0.0f;
};

struct ParamLimits {
    float min = 0.0f;
    float max = 1.0f;
};

// How one parameter is described to the host.
struct ParamRecord {
    FFUInt32 id = 0;
    std::string name;
    std::string displayName;
    FFUInt32 type = FF_TYPE_STANDARD;
    std::vector<ParamElement> elements;
    std::vector<FFUInt32> elementSeparators;
    FFUInt32 usage = 0;
    bool visible = true;
    ParamLimits range;
    float defaultFloat = 0.0f;
    std::string defaultText;
    std::vector<std::string> fileExtensions;
    uint64_t pendingEvents = 0;
    std::string group;
};

class CFFGLPluginManager {
public:
    explicit CFFGLPluginManager(bool supportsTopLeftTextureOrientation = false);
    virtual ~CFFGLPluginManager();

    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(paramRecords.size()); }
    // Null when no record has this ID.
    const ParamRecord* FindParamRecord(FFUInt32 id) const;
    ParamRecord* FindParamRecord(FFUInt32 id);

    int GetMinInputs() const { return minInputs; }
    int GetMaxInputs() const { return maxInputs; }
    bool IsSetTimeSupported() const { return setTimeSupported; }
    bool IsTopLeftTextureOrientationSupported() const { return topLeftSupported; }
    int IsTopLeftTextureOrientationEnabled() const { return topLeftEnabled; }
    void EnableTopLeftTextureOrientation() { topLeftEnabled = 1; }

    void SetParamDisplayName(FFUInt32 id, const std::string& text, bool raiseEvent);
    void SetParamElementInfo(FFUInt32 id, FFUInt32 element, const std::string& name, float value);

    // Writes up to `capacity` pending events into `events` (null: only
    // counts) and clears the flags of those written. Answers the count.
    FFUInt32 CollectParamEvents(ParamEventStruct* events, FFUInt32 capacity);

protected:
    // Appends a record with the next ID and answers it for filling in.
    ParamRecord& AppendParamRecord(const std::string& name, FFUInt32 type);
    void SetMinInputs(int count) { minInputs = count; }
    void SetMaxInputs(int count) { maxInputs = count; }

private:
    std::vector<ParamRecord> paramRecords;
    int minInputs = 0;
    int maxInputs = 0;
    bool setTimeSupported = true;
    bool topLeftSupported = false;
    int topLeftEnabled = 0;
};
