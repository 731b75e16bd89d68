// A look inside an effect's engine, for tests and diagnostic tools: what
// construction decided, what the last frame did, the fields and targets it
// drew, the main program's forms, and the switches that draw the
// straightforward forms faster ones are compared against. Effects never
// need it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FXBase.h"
#include "FXEngine.h"

class FXInspector {
public:
    explicit FXInspector(FXBase& effect) : fx(effect), engine(*effect.engine) {}

    // Construction.
    int GetAutoMaterial() const { return engine.config.autoMaterial; }
    bool IsMotionEnabled() const { return engine.config.motionEnabled; }
    bool IsRevealEnabled() const { return engine.config.revealEnabled; }
    bool IsGenericInertia() const { return engine.config.genericInertia; }
    bool IsMake3D() const { return engine.config.make3D; }
    bool IsDebrisEnabled() const { return engine.config.debrisEnabled; }
    const std::string& GetPreSource() const { return engine.config.preSource; }
    const std::string& GetStateSource() const { return engine.config.stateSource; }
    const std::string& GetMainSource() const { return fx.fragmentBody; }
    // Form `form`'s fragment text, as it is compiled.
    std::string BuildSpecialisedMainText(size_t form = 0) const {
        return engine.mainPass.FormText(form, engine.FormText());
    }
    bool IsHistoryEnabled() const { return engine.config.historyFrames > 0; }
    bool IsPreEnabled() const { return engine.config.preEnabled; }
    bool IsStateEnabled() const { return engine.config.stateEnabled; }
    // Every parameter the engine may add, whatever the features.
    static const std::vector<std::string>& EngineParamNames() { return FXBase::EngineParamNames(); }
    // The parameters the effect declared come first, this many; the engine's follow.
    size_t EffectParamCount() const { return engine.config.effectParamCount; }
    // Where the effect's text is written (null when not known) and its first line there.
    const char* EffectFile() const { return engine.config.effectFile; }
    int EffectLine() const { return engine.config.effectFile != nullptr ? engine.config.effectLine : 1; }
    // The files the source numbers of the programs' #line lines stand for.
    const std::vector<std::string>& SourceNames() const {
        static const std::vector<std::string> none;  // before SetupEngine
        return engine.config.sourceNames ? *engine.config.sourceNames : none;
    }

    // Every program the effect's text becomes, named as a failed build's
    // report names it: the main program, its specialised forms, the pre and
    // state programs.
    struct Program {
        std::string name;
        std::string vertex, fragment;
    };
    std::vector<Program> EffectPrograms() const {
        const std::string& vertex = fx.GetVertexShaderText();
        std::vector<Program> programs = {{"main", vertex, fx.BuildFragmentText(fx.fragmentBody)}};
        for (size_t form = 0; form < SpecialisedFormCount(); ++form)
            programs.push_back({MainPass::FormName(form), vertex, BuildSpecialisedMainText(form)});
        if (IsPreEnabled()) programs.push_back({"pre", vertex, fx.BuildFragmentText(GetPreSource())});
        if (IsStateEnabled()) programs.push_back({"state", vertex, fx.BuildFragmentText(GetStateSource())});
        return programs;
    }

    // The last frame.
    const FrameReport& GetFrameReport() const { return engine.report; }
    const AnalysisFields& GetFields() const { return engine.fields; }
    GLuint GetMaskFieldTexture() const { return engine.fields.View().mask; }
    GLuint GetMotionFieldTexture() const { return engine.fields.View().motion; }
    GLuint GetPhysFieldTexture() const { return engine.fields.View().phys; }
    GLuint GetPhysAuxTexture() const { return engine.fields.View().physAux; }
    GLuint GetRevealFieldTexture() const { return engine.stabiliser.RevealCurrent(); }
    GLuint GetStabilisedTexture() const { return engine.stabiliser.StabilisedTexture(); }
    // Both members of the input-sized pairs (0 when absent).
    GLuint GetStabTexture(int member) const { return engine.stabiliser.StabTexture(member); }
    GLuint GetRevealTexture(int member) const { return engine.stabiliser.RevealMember(member); }
    const SharedTargetPool::Entry* GetScaledTarget() const { return engine.mainPass.ScaledTarget(); }
    DebrisLayer& GetDebris() { return engine.debris; }
    const EchoRing& GetEchoRing() const { return engine.echoRing; }
    const PrePass& GetPrePass() const { return engine.prePass; }
    const StatePasses& GetStatePasses() const { return engine.statePasses; }

    // The main program's forms. The program the main pass draws with (the
    // last chosen); the specialised forms (0: the usual look; 1: the same
    // with the motion reveal free; then the effect's own; 0 while absent);
    // the main program itself.
    GLuint GetMainProgramId() const { return engine.mainPass.Current().GetProgramId(); }
    size_t SpecialisedFormCount() const { return engine.mainPass.FormCount(); }
    bool HasSpecialisedForm(size_t form = 0) const { return engine.mainPass.Form(form) != nullptr; }
    GLuint GetFormProgramId(size_t form) const {
        const ffglex::ShaderProgram* program = engine.mainPass.Form(form);
        return program ? program->GetProgramId() : 0;
    }
    GLuint GetGeneralProgramId() const { return engine.mainPass.General()->GetProgramId(); }

    // The straightforward forms. Off: every frame draws with the main
    // program itself. Before GL set-up; on by default.
    void SetSpecialisedForms(bool on) { engine.mainPass.SetFormsOn(on); }
    // On: the lit looks tap the mask field per pixel instead of reading the
    // look field. Before GL set-up; off by default.
    void SetReferenceLooks(bool on) { engine.SetReferenceLooks(on); }
    // Off: the reveal field is always read through linear filtering. On by default.
    void SetAlignedRevealReads(bool on) { engine.alignedRevealReads = on; }
    // On: a frame with a lit look draws every tile with the lit program.
    // Off by default.
    void SetAllTilesLit(bool on) { engine.allTilesLit = on; }
    // Off: every frame is drawn whole, as before the tiles. On by default.
    void SetTiles(bool on) { engine.tilesOn = on; }

    // The tiles of each class of the last frame drawn by tiles (flat,
    // without the rim tube, whole program; read back from the GPU; none
    // when the frame was drawn whole).
    std::array<size_t, 3> CountTiles() const {
        const LitTiles& tiles = engine.mainPass.Tiles();
        if (!engine.report.gated || tiles.TileTexture() == 0) return {0, 0, 0};
        const size_t n = size_t(tiles.Columns()) * tiles.Rows();
        std::vector<uint8_t> rgba(n * 4);
        GLint read = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tiles.TileTexture(), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(tiles.Columns()), GLsizei(tiles.Rows()), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        glDeleteFramebuffers(1, &framebuffer);
        std::array<size_t, 3> counts = {0, 0, 0};
        for (size_t i = 0; i < n; ++i) ++counts[std::min<size_t>(2, (rgba[i * 4] * 2 + 127) / 255)];
        return counts;
    }

private:
    FXBase& fx;
    FXEngine& engine;
};
