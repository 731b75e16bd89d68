// The main pass: the main program and its specialised forms, the choice of
// form for a frame, the first draws that make the driver compile each form,
// the table of the program's inputs, and the target the frame draws into
// (the framebuffer the host bound, the shared reduced-size target that one
// copy brings to the host's size, or the debris layer's target).
//
// A frame whose program has a lit look on is drawn by tiles behind the
// stencil test: each tile (LitTiles) with the form of the program its lit
// looks need there, where the stencil test skips the other forms' work.
// The stencil attachment is ours, so such a frame draws into a target of
// ours: the reduced-size or debris target when the frame has
// one, else a shared full-size target that one more copy brings to the
// host's framebuffer, at the host's own window coordinates.
#pragma once

#include <GL/glew.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LitTiles.h"
#include "MainVariants.h"
#include "PassInputs.h"
#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"
#include "SharedTargetPool.h"

class MainPass {
public:
    // The textures the main program reads this frame; 0 where absent (its
    // sampler then reads transparent black, never another unit's texture).
    struct Inputs {
        GLuint input = 0, mask = 0, motion = 0, pre = 0, phys = 0, reveal = 0, state = 0, inertia = 0;
        GLuint echo[4] = {};
        GLuint echoMask = 0;
        GLuint look[3] = {};
    };
    // What the engine sets in the program every frame besides its inputs.
    struct Uniforms {
        float maxU = 1.0f, maxV = 1.0f;
        float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
        float beatClock = 0.0f;
        bool genericInertia = false;  // the program has the generic inertia
        bool inertiaPre = false;      // and reads its low-passed field
    };
    // Where the frame draws.
    struct Target {
        // Full: a full-size target of ours standing in for the host's
        // framebuffer, drawn at the host's viewport and copied to it.
        enum class Kind { Host, Scaled, Debris, Full };
        Kind kind = Kind::Host;
        GLuint framebuffer = 0;        // not for Host: the one the host bound
        GLuint width = 0, height = 0;  // Scaled and Debris; the others draw at the host's viewport
        ffglex::RenderTarget* own = nullptr;  // Scaled and Debris: it takes a stencil attachment
    };
    // The lit looks the frame has on, before the program's own say.
    struct Looks {
        float studio3D = 0.0f;      // "Studio_3D": the 3D look, where the program has it
        float volumeReach = -1.0f;  // the effect's volume look and how far it reads; negative: none
        bool allLit = false;        // every tile drawn by the lit program (the reference)
        bool byTiles = true;        // off: the frame drawn whole, as without tiles (the reference)
    };
    // What the engine does around each draw.
    class Client {
    public:
        virtual ~Client() = default;
        // A form drawn only to be primed gets the frame's built-in and
        // parameter uniforms here (the frame's program got them before).
        virtual void UploadFrameUniforms(ffglex::ShaderProgram& program) = 0;
        // Last, right before the draw: the capability uniforms and the
        // effect's own (Current() is `program`).
        virtual void BeforeDraw(ffglex::ShaderProgram& program) = 0;
        // Right after the frame's draw, its inputs still bound.
        virtual void AfterDraw() = 0;
    };

    // The main program's text with these switches compiled in, in its tile
    // form `tileForm` (0: whole; 1: without the 3D look's rim tube; 2: flat).
    using FragmentText = std::function<std::string(const std::vector<MainVariants::Switch>&, int tileForm)>;

    // The main program itself, which the effect base builds and owns.
    explicit MainPass(ffglex::ShaderProgram& mainProgram) : general(&mainProgram), current(&mainProgram) {}
    MainPass(const MainPass&) = delete;
    MainPass& operator=(const MainPass&) = delete;

    // Construction: the forms' switches and the further forms.
    MainVariants& Variants() { return variants; }

    // GL set-up, first of all: starts building the copy program, so that
    // with the driver's parallel compile it builds while the rest is made.
    // Its failure only keeps every frame at full scale.
    void StartBlit();
    // GL set-up, last, after the main program is built: the blank input,
    // then every form (when forms are on), each remembered as reading the
    // look field or not, and the flat form of each that does. False when
    // the blank input cannot be made; a form that fails is only left out
    // (the main program draws in its place), and a flat form or a tile
    // program that fails leaves every frame drawn whole.
    bool Build(const std::string& vertexText, const FragmentText& fragmentText);
    void Release();

    // Off: every frame draws with the main program itself (the reference the
    // forms are compared against). On by default.
    void SetFormsOn(bool on) { formsOn = on; }

    // The frame's program: the first form whose switches all stand at their
    // values, else the main program. `valueOf`(parameter index) answers a
    // parameter's value.
    template <typename ValueOf>
    ffglex::ShaderProgram& Choose(ValueOf&& valueOf) {
        const int index = formsOn ? variants.Select(valueOf) : -1;
        ffglex::ShaderProgram* form = index >= 0 ? variants.Built(static_cast<size_t>(index)) : nullptr;
        current = form != nullptr ? form : general;
        return *current;
    }
    // The program chosen last (or being primed).
    ffglex::ShaderProgram& Current() { return *current; }
    // The chosen program reads the look field: known from its build.
    bool CurrentReadsLook() const { return ReadsLook(current); }

