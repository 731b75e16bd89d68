// The engine base every effect derives from: engine parameters behind the
// effect's own, the assembly of the effect's GLSL into complete programs,
// and (in later stages) the GPU resources and the frame pipeline.
#pragma once

#include <string>

#include "Effect.h"
#include "RenderTarget.h"

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    FFUInt32 OnInitGL() override;
    FFUInt32 OnRender(ProcessOpenGLStruct* process) override;
    void OnDeInitGL() override;

    // Hooks an effect may override; the pipeline calls them at fixed points.
    virtual void OnMainUniforms();
    virtual void OnMainDrawn();
    virtual void OnFieldsReady();

    // Construction results other stages read.
    int GetAutoMaterial() const { return autoMaterial; }
    bool IsMotionEnabled() const { return motionEnabled; }
    bool IsRevealEnabled() const { return revealEnabled; }
    bool IsGenericInertia() const { return genericInertia; }
    bool IsMake3D() const { return make3D; }
    const std::string& GetPreSource() const { return preSource; }
    const std::string& GetStateSource() const { return stateSource; }
    const std::string& GetMainSource() const { return fragmentBody; }

    // Rewrites the calls of the guarded built-ins onto their fx versions.
    static std::string SanitizeGLSL(const std::string& text);
    // Renames every call of `name` (not member accesses or longer names) in place.
    static void ReplaceCalls(std::string& text, const std::string& name, const std::string& newName);

protected:
    // Capability switches: call before SetupEngine.
    void EnableHistory(int frames, float scale = 0.5f, float delaySeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);

    // Adds the engine parameters, sets display names and assembles the
    // programs. The last call of an effect's constructor.
    void SetupEngine(const char* effectSource, bool make3D, int autoMaterial, int defaultScope);

    // Engine configuration.
    int autoMaterial = 0;
    bool motionEnabled = false;
    bool revealEnabled = false;
    bool genericInertia = false;
    bool make3D = false;
    std::string preSource;
    std::string stateSource;

    // Capability configuration.
    int historyFrames = 0;
    float historyScale = 0.5f;
    float historyDelay = 0.1f;
    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;

    // Bar clock: whole bars counted from the host's bar phase.
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;

private:
    void AddEngineParams(int defaultScope);
    // Until the analysis passes fill them, the fields read as zero.
    ffglex::RenderTarget neutralField;
    void AssembleShaders(const std::string& effectText);
};
