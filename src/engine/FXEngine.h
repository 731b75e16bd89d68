// The engine's workings behind FXBase: what construction decided, the GL
// resources of every pass, and the frame pipeline that runs the passes in
// their fixed order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AnalysisFields.h"
#include "CapabilityFrame.h"
#include "DebrisLayer.h"
#include "EchoRing.h"
#include "EngineOptions.h"
#include "InputStabiliser.h"
#include "LookField.h"
#include "MainPass.h"
#include "PassTimer.h"
#include "PerfLog.h"
#include "PrePass.h"
#include "RecentNames.h"
#include "StatePasses.h"

class FXBase;

// What construction decided: the engine's features and the effect's
// capabilities. Fixed once SetupEngine has run.
struct EngineConfig {
    EngineOptions options;  // as the effect stated them
    int autoMaterial = 0;
    bool motionEnabled = false;
    bool revealEnabled = false;
    bool genericInertia = false;
    bool make3D = false;
    bool lookFieldUsed = false;  // the 3D look, or an effect calling vol3D
    bool volumeLook = false;     // an effect calling vol3D
    bool debrisEnabled = true;
    std::string preSource;
    std::string stateSource;
    // Where the effect's text is written (null: not known), and the files
    // the source numbers of the programs' #line lines stand for.
    const char* effectFile = nullptr;
    int effectLine = 1;
    std::shared_ptr<const std::vector<std::string>> sourceNames;
    // How many parameters the effect declared before the engine's.
    size_t effectParamCount = 0;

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
};

// What the last frame did, for tests and diagnostics.
struct FrameReport {
    GLuint fieldHeight = 0;
    float renderScale = 1.0f;
    GLuint renderWidth = 0, renderHeight = 0;
    bool stabilised = false;
    bool revealed = false;
    bool scaled = false;
    bool debris = false;   // the main pass drew into the debris layer's target
    bool gated = false;    // the main pass drew its lit tiles apart from the rest
    int debrisRow = -1;    // material row of an active debris frame
    float frameDt = 1.0f / 60.0f;
    float beatClock = 0.0f;
};

class FXEngine : private MainPass::Client {
public:
    explicit FXEngine(FXBase& effect);

    // The analysis fields are this many texels wide, whatever the output,
    static constexpr GLuint kFieldWidth = AnalysisFields::kWidth;
    // and at most this many high (1:4), so the analysis cost stays bounded.
    static constexpr GLuint kMaxFieldHeight = 1920;

    // Size and clock rules.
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

    EngineConfig config;

    // Construction: the main program's text and the pre and state texts
    // from the effect's text (the last step of SetupEngine).
    void AssembleShaders(const std::string& effectText);
    // Construction: the specialised forms from the configured switches.
    void ConfigureForms();

    // GL set-up and clean-up.
    bool BuildPrograms();
    void ReleaseResources();

    // The main program's text for the switches a form compiles in.
    MainPass::FragmentText FormText() const;

    // The frame.
    ffglex::ShaderProgram& FrameProgram();
    ffglex::ShaderProgram& MainProgram() { return mainPass.Current(); }
    FFUInt32 Render(ProcessOpenGLStruct* process);

    // A parameter's current value, or `fallback` when the effect has none of that name.
    float ParamOr(std::string_view name, float fallback) const;

    // The lit looks tap the mask field per pixel (on) or read the look
    // field (off, the default). Before GL set-up.
    void SetReferenceLooks(bool on);

private:
    friend class FXInspector;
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

    // The lit looks read the look field (a lit look compiled in, in its faster form).
    bool ReadsLookField() const { return config.lookFieldUsed && !referenceLooks; }
    bool EnsureFieldSet(GLuint fieldHeight);

    void RunStabilisation(Frame& frame);
    void RunAnalysis(const Frame& frame);
    CapabilityFrame CapabilityInputs(const Frame& frame);
    void RunCapabilityPasses(const Frame& frame);
    void RunMainPass(const Frame& frame);
    void RunDebris(const Frame& frame);
    // The lit looks this frame has on.
    MainPass::Looks LitLooks() const;
    // The main program's echo, state and pre uniforms other than samplers.
    void SetCapabilityUniforms(ffglex::ShaderProgram& program);
    // Around the main pass's draws.
    void UploadFrameUniforms(ffglex::ShaderProgram& program) override;
    void BeforeDraw(ffglex::ShaderProgram& program) override;
    void AfterDraw() override;
    void RestoreViewport(const Frame& frame) const;
    // The per-frame decay factor of "Motion_Decay" (or its fallback).
    float DecayFactor(float fallback) const;

    FXBase& effect;

    bool referenceLooks = false;
    // Off: the reveal field is always read through linear filtering, the
    // reference for nearest reads where they are aligned. On by default.
    bool alignedRevealReads = true;
    // On: every tile of a frame with a lit look is drawn by the lit program
    // (the reference the tiles are compared against). Off by default.
    bool allTilesLit = false;
    // Off: every frame is drawn whole, as before tiles. On by default.
    bool tilesOn = true;
    GLint maxTextureSize = 0;  // of the set-up context, for the capability sizes

    // The main program, its forms and the target they draw into.
    MainPass mainPass;
    // The analysis fields, 480 x fieldHeight, and the input-sized
    // stabilisation and reveal.
    AnalysisFields fields;
    InputStabiliser stabiliser;
    // The lit looks' inputs at the fields' size, drawn in frames whose
    // program has a lit look compiled in.
    LookField lookField;
    // Pieces breaking off the performer, drawn over the effect output.
    DebrisLayer debris;
    // Echo, pre and state capabilities.
    EchoRing echoRing;
    PrePass prePass;
    StatePasses statePasses;

    // Frame state kept between frames.
    float frameDt = 1.0f / 60.0f;
    double lastPhysicsTime = -1.0;
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;
    FrameReport report;

    // Parameters recently asked for by name.
    mutable ffglex::RecentNames<const ffglqs::Param*, 32> recentParams;

    // Diagnostics.
    diagnostics::PerfLog perfLog;
    diagnostics::PassTimerHold passTimerHold;
};
