// The per-instance state the dispatcher reads and writes, and the virtual
// operations it calls. Later classes override the GL and parameter ones.
#pragma once

#include <string>

#include "CFFGLPluginManager.h"

// The tempo and bar position from the last SetBeatInfo; 120 bpm and phase 0 until the host sends
// any.
struct BeatInfo {
    float bpm = 120.0f;
    float barPhase = 0.0f;
};

// Each virtual has a default body in CFFGLPlugin.cpp. The protected fields hold what the host last
// sent, and the const getters below read them back.
class CFFGLPlugin : public CFFGLPluginManager {
public:
    // The flag only tells the manager that top-left texture orientation may be offered; it does
    // not turn it on.
    explicit CFFGLPlugin(bool supportsTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override;

    virtual FFUInt32 InitGL(const FFGLViewportStruct* viewport);
    virtual FFUInt32 DeInitGL();
    // Null answers FF_FAIL to the host.
    virtual const char* GetParameterDisplay(FFUInt32 index);
    virtual FFUInt32 SetFloatParameter(FFUInt32 index, float value);
    virtual FFUInt32 SetTextParameter(FFUInt32 index, const char* value);
    virtual float GetFloatParameter(FFUInt32 index);
    // Null answers FF_FAIL to the host.
    virtual const char* GetTextParameter(FFUInt32 index);
    virtual FFUInt32 ProcessOpenGL(ProcessOpenGLStruct* process);
    virtual FFUInt32 SetTime(double seconds);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(int rate);
    virtual void RefreshParamEvents();
    virtual FFUInt32 GetInputStatus(FFUInt32 index);
    virtual const char* GetShortName();
    virtual FFUInt32 Connect();
    virtual FFUInt32 Disconnect();
    virtual FFUInt32 Resize(const FFGLViewportStruct* viewport);

    // connected changes only through SetConnected; the default Connect and Disconnect leave it as
    // it is.
    bool IsConnected() const { return connected; }
    void SetConnected(bool value) { connected = value; }
    const FFGLViewportStruct& GetViewport() const { return currentViewport; }
    const BeatInfo& GetBeatInfo() const { return beatInfo; }
    double GetHostTime() const { return hostTime; }
    const std::string& GetHostName() const { return hostName; }
    const std::string& GetHostVersion() const { return hostVersion; }
    int GetSampleRate() const { return sampleRate; }

protected:
    // All zeros until InitGL or Resize receives a non-null viewport.
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    BeatInfo beatInfo;
    std::string hostName;
    std::string hostVersion;
    double hostTime = 0.0;
    // 0 until the host calls SetSampleRate.
    int sampleRate = 0;

private:
    bool connected = false;
};
