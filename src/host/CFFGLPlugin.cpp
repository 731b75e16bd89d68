/*
 * Default bodies for the per-instance operations. InitGL and Resize only record the viewport, the
 * time, beat, host and sample-rate calls store what the host sends for the header's getters, and
 * the parameter and processing calls answer FF_FAIL, zero or null until a subclass overrides them.
 */
#include "CFFGLPlugin.h"

#include <cstdio>

CFFGLPlugin::CFFGLPlugin(bool supportsTopLeftTextureOrientation)
    : CFFGLPluginManager(supportsTopLeftTextureOrientation) {}

CFFGLPlugin::~CFFGLPlugin() = default;

FFUInt32 CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport != nullptr) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }

const char* CFFGLPlugin::GetParameterDisplay(FFUInt32 index) {
    // One static buffer serves every instance and call, so each call overwrites the text the
    // previous one answered. "%f" gives six decimals: 0.5 reads "0.500000".
    static char text[32];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(GetFloatParameter(index)));
    return text;
}

FFUInt32 CFFGLPlugin::SetFloatParameter(FFUInt32, float) { return FF_FAIL; }
FFUInt32 CFFGLPlugin::SetTextParameter(FFUInt32, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(FFUInt32) { return 0.0f; }
const char* CFFGLPlugin::GetTextParameter(FFUInt32) { return nullptr; }
FFUInt32 CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

FFUInt32 CFFGLPlugin::SetTime(double seconds) {
    hostTime = seconds;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float bpm, float barPhase) {
    beatInfo.bpm = bpm;
    beatInfo.barPhase = barPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    // Null becomes an empty string rather than reaching the std::string constructor.
    hostName = name != nullptr ? name : "";
    hostVersion = version != nullptr ? version : "";
}

void CFFGLPlugin::SetSampleRate(int rate) { sampleRate = rate; }
void CFFGLPlugin::RefreshParamEvents() {}

FFUInt32 CFFGLPlugin::GetInputStatus(FFUInt32 index) {
    // Inputs count from 0: with a maximum of 2, indices 0 and 1 answer 1 and index 2 answers
    // FF_FAIL. Widening to int64_t keeps the int maximum from being converted to unsigned in the
    // comparison.
    return static_cast<int64_t>(index) < GetMaxInputs() ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::GetShortName() { return nullptr; }
FFUInt32 CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFUInt32 CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFUInt32 CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (viewport != nullptr) currentViewport = *viewport;
    return FF_SUCCESS;
}
