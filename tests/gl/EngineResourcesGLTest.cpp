// The engine's targets over their life: sharing the reduced-size target,
// re-creation after GL clean-up, recovery from a failed field set, and a
// steady frame that allocates nothing and asks GL for no uniform.
#include "AllocationCounter.h"
#include "EngineHarness.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

// Counts calls that reach the wrapper below, which forwards each one to the saved real entry point
// so GL still returns the correct location.
int gLocationQueries = 0;
PFNGLGETUNIFORMLOCATIONPROC gRealGetUniformLocation = nullptr;
GLint GLAPIENTRY CountingGetUniformLocation(GLuint program, const GLchar* name) {
    ++gLocationQueries;
    return gRealGetUniformLocation(program, name);
}

// Fixture that gives each test in this file a working GL context.
class EngineResources : public fxtest::GLTest {};

TEST_F(EngineResources, HalfScaleRendersIntoOneSharedTargetAndCopiesUp) {
    PlainEffect first, second;
    EngineHarness a(first, 320, 20), b(second, 320, 20);
    ASSERT_TRUE(a.Ready() && b.Ready());
    // The pool may already hold entries from other tests, so later checks compare against this
    // count rather than against an absolute number.
    const size_t poolBefore = SharedTargetPool::Instance().EntryCount();
    // Both effects need the reduced-size setting before their first frame so that both ask the
    // pool for the same reduced-size target.
    for (PlainEffect* e : {&first, &second}) e->Set("Render_Scale", 3.0f);  // "50%"
    a.Upload(a.Flat(200, 100, 50, 255));
    b.Upload(b.Flat(200, 100, 50, 255));
    ASSERT_EQ(a.Frame(1.0), FF_SUCCESS);
    ASSERT_EQ(b.Frame(1.0), FF_SUCCESS);
    EXPECT_TRUE(FXInspector(first).GetFrameReport().scaled);
    EXPECT_EQ(FXInspector(first).GetFrameReport().renderWidth, 160u);
    EXPECT_EQ(FXInspector(first).GetFrameReport().renderHeight, 16u);
    ASSERT_NE(FXInspector(first).GetScaledTarget(), nullptr);
    EXPECT_EQ(FXInspector(first).GetScaledTarget(), FXInspector(second).GetScaledTarget());
    EXPECT_EQ(SharedTargetPool::Instance().EntryCount(), poolBefore + 1);
    // One reference for each effect that drew into the shared target.
    EXPECT_EQ(FXInspector(first).GetScaledTarget()->refCount, 2);

    // Either can go first; the other keeps drawing into the shared target.
    first.DeInitGL();
    ASSERT_EQ(b.Frame(1.1), FF_SUCCESS);
    const auto out = b.Output();
    // Reads the red channel of the pixel at row 10, column 100; 200 is the red of the flat upload,
    // so the reduced-size render was copied up to full size.
    EXPECT_NEAR(out[(size_t(10) * 320 + 100) * 4], 200, 1) << "the copy reached the output";
    const FFGLViewportStruct viewport{0, 0, 320, 20};
    // The viewport matches the 320 by 20 harness, so frames through `a` render at the same size as
    // before.
    ASSERT_EQ(first.InitGL(&viewport), FF_SUCCESS);
    second.DeInitGL();
    ASSERT_EQ(a.Frame(1.2), FF_SUCCESS);
    // `second` has released its reference, so `first` is now the target's only holder.
    EXPECT_EQ(FXInspector(first).GetScaledTarget()->refCount, 1);
    first.DeInitGL();
    // When the last holder releases, the pool entry is removed and the count returns to the
    // snapshot.
    EXPECT_EQ(SharedTargetPool::Instance().EntryCount(), poolBefore);
    // Both effects are set up again so the rest of the test starts from the initialised state.
    ASSERT_EQ(first.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(second.InitGL(&viewport), FF_SUCCESS);

    // "Full" never takes a reduced-size target.
    first.Set("Render_Scale", 1.0f);
    ASSERT_EQ(a.Frame(1.3), FF_SUCCESS);
    EXPECT_FALSE(FXInspector(first).GetFrameReport().scaled);
    EXPECT_EQ(FXInspector(first).GetScaledTarget(), nullptr);
}

TEST_F(EngineResources, CleanUpAndSetUpAgainReArmsEveryWarmUp) {
    PlainEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    host.Upload(host.Flat(40, 40, 40, 255));
    host.Frames(4, 1.0);
    effect.DeInitGL();
    // Snapshot of the GL objects that are left once the effect has been cleaned up after warm
    // frames.
    const fxtest::GLCensus released = fxtest::GLCensus::Take();
    const FFGLViewportStruct viewport{0, 0, 320, 20};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    // A big change right after set-up: the motion history is not trusted yet.
    host.Upload(host.Flat(220, 220, 220, 255));
    // The clock jumps from the earlier frames to 2.0, and the picture jumps from 40 to 220.
    ASSERT_EQ(host.Frame(2.0), FF_SUCCESS);
    const auto motion = EngineHarness::At(host.Field(FXInspector(effect).GetMotionFieldTexture()), 480, 240, 15);
    EXPECT_NEAR(motion[1], 0.0f, 1e-3);
    EXPECT_NEAR(FXInspector(effect).GetFrameReport().frameDt, 1.0f / 60.0f, 1e-6) << "the physics clock restarts";
    effect.DeInitGL();
    // A second set-up and clean-up leaves exactly the same objects, so re-creation leaks nothing.
    EXPECT_EQ(fxtest::GLCensus::Take(), released) << "clean-up twice leaves the same";
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
}

GLenum GLAPIENTRY NeverComplete(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED; }

TEST_F(EngineResources, AFailedFieldSetFailsTheFrameAndTheNextRecovers) {
    PlainEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    host.Upload(host.Flat(40, 40, 40, 255));
    {
        // The swap lasts only for this block, so the real status call is back before the recovery
        // frame.
        fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> swap(__glewCheckFramebufferStatus, NeverComplete);
        EXPECT_EQ(host.Frame(1.0), FF_FAIL);
    }
    // The failed frame must leave no GL error pending for the host.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(host.Frame(1.1), FF_SUCCESS);
    // A non-zero mask texture shows the field set was built on this later frame.
    EXPECT_NE(FXInspector(effect).GetMaskFieldTexture(), 0u);
}

TEST_F(EngineResources, NoInputTextureCreatesNothing) {
    PlainEffect effect;
    const FFGLViewportStruct viewport{0, 0, 64, 64};
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    // Census after set-up alone; processing must add nothing to it.
    const fxtest::GLCensus programsOnly = fxtest::GLCensus::Take();
    // A frame with zero inputs and a null input list.
    ProcessOpenGLStruct process{0, nullptr, 0};
    EXPECT_EQ(effect.ProcessOpenGL(&process), FF_FAIL);
    EXPECT_EQ(fxtest::GLCensus::Take(), programsOnly);
    effect.DeInitGL();
    // Clean-up removes everything that set-up created.
    EXPECT_EQ(fxtest::GLCensus::Take(), before);
}

TEST_F(EngineResources, SteadyFramesAllocateNothingAndQueryNoUniform) {
    VISO_Emberlag effect;
    EngineHarness host(effect, 320, 20, 13);
    ASSERT_TRUE(host.Ready());
    // Every pass of this build: stabilisation, reveal, motion, physics, scaled main and copy.
    effect.GetParam("Motion_Mode")->SetValue(1.0f);
    effect.GetParam("Scope")->SetValue(1.0f);
    effect.GetParam("Render_Scale")->SetValue(3.0f);
    effect.GetParam("Studio_3D")->SetValue(0.5f);
    host.Upload(host.Flat(90, 60, 30, 255));
    // Two untimed frames first, so objects made on early frames are not counted below.
    double t = host.Frames(2, 1.0);

    // The real pointer is saved before the swap, because the counting wrapper calls through it.
    gRealGetUniformLocation = __glewGetUniformLocation;
    gLocationQueries = 0;
    // The swap lives until the end of the test, so it covers all four counted frames.
    fxtest::EntryPointSwap<PFNGLGETUNIFORMLOCATIONPROC> swap(__glewGetUniformLocation, CountingGetUniformLocation);
    fxtest::CountAllocations(true);
    for (int i = 0; i < 4; ++i, t += 1.0 / 60.0) EXPECT_EQ(host.Frame(t), FF_SUCCESS);
    fxtest::CountAllocations(false);
    EXPECT_EQ(fxtest::AllocationsCounted(), 0);
    EXPECT_EQ(gLocationQueries, 0);
    // Confirms that the reveal and scaled passes really ran, so the zero counts are not due to
    // skipped passes.
    EXPECT_TRUE(FXInspector(effect).GetFrameReport().revealed);
    EXPECT_TRUE(FXInspector(effect).GetFrameReport().scaled);
}

}  // namespace
