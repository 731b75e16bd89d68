// Frames through the loaded plugin in our host's framebuffer: with a
// neutral look the picture comes back, only the viewport is drawn, and the
// host's GL state and objects survive instances coming and going.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginTestSupport.h"
#include "PluginQuery.h"
#include "SyntheticPerformer.h"

namespace {

using fxtest::kFail64;
using fxtest::Raw;

using fxtest::gDebugErrors;
using fxtest::gFirstDebugError;
using fxtest::OnDebugMessage;

// Each test loads the plugin, makes the shared context current and routes GL debug messages into
// the global error count. TearDown stops the messages, releases the surface and deinitialises the
// plugin.
class PluginFrames : public ::testing::Test {
protected:
    void SetUp() override {
        library = fxtest::LoadPlugin();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
        glDebugMessageCallback(OnDebugMessage, nullptr);
        // Synchronous output makes the callback run inside the GL call that raised the message, so
        // gDebugErrors is up to date when a test reads it.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        // The count starts from zero in every test, so messages from earlier tests are not carried
        // over.
        gDebugErrors = 0;
    }
    void TearDown() override {
        glDebugMessageCallback(nullptr, nullptr);
        surface.Release();
        // The library is only deinitialised if SetUp got as far as loading it; the surface is
        // released before that.
        if (library) library->CallValue(FF_DEINITIALISE, 0);
    }

    // An instance whose look leaves the picture as it is.
    FFInstanceID Instantiate() {
        // The plugin receives the surface's viewport when instantiated. A raw answer equal to
        // kFail64 counts as a refusal and yields nullptr.
        const FFGLViewportStruct viewport = surface.Viewport();
        FFMixed answer = library->CallPointer(FF_INSTANTIATE_GL, &viewport);
        if (Raw(answer) == kFail64) return nullptr;
        for (FFUInt32 id : {1u, 2u}) {  // Mosh, Warmth
            SetParameterStruct zero{};
            zero.ParameterNumber = id;
            // Parameter values travel as the bit pattern of a float in UIntValue, so 0.0f is sent
            // as its float bits.
            zero.NewParameterValue.UIntValue = fxtest::FloatBits(0.0f);
            library->CallPointer(FF_SET_PARAMETER, &zero, answer.PointerValue);
        }
        return answer.PointerValue;
    }

    std::unique_ptr<fxhost::PluginLibrary> library;
    fxhost::HostSurface surface;
};

TEST_F(PluginFrames, SixtyPerformerFramesAt720pComeBackWithANeutralLook) {
    const FFUInt32 width = 1280, height = 720;
    std::string error;
    ASSERT_TRUE(surface.Create(width, height, &error)) << error;
    FFInstanceID instance = Instantiate();
    ASSERT_NE(instance, nullptr);

    std::vector<uint8_t> input, output;
    // Sixty frames at 30 fps cover two seconds of performer motion; frame 59 runs at time 59/30,
    // about 1.967 s.
    for (int frame = 0; frame < 60; ++frame) {
        fxhost::RenderPerformer(frame, 30.0, width, height, &input);
        surface.UploadInput(input.data());
        const double time = frame / 30.0;
        library->CallPointer(FF_SET_TIME, &time, instance);
        ASSERT_EQ(surface.Process(*library, instance), FF_SUCCESS) << "frame " << frame;
        ASSERT_EQ(surface.CheckHostState(), "") << "frame " << frame;
        ASSERT_TRUE(surface.MarginsUntouched()) << "frame " << frame << " drew outside the viewport";
        surface.ReadOutput(&output);
        // A tolerance of 1 allows one step of rounding per byte. Pictures of different sizes give
        // 256 and fail.
        ASSERT_LE(fxtest::MaxDifference(output, input), 1) << "frame " << frame;
    }
    // Debug errors are checked once, after all frames, with the first message's text as the
    // failure note.
    EXPECT_EQ(gDebugErrors, 0) << gFirstDebugError;
    EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, instance)), FF_SUCCESS);
}

