// The engine base every effect derives from: engine parameters behind the
// effect's own, the assembly of the effect's GLSL into complete programs,
// the analysis passes and the frame pipeline that draws the effect.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AnalysisFields.h"
#include "DebrisLayer.h"
#include "EchoRing.h"
#include "Effect.h"
#include "InputStabiliser.h"
#include "LookField.h"
#include "MainVariants.h"
#include "PassInputs.h"
#include "PassTimer.h"
#include "PerfLog.h"
#include "PingPong.h"
#include "PrePass.h"
#include "RecentNames.h"
#include "RenderTarget.h"
#include "ShaderProgram.h"
#include "SharedTargetPool.h"
#include "StatePasses.h"

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    FFUInt32 OnInitGL() override;
    FFUInt32 OnRender(ProcessOpenGLStruct* process) override;
    void OnDeInitGL() override;
    // The specialised form when every feature switch is off, else the main program.
    ffglex::ShaderProgram& FrameProgram() override;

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
    // Specialised form `form`'s fragment text, as it is compiled.
    std::string BuildSpecialisedMainText(size_t form = 0) const {
        return BuildFragmentText(fragmentBody, mainVariants.Held(form));
    }

    // Rewrites the calls of the guarded built-ins onto their fx versions.
    static std::string SanitizeGLSL(const std::string& text);
    // Renames every call of `name` (not member accesses or longer names) in place.
    static void ReplaceCalls(std::string& text, const std::string& name, const std::string& newName);

    // The analysis fields are this many texels wide, whatever the output.
    static constexpr GLuint kFieldWidth = AnalysisFields::kWidth;
    // and at most this many high (1:4), so the analysis cost stays bounded.
    static constexpr GLuint kMaxFieldHeight = 1920;

    // Size rules, shared with the tests.
    // Rows of the 480-wide analysis fields for a stored viewport.
    static GLuint FieldHeight(FFUInt32 viewportWidth, FFUInt32 viewportHeight);
    // Scale of the main pass for "Render_Scale" element `index` and a host viewport.
    static float RenderScale(int index, GLint viewportWidth, GLint viewportHeight);
    // max(16, nearest(size * scale)) in single precision.
    static GLuint RenderSize(GLint size, float scale);
    // Clamped seconds since the previous physics step; updates `lastTime`.
    static float FrameStep(double now, double& lastTime);
    // Counts a bar whenever the bar phase falls back by more than half a
    // bar; answers the bars elapsed including the fraction.
    static float AdvanceBarClock(float phase, float& barCount, float& lastPhase);

    // What the last frame did, for tests and diagnostics.
    struct FrameReport {
        GLuint fieldHeight = 0;
        float renderScale = 1.0f;
        GLuint renderWidth = 0, renderHeight = 0;
        bool stabilised = false;
        bool revealed = false;
        bool scaled = false;
        bool debris = false;   // the main pass drew into the debris layer's target
        int debrisRow = -1;    // material row of an active debris frame
        float frameDt = 1.0f / 60.0f;
        float beatClock = 0.0f;
    };
    const FrameReport& GetFrameReport() const { return report; }
    GLuint GetMaskFieldTexture() const { return fields.View().mask; }
    GLuint GetMotionFieldTexture() const { return fields.View().motion; }
    GLuint GetPhysFieldTexture() const { return fields.View().phys; }
    GLuint GetPhysAuxTexture() const { return fields.View().physAux; }
    GLuint GetRevealFieldTexture() const { return stabiliser.RevealCurrent(); }
    GLuint GetStabilisedTexture() const { return stabiliser.StabilisedTexture(); }
    // Both members of the input-sized pairs (0 when absent).
    GLuint GetStabTexture(int member) const { return stabiliser.StabTexture(member); }
    GLuint GetRevealTexture(int member) const { return stabiliser.RevealMember(member); }
    const AnalysisFields& GetFields() const { return fields; }
    // The program the main pass draws with (the last chosen), the
    // specialised forms (0: the usual look; 1: the same with the motion
    // reveal free; then the effect's own; 0 while absent), and the main
    // program itself.
    GLuint GetMainProgramId() const { return (frameProgram ? frameProgram : &mainProgram)->GetProgramId(); }
    bool HasSpecialisedForm(size_t form = 0) const { return mainVariants.Built(form) != nullptr; }
    size_t SpecialisedFormCount() const { return mainVariants.FormCount(); }
    GLuint GetFormProgramId(size_t form) const {
        const ffglex::ShaderProgram* program = mainVariants.Built(form);
        return program ? program->GetProgramId() : 0;
    }
    GLuint GetGeneralProgramId() const { return mainProgram.GetProgramId(); }
    // Off: every frame draws with the main program itself (the reference the
    // specialised forms are compared against). On by default.
    void SetSpecialisedForms(bool on) { specialisedForms = on; }
    // On: the lit looks tap the mask field per pixel, as the look field's
    // straightforward form (the reference it is compared against). Before GL
    // set-up; off by default.
    void SetReferenceLooks(bool on);
    // Off: the reveal field is always read through linear filtering, the
    // reference for nearest reads where they are aligned. On by default.
    void SetAlignedRevealReads(bool on) { alignedRevealReads = on; }
    const SharedTargetPool::Entry* GetScaledTarget() const { return scaledTarget; }
    DebrisLayer& GetDebris() { return debris; }
    const EchoRing& GetEchoRing() const { return echoRing; }
    const PrePass& GetPrePass() const { return prePass; }
    const StatePasses& GetStatePasses() const { return statePasses; }

