// The engine every effect derives from, as an effect's author meets it. An
// effect's constructor declares the effect's parameters, states the engine
// features it wants and the capabilities it uses, then calls SetupEngine
// with its GLSL. The engine adds its own controls behind the effect's,
// assembles the programs and runs every frame: the analysis fields, the
// echo, pre and state passes, the main program and the debris layer.
//
// The engine's workings are FXEngine's; tests and diagnostic tools look
// inside through FXInspector.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Effect.h"
#include "EngineOptions.h"
#include "GLSLText.h"

class FXEngine;
class FXInspector;

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;
    FXBase(const FXBase&) = delete;
    FXBase& operator=(const FXBase&) = delete;

    // Hooks the frame calls at fixed points; empty here.
    // With the frame's program in use and every engine input set, just
    // before the main draw: set the effect's own uniforms on MainProgram().
    virtual void OnMainUniforms();
    // Just after the main draw.
    virtual void OnMainDrawn();
    // Once the frame's analysis fields are up to date, before the echo,
    // pre and state passes.
    virtual void OnFieldsReady();

protected:
    // All of these before SetupEngine.

    // The engine features the effect takes (see EngineOptions).
    void SetEngineOptions(const EngineOptions& options);

    // Capabilities. Echoes: `frames` past pictures (at most 4) at `scale`
    // of the output, captured every `delaySeconds` (or every "Delay"
    // seconds when the effect declares that parameter), read by echoAt.
    void EnableHistory(int frames, float scale = 0.5f, float delaySeconds = 0.1f);
    // A pre pass: the effect's fxPre drawn once a frame into a smaller
    // target, read by preAt.
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    // State: the effect's fxState drawn `iterations` times a frame into a
    // pair that keeps its memory across frames, read by stateAt.
    void EnableState(float scale = 1.0f, int iterations = 1);

    // Declares the effect's parameter `name` a feature switch of the main
    // program's specialised form: while it stands at `value` (and every other
    // switch at its own) the frame draws with a form that has the parameter
    // compiled in as that constant.
    void AddFormSwitch(const char* name, float value);
    // Declares one more specialised form: every switch compiled in but these
    // (by name), which stay parameters. For a look performers turn on
    // without the others; after the engine's forms, in the order declared.
    void AddFreeForm(std::vector<std::string> freeSwitches);

    // Adds the engine's parameters, sets display names and assembles the
    // programs. The last call of an effect's constructor. `make3D` offers
    // the 3D look; `autoMaterial` is the debris material row (0..9) of
    // "Material" "Auto"; `defaultScope` picks the defaults of "Scope" and
    // "Mask_Source": 0 the person by alpha, 1 the person by luma key, 2 the
    // full frame.
    void SetupEngine(const char* effectSource, bool make3D, int autoMaterial, int defaultScope);
    // The same, with the place the text is written, so that a compiler's
    // message names the line of that file.
    void SetupEngine(const GLSLText& effectSource, bool make3D, int autoMaterial, int defaultScope);

    // In OnMainUniforms: the program the main pass draws with.
    ffglex::ShaderProgram& MainProgram();
    // A parameter's current value, or `fallback` when the effect has none of that name.
    float ParamOr(std::string_view name, float fallback) const;

private:
    friend class FXEngine;
    friend class FXInspector;

    // The host layer's calls, carried out by the engine.
    FFUInt32 OnInitGL() override;
    FFUInt32 OnRender(ProcessOpenGLStruct* process) override;
    void OnDeInitGL() override;
    ffglex::ShaderProgram& FrameProgram() override;

    void AddEngineParams(int defaultScope, bool debris, bool inertiaControl);
    // Every parameter the engine may add, whatever the features.
    static const std::vector<std::string>& EngineParamNames();

    std::unique_ptr<FXEngine> engine;
};