TEST_F(PluginFrames, InstancesComeAndGoWithoutLeavingAnything) {
    std::string error;
    // A wide picture keeps the analysis fields at a few rows: every frame runs them.
    ASSERT_TRUE(surface.Create(320, 20, &error)) << error;
    // One full life of an instance: create it, render one frame, destroy it. A failing ASSERT
    // inside returns from the lambda only, but the failure is still recorded.
    auto cycle = [&] {
        FFInstanceID instance = Instantiate();
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(surface.Process(*library, instance), FF_SUCCESS);
        ASSERT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, instance)), FF_SUCCESS);
        // A host presents every frame; llvmpipe otherwise queues tens of MiB of work.
        glFinish();
    };
    // This baseline is taken with the surface made but no instance alive, so the final check can
    // require that the plugin leaves no GL object behind.
    const fxtest::GLCensus empty = fxtest::GLCensus::Take();
    // A second slot stays loaded, as in a host with several effects: the
    // programs stay shared, so the cycles measure everything else.
    FFInstanceID keeper = Instantiate();
    ASSERT_NE(keeper, nullptr);
    ASSERT_EQ(surface.Process(*library, keeper), FF_SUCCESS);
    for (int i = 0; i < 20; ++i) cycle();  // let the driver and allocator settle
    // The census and resident size taken after warm-up are the reference for the 200 measured
    // cycles.
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    const size_t residentBefore = fxtest::ResidentBytes();
    for (int i = 0; i < 200; ++i) cycle();
    const size_t residentAfter = fxtest::ResidentBytes();
    // Equal counts of every kind among the first 4096 names mean that the cycles left no GL object
    // behind.
    EXPECT_EQ(fxtest::GLCensus::Take(), before) << fxtest::GLCensus::Take().Describe();
    // The sizes are converted to double before subtracting, so a shrinking process gives a
    // negative figure. Growth of 2,097,152 bytes prints +2.00 MiB.
    const double grownMiB = (static_cast<double>(residentAfter) - static_cast<double>(residentBefore)) / 1048576.0;
    std::printf("resident memory over 200 cycles: %+.2f MiB\n", grownMiB);
    EXPECT_LT(grownMiB, 4.0);

    // The last instance takes every program and target with it.
    ASSERT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, keeper)), FF_SUCCESS);
    // Once the keeper is gone too, the counts must return to the baseline taken before any
    // instance existed.
    EXPECT_EQ(fxtest::GLCensus::Take(), empty) << fxtest::GLCensus::Take().Describe();
    EXPECT_EQ(gDebugErrors, 0) << gFirstDebugError;
}

TEST_F(PluginFrames, TwoInstancesShareTheContextAndSurviveEachOther) {
    std::string error;
    ASSERT_TRUE(surface.Create(64, 36, &error)) << error;
    std::vector<uint8_t> input, output;
    fxhost::RenderPerformer(3, 30.0, 64, 36, &input);
    surface.UploadInput(input.data());
    FFInstanceID first = Instantiate();
    FFInstanceID second = Instantiate();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first instance is destroyed before the second renders, so the second must still work
    // after losing whatever the two shared.
    ASSERT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, first)), FF_SUCCESS);
    ASSERT_EQ(surface.Process(*library, second), FF_SUCCESS);
    surface.ReadOutput(&output);
    // Frame 3 of the performer at 64x36 must still pass through within one step per byte.
    EXPECT_LE(fxtest::MaxDifference(output, input), 1);
    ASSERT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, second)), FF_SUCCESS);
}

