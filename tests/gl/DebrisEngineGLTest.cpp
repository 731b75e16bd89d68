// The debris layer inside the engine's frame: switching on and off, size and
// material changes during flight, sharing, clean-up and failed set-ups.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DebrisRig.h"
#include "DebrisSimShader.h"
#include "EngineHarness.h"
#include "SyntheticPerformer.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

using fxtest::DebrisRig;
using fxtest::EngineHarness;
using fxtest::PlainEffect;

class DebrisEngine : public fxtest::GLTest {};

// The dancing performer through the engine at 30 frames per second.
struct PerformerRun {
    // Declared before host on purpose: members are built in declaration order, and host's
    // constructor is handed this effect, so it must already exist.
    PlainEffect effect;
    EngineHarness host;
    // Counts frames across every Run call, so a second call picks up the performer's motion and
    // the frame time where the last call stopped.
    int frame = 0;
    PerformerRun(GLuint w, GLuint h) : host(effect, w, h) {}
    void Run(int frames) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < frames; ++i, ++frame) {
            // The performer pose and the host time both come from this counter at 30 frames per
            // second, e.g. frame 15 is drawn and timed at 0.5 s.
            fxhost::RenderPerformer(frame, 30.0, host.w, host.h, &rgba);
            host.Upload(rgba);
            ASSERT_EQ(host.Frame(frame / 30.0), FF_SUCCESS);
        }
    }
    // Reads the given state stage back as 96 texels in one row, four floats each, so piece i's
    // first channel sits at index i*4.
    std::vector<float> State(int stage) { return DebrisRig::ReadTexture(FXInspector(effect).GetDebris().StateTexture(stage), 96, 1); }
    // A piece counts as alive when the first channel of its stage-1 state is above zero; the
    // indices returned are piece slots 0 to 95.
    std::vector<int> Live() {
        std::vector<int> live;
        const std::vector<float> s1 = State(1);
        for (int i = 0; i < 96; ++i)
            if (s1[size_t(i) * 4] > 0.0f) live.push_back(i);
        return live;
    }
};

TEST_F(DebrisEngine, PerformerShedsPiecesThatFreezeWhileOffAndSurviveChanges) {
    PerformerRun run(160, 90);
    ASSERT_TRUE(run.host.Ready());
    run.effect.Set("Material", 2.0f);  // "Fragment"
    run.effect.Set("Debris", 1.0f);
    run.Run(20);
    DebrisLayer& layer = FXInspector(run.effect).GetDebris();
    // The expected rows in the Auto test say Material option 2 selects row 0, so Fragment is
    // reported as row 0 here.
    ASSERT_TRUE(FXInspector(run.effect).GetFrameReport().debris);
    EXPECT_EQ(FXInspector(run.effect).GetFrameReport().debrisRow, 0);
    // The layer's frame counter equals the 20 frames run, since debris was on for each of them.
    EXPECT_EQ(layer.Frame(), 20u);
    const std::vector<int> live = run.Live();
    ASSERT_GT(live.size(), 10u);

    // Off: no pass runs, nothing moves, the clock stands still.
    const std::vector<float> s0 = run.State(0);
    const float clock = layer.ParticleTime();
    // Two ways to turn debris off: Material option 0, and Fragment with an amount of 0.0005, which
    // the engine must also treat as off.
    for (auto [material, amount] : {std::pair{0.0f, 1.0f}, std::pair{2.0f, 0.0005f}}) {
        run.effect.Set("Material", material);
        run.effect.Set("Debris", amount);
        // Two frames while off must leave the frame count at 20, the particle clock unchanged and
        // stage 0 exactly as it was.
        run.Run(2);
        EXPECT_FALSE(FXInspector(run.effect).GetFrameReport().debris);
        EXPECT_EQ(layer.Frame(), 20u);
        EXPECT_EQ(layer.ParticleTime(), clock);
        EXPECT_EQ(run.State(0), s0);
    }

    // On again at half the render size, then with another material: the
    // pieces alive before fly on.
    for (auto [scale, material] : {std::pair{3.0f, 2.0f}, std::pair{3.0f, 5.0f}}) {
        // With a 160 by 90 host, the sizes checked below show scale option 3 halves the render
        // size to 80 by 45.
        run.effect.Set("Render_Scale", scale);
        run.effect.Set("Material", material);
        run.effect.Set("Debris", 1.0f);
        // Taken before the frame so each surviving piece can be compared across the size or
        // material change.
        const std::vector<float> before = run.State(1);
        run.Run(1);
        const auto& report = FXInspector(run.effect).GetFrameReport();
        EXPECT_TRUE(report.debris);
        EXPECT_FALSE(report.scaled) << "no blit with debris";
        EXPECT_EQ(layer.Width(), 80u);
        EXPECT_EQ(layer.Height(), 45u);
        const std::vector<float> after = run.State(1);
        for (int i = 0; i < 96; ++i) {
            const float was = before[size_t(i) * 4];
            // Only pieces clearly alive (above 0.1) are checked; after one frame each must be
            // within 0.1 of its value before.
            if (was > 0.1f) {
                EXPECT_NEAR(after[size_t(i) * 4], was, 0.1f) << "piece " << i;
            }
        }
    }
    // 20 frames plus the two frames with debris back on; the four frames while off add nothing.
    EXPECT_EQ(layer.Frame(), 22u);
}