    // The frame's target: the debris layer's when `debris` is given; below
    // full scale the shared reduced-size target at the render size, when
    // the copy program built and the target can be had; else the host's.
    Target ChooseTarget(const Target* debris, bool fullScale, GLuint renderWidth, GLuint renderHeight);
    // Draws the chosen program into `target`; in the first frame after
    // set-up every other form is drawn before it, so that the driver
    // compiles each now and not when a performer first turns it on. A
    // target of ours is cleared first; the host's viewport stays for the
    // host's framebuffer. With the lit looks the program has on, the draw
    // is split by tiles (and at full scale goes through a target of ours
    // copied to the host's framebuffer at `hostViewport`).
    void Draw(const Target& target, const Uniforms& uniforms, const Inputs& inputs, const Looks& looks,
              const GLint hostViewport[4], Client& client, const ffglex::ScreenQuad& quad);
    // Copies the reduced-size target to the host's framebuffer at its viewport.
    void Blit(const GLint hostViewport[4], const ffglex::ScreenQuad& quad);

    // 1x1 transparent black, for any sampler whose texture is absent.
    GLuint BlankTexture() const { return blankTarget.GetTextureId(); }

    // For tests and diagnostics.
    bool LastFrameGated() const { return gated; }
    const LitTiles& Tiles() const { return litTiles; }
    const SharedTargetPool::Entry* GatedTarget() const { return gatedTarget; }
    size_t FormCount() const { return variants.FormCount(); }
    // Form `index`'s name in reports and listings.
    static std::string FormName(size_t index) { return "main-specialised-" + std::to_string(index); }
    const ffglex::ShaderProgram* Form(size_t index) const { return variants.Built(index); }
    const ffglex::ShaderProgram* General() const { return general; }
    const SharedTargetPool::Entry* ScaledTarget() const { return scaledTarget; }
    // Form `index`'s fragment text, as it is compiled.
    std::string FormText(size_t index, const FragmentText& fragmentText) const {
        return fragmentText(variants.Held(index), 0);
    }

private:
    // A program with a lit look and its tile forms: without the rim tube
    // (where it has the 3D look) and flat.
    struct TileForms {
        const ffglex::ShaderProgram* whole = nullptr;
        std::unique_ptr<ffglex::ShaderProgram> noRim;
        std::unique_ptr<ffglex::ShaderProgram> flat;
    };

    bool ReadsLook(const ffglex::ShaderProgram* program) const;
    // `name`: the whole program's, for reports.
    void BuildTileForms(ffglex::ShaderProgram& whole, const std::vector<MainVariants::Switch>& held,
                        const std::string& name, const std::string& vertexText, const FragmentText& fragmentText);
    const TileForms* TileFormsOf(const ffglex::ShaderProgram* program) const;
    // The tile terms of this frame's program under `looks`; false when
    // nothing of it is lit (the frame is drawn whole).
    bool TermsFor(const Looks& looks, LitTiles::Terms& terms) const;
    // The target's stencil, or a target of ours for a frame at the host's
    // framebuffer; false (gating latched off for a stencil that cannot be
    // made) when there is none.
    bool PrepareGatedTarget(Target& target, const GLint hostViewport[4]);
    // `texture` drawn by `program` into the framebuffer the host bound.
    static void CopyToHost(ffglex::ShaderProgram& program, GLuint texture, const GLint hostViewport[4],
                           const ffglex::ScreenQuad& quad);
    void DrawWith(ffglex::ShaderProgram& program, const Target& target, const Uniforms& uniforms,
                  const ffglex::PassInput* begin, const ffglex::PassInput* end, Client& client,
                  const ffglex::ScreenQuad& quad);

    MainVariants variants;
    bool formsOn = true;
    ffglex::ShaderProgram* general;  // the main program itself
    ffglex::ShaderProgram* current;
    // The programs (the main program and the built forms) with a look-field sampler.
    std::vector<const ffglex::ShaderProgram*> lookReaders;
    bool primed = false;  // every form drawn once since set-up

    // The lit looks by tiles.
    std::vector<TileForms> tileForms;
    LitTiles litTiles;
    ffglex::ShaderProgram copyProgram;  // our full-size target to the host's framebuffer, texel for texel
    bool gatingFailed = false;          // a program or a stencil attachment could not be made
    bool gated = false;                 // the last frame was drawn by tiles
    SharedTargetPool::Entry* gatedTarget = nullptr;

    ffglex::RenderTarget blankTarget;

    // The reduced-size target, shared with other instances, and its copy.
    ffglex::ShaderProgram blitProgram;
    bool blitFailed = false;
    SharedTargetPool::Entry* scaledTarget = nullptr;
};