TEST_F(PluginFrames, EveryPassLeavesTheHostStateAsTheHostSetIt) {
    fxhost::PluginDescription description;
    std::string error;
    // The description lists the parameters, so that the cases below can set them by name and text
    // value.
    ASSERT_TRUE(fxhost::DescribePlugin(*library, nullptr, &description, &error)) << error;
    const FFUInt32 width = 320, height = 40;
    ASSERT_TRUE(surface.Create(width, height, &error)) << error;
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
    };
    // Each case switches on a different set of passes. Parameters a case does not list keep their
    // defaults, except that parameters 1 and 2 are zeroed by Instantiate.
    const Case cases[] = {
        {"defaults", {}},
        {"motion reveal", {{"Motion_Mode", "Motion"}}},
        {"person with edge smoothing", {{"Scope", "Person"}, {"Edge_Smooth", "0.8"}}},
        {"half scale", {{"Render_Scale", "50%"}}},
        {"3D looks", {{"Studio_3D", "1"}, {"Volume_3D", "1"}, {"Scope", "Person"}}},
        {"luma key", {{"Scope", "Person"}, {"Mask_Source", "Luma Key"}}},
    };
    std::vector<uint8_t> input;
    for (const Case& c : cases) {
        FFInstanceID instance = Instantiate();
        ASSERT_NE(instance, nullptr);
        // The settings are applied after Instantiate's zeroing, so a case could also override
        // parameters 1 and 2.
        for (const auto& [name, value] : c.settings)
            ASSERT_TRUE(fxhost::SetParamByName(*library, instance, description, name, value, &error)) << error;
        for (int frame = 0; frame < 4; ++frame) {
            fxhost::RenderPerformer(frame, 30.0, width, height, &input);
            surface.UploadInput(input.data());
            // Times start at 1.0 s, so the four frames run at 1.0, 1.033, 1.067 and 1.1 s.
            const double time = 1.0 + frame / 30.0;
            library->CallPointer(FF_SET_TIME, &time, instance);
            ASSERT_EQ(surface.Process(*library, instance), FF_SUCCESS) << c.what;
            ASSERT_EQ(surface.CheckHostState(), "") << c.what << ", frame " << frame;
            ASSERT_TRUE(surface.MarginsUntouched()) << c.what << ", frame " << frame;
        }
        EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, instance)), FF_SUCCESS);
        // gDebugErrors is not reset between cases, so an error in one case also fails this check
        // in every later case.
        EXPECT_EQ(gDebugErrors, 0) << c.what << ": " << gFirstDebugError;
    }
}

}  // namespace

namespace {

// LED strips and pixel-mapping outputs: tall and narrow or wide and flat.
// Every frame renders inside the viewport; the analysis fields stay small.
TEST_F(PluginFrames, StripOutputsRenderEveryFrame) {
    // Dimensions range from 16 to 4000 pixels, covering both a tall, narrow surface and a wide,
    // flat one.
    const struct {
        FFUInt32 w, h;
    } sizes[] = {{20, 2000}, {16, 4000}, {4000, 16}};
    std::vector<uint8_t> input, output;
    for (const auto& size : sizes) {
        std::string error;
        ASSERT_TRUE(surface.Create(size.w, size.h, &error)) << error;
        FFInstanceID instance = Instantiate();
        ASSERT_NE(instance, nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            fxhost::RenderPerformer(frame, 30.0, size.w, size.h, &input);
            surface.UploadInput(input.data());
            const double time = 1.0 + frame / 30.0;
            library->CallPointer(FF_SET_TIME, &time, instance);
            ASSERT_EQ(surface.Process(*library, instance), FF_SUCCESS) << size.w << "x" << size.h;
            ASSERT_EQ(surface.CheckHostState(), "") << size.w << "x" << size.h;
            ASSERT_TRUE(surface.MarginsUntouched()) << size.w << "x" << size.h;
        }
        // Only the third frame is compared with its input. Every frame is checked for success,
        // host state and untouched margins.
        surface.ReadOutput(&output);
        EXPECT_LE(fxtest::MaxDifference(output, input), 1) << size.w << "x" << size.h;
        EXPECT_EQ(Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, instance)), FF_SUCCESS);
        // Each size gets its own surface, which is released before the next Create.
        surface.Release();
    }
    EXPECT_EQ(gDebugErrors, 0) << gFirstDebugError;
}

}  // namespace