TEST_F(DebrisEngine, AutoFollowsTheEffectsPreferredMaterial) {
    struct Case {
        float option;
        int autoMaterial;  // of the effect
        int row;           // -1: no debris
    };
    // Values the parameter itself refuses (-1, 40) never reach the engine.
    const Case cases[] = {{1.0f, 0, 0}, {1.0f, 9, 9}, {0.49f, 0, -1}, {0.5f, 9, 9}, {11.6f, 0, 9}, {5.0f, 9, 3}};
    for (const Case& c : cases) {
        std::unique_ptr<FXBase> effect;
        if (c.autoMaterial == 9) {
            effect = std::make_unique<VISO_Emberlag>();
        } else {
            effect = std::make_unique<PlainEffect>();
        }
        // Guards the case table: PlainEffect must prefer row 0 and VISO_Emberlag row 9, or the
        // expected rows mean nothing.
        ASSERT_EQ(FXInspector(*effect).GetAutoMaterial(), c.autoMaterial);
        EngineHarness host(*effect, 64, 36);
        ASSERT_TRUE(host.Ready());
        effect->GetParam("Material")->SetValue(c.option);
        effect->GetParam("Debris")->SetValue(1.0f);
        host.Upload(host.Flat(40, 40, 40, 255));
        ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
        // The debris flag must agree with the row: row -1 means no debris pass ran.
        EXPECT_EQ(FXInspector(*effect).GetFrameReport().debris, c.row >= 0) << c.option;
        EXPECT_EQ(FXInspector(*effect).GetFrameReport().debrisRow, c.row) << c.option;
    }
}

TEST_F(DebrisEngine, InstancesShareTheEffectTargetAndCleanUpLeavesNothing) {
    // Counts live GL objects before any instance exists; the check after the block requires every
    // object made inside it to be gone.
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    {
        PlainEffect a, b;
        EngineHarness hostA(a, 96, 54), hostB(b, 96, 54);
        ASSERT_TRUE(hostA.Ready() && hostB.Ready());
        for (PlainEffect* e : {&a, &b}) {
            e->Set("Material", 1.0f);
            e->Set("Debris", 1.0f);
        }
        for (EngineHarness* h : {&hostA, &hostB}) {
            h->Upload(h->Flat(40, 40, 40, 255));
            ASSERT_EQ(h->Frame(1.0), FF_SUCCESS);
            // Two frames per host, so each layer's frame counter reaches 2.
            ASSERT_EQ(h->Frame(1.02), FF_SUCCESS);
        }
        ASSERT_NE(FXInspector(a).GetDebris().EffectTarget(), nullptr);
        // Both instances must point at one pooled effect target, not one target each.
        EXPECT_EQ(FXInspector(a).GetDebris().EffectTarget(), FXInspector(b).GetDebris().EffectTarget());
        a.DeInitGL();
        // Clean-up drops the layer's size to zero and clears the failure flag, but the frame count
        // stays at 2.
        EXPECT_EQ(FXInspector(a).GetDebris().Width(), 0u);
        EXPECT_FALSE(FXInspector(a).GetDebris().Failed());
        EXPECT_EQ(FXInspector(a).GetDebris().Frame(), 2u) << "the debris clock survives clean-up";
        a.DeInitGL();  // twice is harmless
        const FFGLViewportStruct viewport{0, 0, 96, 54};
        ASSERT_EQ(a.InitGL(&viewport), FF_SUCCESS);  // the harness cleans up again
    }
    EXPECT_EQ(fxtest::GLCensus::Take(), before) << fxtest::GLCensus::Take().Describe();
}