protected:
    // Capability switches: call before SetupEngine.
    void EnableHistory(int frames, float scale = 0.5f, float delaySeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);
    // Declares the effect's parameter `name` a feature switch of the main
    // program's specialised form: while it stands at `value` (and every other
    // switch at its own) the frame draws with a form that has the parameter
    // compiled in as that constant. Call before SetupEngine.
    void AddFormSwitch(const char* name, float value);
    // Declares one more specialised form: every switch compiled in but these
    // (by name), which stay parameters. For a look performers turn on
    // without the others; after the engine's forms, in the order declared.
    // Call before SetupEngine.
    void AddFreeForm(std::vector<std::string> freeSwitches);

    // Adds the engine parameters, sets display names and assembles the
    // programs. The last call of an effect's constructor.
    void SetupEngine(const char* effectSource, bool make3D, int autoMaterial, int defaultScope);

    // The program the main pass draws with: effects setting their own
    // uniforms in OnMainUniforms set them here.
    ffglex::ShaderProgram& MainProgram() { return frameProgram ? *frameProgram : mainProgram; }

    // A parameter's current value, or `fallback` when the effect has none of that name.
    float ParamOr(std::string_view name, float fallback) const;

    // Engine configuration.
    int autoMaterial = 0;
    bool motionEnabled = false;
    bool revealEnabled = false;
    bool genericInertia = false;
    bool make3D = false;
    bool lookFieldUsed = false;  // the 3D look, or an effect calling vol3D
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
    // The effect's switches of the specialised form (AddFormSwitch).
    std::vector<std::pair<std::string, float>> formSwitches;
    // The effect's further forms, by the switches each leaves free (AddFreeForm).
    std::vector<std::vector<std::string>> freeForms;

    // Frame state kept between frames.
    float frameDt = 1.0f / 60.0f;
    double lastPhysicsTime = -1.0;
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;

private:
    using PassInput = ffglex::PassInput;

    // Values derived once at the start of a frame.
    struct Frame {
        const FFGLTextureStruct* input = nullptr;
        float maxU = 1.0f, maxV = 1.0f;
        GLuint currentInput = 0;
        GLuint fieldHeight = 16;
        float fieldTexelX = 1.0f / kFieldWidth, fieldTexelY = 1.0f / 16.0f;
        bool personScope = true;    // "Scope" at "Person" (or absent)
        bool edgeSmoothing = true;  // "Edge_Smooth" above 0.001
        float maskMode = 0.0f;
        float lumaKey = 0.12f;
        GLint hostViewport[4] = {0, 0, 0, 0};
        float renderScale = 1.0f;
        GLuint renderWidth = 16, renderHeight = 16;
        bool fullScale = true;
        bool inertiaPre = false;
        float edgeKeep = 0.0f;
        bool revealRequested = false;
    };

    void AddEngineParams(int defaultScope);
    void AssembleShaders(const std::string& effectText);

    // Resources.
    bool BuildPrograms();
    // Specialised form `index` of the main program, built on the first call (at set-up).
    ffglex::ShaderProgram* SpecialisedForm(size_t index);
    bool EnsureFieldSet(GLuint fieldHeight);
    bool PrepareScaledTarget(const Frame& frame);
    void ReleaseResources();

    void RunStabilisation(Frame& frame);
    void RunAnalysis(const Frame& frame);
    void RunMainPass(const Frame& frame);
    void RunBlit(const Frame& frame);
    void RunDebris(const Frame& frame);
    CapabilityFrame CapabilityInputs(const Frame& frame);
    void RunCapabilityPasses(const Frame& frame);
    // The main program's echo, state and pre uniforms other than samplers.
    void SetCapabilityUniforms();
    void RestoreViewport(const Frame& frame) const;
    // The per-frame decay factor of "Motion_Decay" (or its fallback).
    float DecayFactor(float fallback) const;


    // Programs.
    MainVariants mainVariants;
    ffglex::ShaderProgram* frameProgram = nullptr;  // this frame's form of the main program
    bool specialisedForms = true;
    bool referenceLooks = false;
    // The main program reads the look field: it has a lit look in its
    // faster form.
    bool ReadsLookField() const { return lookFieldUsed && !referenceLooks; }
    bool alignedRevealReads = true;
    bool mainProgramDrawn = false;  // since GL set-up: its first draw compiles the driver's code
    ffglex::ShaderProgram blitProgram;
    bool blitFailed = false;

    // 1x1 transparent black, bound for every main-program sampler whose
    // target is absent: a sampler must never read another unit's texture.
    ffglex::RenderTarget blankTarget;
    GLint maxTextureSize = 0;  // of the set-up context, for the capability sizes

    // The analysis fields, 480 x fieldHeight, and the input-sized
    // stabilisation and reveal.
    AnalysisFields fields;
    InputStabiliser stabiliser;
    // The lit looks' inputs at the fields' size, drawn in frames whose main
    // program has a lit look compiled in.
    LookField lookField;

    // Reduced-size main target, shared with other instances.
    SharedTargetPool::Entry* scaledTarget = nullptr;
    GLuint scaledWidth = 0, scaledHeight = 0;

    // Pieces breaking off the performer, drawn over the effect output.
    DebrisLayer debris;

    FrameReport report;

    // Parameters recently asked for by name.
    mutable ffglex::RecentNames<const ffglqs::Param*, 32> recentParams;

    // Echo, pre and state capabilities.
    EchoRing echoRing;
    PrePass prePass;
    StatePasses statePasses;

    // Diagnostics.
    diagnostics::PerfLog perfLog;
    diagnostics::PassTimerHold passTimerHold;
};