int gCompleteBudget = 0;
PFNGLCHECKFRAMEBUFFERSTATUSPROC gRealCheck = nullptr;
// Lets the first few framebuffers through, then fails them.
GLenum GLAPIENTRY CompleteAFew(GLenum target) {
    // Post-decrement: a budget of 1 lets exactly one status check through to the real driver, then
    // every later check reports unsupported.
    return gCompleteBudget-- > 0 ? gRealCheck(target) : GL_FRAMEBUFFER_UNSUPPORTED;
}

TEST_F(DebrisEngine, AFailedProgramLatchesUntilCleanUpAndTheFrameStillRenders) {
    PlainEffect effect;
    // Set-up builds the layer's programs, so the shader is broken only until the host is ready;
    // later builds are not affected.
    std::optional<fxtest::ShaderBreaker> breaker(kDebrisSimFS);  // the layer's programs are built at set-up
    EngineHarness host(effect, 64, 36);
    ASSERT_TRUE(host.Ready());
    breaker.reset();
    host.Upload(host.Flat(40, 80, 120, 255));
    ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
    const std::vector<uint8_t> plain = host.Output();
    effect.Set("Material", 2.0f);
    effect.Set("Debris", 1.0f);
    EXPECT_EQ(host.Frame(1.02), FF_SUCCESS);
    EXPECT_TRUE(FXInspector(effect).GetDebris().Failed());
    EXPECT_FALSE(FXInspector(effect).GetFrameReport().debris);
    // With the failed layer the output must match the frame rendered before debris was turned on.
    EXPECT_EQ(host.Output(), plain) << "the effect alone";
    EXPECT_EQ(host.Frame(1.04), FF_SUCCESS);
    EXPECT_FALSE(FXInspector(effect).GetFrameReport().debris) << "latched: no new attempt";
    // Clean-up clears the latch, and InitGL rebuilds the programs now that the breaker is gone, so
    // the next frame draws debris.
    effect.DeInitGL();
    EXPECT_FALSE(FXInspector(effect).GetDebris().Failed());
    const FFGLViewportStruct viewport{0, 0, 64, 36};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    EXPECT_EQ(host.Frame(1.06), FF_SUCCESS);
    EXPECT_TRUE(FXInspector(effect).GetFrameReport().debris);
}

TEST_F(DebrisEngine, MissingTargetsSkipDebrisAndTheNextFrameRetries) {
    // No target at all, then the pooled one and part of the state targets.
    for (int budget : {0, 1, 4}) {
        const fxtest::GLCensus before = fxtest::GLCensus::Take();
        {
            PlainEffect effect;
            EngineHarness host(effect, 64, 36);
            ASSERT_TRUE(host.Ready());
            host.Upload(host.Flat(40, 80, 120, 255));
            ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);  // engine targets exist
            effect.Set("Material", 2.0f);
            effect.Set("Debris", 1.0f);
            {
                // Kept so the replacement can forward the allowed checks to the real entry point.
                gRealCheck = __glewCheckFramebufferStatus;
                gCompleteBudget = budget;
                // The swap lives only in this block, so only frame 1.02 sees the failing checks.
                fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> swap(__glewCheckFramebufferStatus, CompleteAFew);
                EXPECT_EQ(host.Frame(1.02), FF_SUCCESS);
            }
            EXPECT_FALSE(FXInspector(effect).GetFrameReport().debris) << budget;
            // Skipping debris must leave no GL error pending for the host.
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_EQ(host.Frame(1.04), FF_SUCCESS);
            // With the real checks back, the next frame must build the targets again and draw
            // debris.
            EXPECT_TRUE(FXInspector(effect).GetFrameReport().debris) << budget;
        }
        // Targets built partly before the failure must not leak.
        EXPECT_EQ(fxtest::GLCensus::Take(), before) << budget;
    }
}

}  // namespace
