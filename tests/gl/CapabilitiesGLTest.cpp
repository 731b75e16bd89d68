// The echo, pre and state capabilities on real GL, through an effect of our
// own that switches them on and shows what its main program reads: the
// capture cadence and order of the echoes, the state memory and its resets,
// the pre target, clean-up, and targets that cannot be made.
#include <cmath>

#include "EngineHarness.h"
#include "Param.h"
#include "StagesEffect.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;

// The bodyVel named here keeps the generic inertia out of the picture. The
// output is premultiplied, so every view writes its values into r, g, b.
constexpr const char* kSource = R"(
vec4 fxPre( vec2 p ) { return vec4( 0.5, p.x, p.y, 1.0 ); }
vec4 fxState( vec2 p ) { return vec4( stateAt( p ).r + 1.0, float( stateIter ), stateDt, preAt( p ).r ); }
void main()
{
	vec2 c = vec2( 0.5 );
	if( Show < 0.2 ) fragColor = vec4( echoAt( 0, c ).r, echoAt( 1, c ).r, echoAt( 2, c ).r, 1.0 );
	else if( Show < 0.4 ) fragColor = vec4( echoAt( 3, c ).r, echoAge.y, echoAge.w, 1.0 );
	else if( Show < 0.75 ) fragColor = vec4( stateAt( c ).r / 64.0, preAt( c ).r, float( echoCount ) / 4.0, 1.0 );
	else fragColor = vec4( stateDt * 30.0, stateTexel.x * 32.0, preTexel.y * 5.0, 1.0 );
}
)";

// Options for CapabilityEffect. The defaults turn on everything: three echoes, a pre target, a
// state pair run four times a frame, and a "Delay" parameter. Each test switches off only what it
// needs to leave out.
struct Capabilities {
    int historyFrames = 3;
    bool pre = true;
    bool state = true;
    int stateIterations = 4;
    bool delayParam = true;
};

// Effect that enables only the capabilities its Capabilities ask for, then builds kSource as its
// main program. Both "Show" and the echo cadence are plain parameters, so a test steers them
// between frames with Set.
class CapabilityEffect : public FXBase {
public:
    explicit CapabilityEffect(const Capabilities& c = Capabilities()) {
        // The tests read 0.5 as the echo scale: a 320x20 host gives a 160x10 ring. They read 0.125
        // as the capture interval used when there is no "Delay" parameter.
        if (c.historyFrames > 0) EnableHistory(c.historyFrames, 0.5f, 0.125f);
        if (c.pre) EnablePre();
        // A state scale of 1.0 keeps the state at the render size. With 320 columns, stateTexel.x
        // is 1/320, which the Show 1.0 view turns into 32/320 of full red.
        if (c.state) EnableState(1.0f, c.stateIterations);
        // "Show" picks one of the four views in kSource's main: below 0.2, 0.4 and 0.75, or above.
        AddParam(ffglqs::ParamRange::Create("Show", 0.0f, {0.0f, 1.0f}));
        // The default of 0.25 s means a capture every 15 frames at 60 frames a second.
        if (c.delayParam) AddParam(ffglqs::ParamRange::Create("Delay", 0.25f, {0.0f, 1.0f}));
        SetupEngine(kSource, false, 0, 2);
        GetParam("Edge_Smooth")->SetValue(0.0f);  // the input reaches the passes unchanged
    }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
};

GLint Location(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// Reads back the value the main program's vec4 uniform holds after the last frame. The array
// starts zeroed, so a value never written reads as all zeros.
std::array<float, 4> UniformVec4(GLuint program, const char* name) {
    std::array<float, 4> v{};
    glGetUniformfv(program, Location(program, name), v.data());
    return v;
}

std::array<float, 2> UniformVec2(GLuint program, const char* name) {
    std::array<float, 2> v{};
    glGetUniformfv(program, Location(program, name), v.data());
    return v;
}

float UniformFloat(GLuint program, const char* name) {
    float v = 0.0f;
    glGetUniformfv(program, Location(program, name), &v);
    return v;
}

GLint UniformInt(GLuint program, const char* name) {
    GLint v = 0;
    glGetUniformiv(program, Location(program, name), &v);
    return v;
}

class CapabilitiesTest : public fxtest::GLTest {
protected:
    // Frame `index` at host time `seconds`; the input's red is the index.
    static void Frame(EngineHarness& host, int index, double seconds) {
        // The frame index goes into red as a byte. Any echo of this frame therefore reads back as
        // its index in 0..255 at the output.
        host.Upload(host.Flat(static_cast<uint8_t>(index), 0, 0, 255));
        ASSERT_EQ(host.Frame(seconds), FF_SUCCESS);
    }
    // The centre of the output, in 0..255 per channel.
    static std::array<int, 4> Centre(const EngineHarness& host) {
        const auto out = host.Output();
        // Byte offset of the centre pixel. For 320x20 it is (10 * 320 + 160) * 4 = 13440.
        const uint8_t* p = &out[(size_t(host.h / 2) * host.w + host.w / 2) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The state pair's current member at its centre.
    static std::array<float, 4> StateCentre(const EngineHarness& host, FXBase& effect) {
        // Reads the state pair's current member as floats, so counts above 1 such as 4 or 8
        // survive unclamped.
        const StatePasses& state = FXInspector(effect).GetStatePasses();
        return EngineHarness::At(host.ReadTexture(state.Texture(), state.Width(), state.Height()), state.Width(),
                                 state.Width() / 2, state.Height() / 2);
    }
};

TEST_F(CapabilitiesTest, EchoesAreCapturedEveryDelayNewestFirst) {
    CapabilityEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    std::vector<int> captureFrames;
    int lastNext = -1;
    // Host time runs at 60 frames a second from 0 to exactly 1 s.
    for (int i = 0; i <= 60; ++i) {
        Frame(host, i, i / 60.0);
        // A capture advances NextSlot, so a change marks a capture. lastNext starts at -1 and
        // always differs on frame 0. The i > 0 guard keeps frame 0's fill of every slot out of the
        // list.
        if (FXInspector(effect).GetEchoRing().NextSlot() != lastNext && i > 0) captureFrames.push_back(i);
        lastNext = FXInspector(effect).GetEchoRing().NextSlot();
    }
    // With Delay 0.25 s, the captures fall every 15 frames: at 0.25, 0.5, 0.75 and 1.0 s.
    EXPECT_EQ(captureFrames, (std::vector<int>{15, 30, 45, 60})) << "one slot every 0.25 s";
    EXPECT_EQ(FXInspector(effect).GetEchoRing().Width(), 160u);
    EXPECT_EQ(FXInspector(effect).GetEchoRing().Height(), 10u);
    // Captured at 0 (all slots), 15, 30, 45, 60: newest first, the oldest repeating.
    const auto centre = Centre(host);
    // Red of echoes 0, 1 and 2 holds the index of the frame captured. The newest, 60, comes first.
    const std::array<int, 3> expected = {60, 45, 30};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], expected[i], 1) << "echoTex" << i;
    const auto ages = UniformVec4(FXInspector(effect).GetMainProgramId(), "echoAge");
    // echoAge holds each echo's age in seconds. At 1.0 s the captures from 60, 45 and 30 are 0,
    // 0.25 and 0.5 s old. The fourth entry repeats the oldest, because only three echoes are kept.
    const std::array<float, 4> expectedAges = {0.0f, 0.25f, 0.5f, 0.5f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ages[i], expectedAges[i], 1e-5) << "age " << i;
    // echoCount matches the three history frames that were asked for.
    EXPECT_EQ(UniformInt(FXInspector(effect).GetMainProgramId(), "echoCount"), 3);
    effect.Set("Show", 0.3f);
    // Frame 60 already ran at 60 / 60 = 1.0 s, so no time has passed. The ring keeps what frame 60
    // left, and echo 3 still shows frame 30.
    Frame(host, 61, 1.0);  // the same host time: no capture
    EXPECT_NEAR(Centre(host)[0], 30, 1) << "echoTex3 repeats echoTex2";
}

// Shows the mask of echo i in channel i at the centre (echo 3 in alpha).
class EchoMaskEffect : public FXBase {
public:
    // Three echoes at half size with a 0.25 s interval and no "Delay" parameter, so at 60 frames a
    // second the captures fall on frames 15, 30, 45 and 60.
    EchoMaskEffect() {
        EnableHistory(3, 0.5f, 0.25f);
        SetEngineOptions({false, false, false, false});  // no feature: the picture as it came
        SetupEngine("void main() { vec2 c = vec2( 0.5 ); fragColor = vec4( echoMaskAt( 0, c ), echoMaskAt( 1, c ), "
                    "echoMaskAt( 2, c ), 1.0 ); }\n",
                    false, 0, 0);
        Set("Edge_Smooth", 0.0f);  // the input reaches the passes unchanged
    }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
};

TEST_F(CapabilitiesTest, EachEchoKeepsThePerformersMaskOfItsPictureWithTheSettingsOfItsCapture) {
    EchoMaskEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    // One capture every 0.25 s at 60 frames a second: frames 0 (every slot), 15, 30, 45, 60.
    struct Phase {
        const char* what;
        int lastFrame;
        float source, key;            // "Mask_Source", "Luma_Key" for these frames
        uint8_t grey, alpha;          // the input, premultiplied
        std::array<float, 3> masks;   // echoMaskAt( 0..2 ) after the phase's last frame
    };
    // Each capture pushes the masks down one slot. Frame 0 fills all three with 102 / 255 = 0.4.
    // Frame 15 adds 0.4 again, and frame 30 adds 153 / 255 = 0.6, which gives 0.6, 0.4, 0.4.
    const Phase phases[] = {
        // Alpha: the mask is the input's alpha, 0.4 on frame 15, 0.6 on frame 30.
        {"alpha of a white input", 15, 0.0f, 0.5f, 102, 102, {0.4f, 0.4f, 0.4f}},
        {"alpha", 30, 0.0f, 0.5f, 153, 153, {0.6f, 0.4f, 0.4f}},
        // The luma key on an opaque picture: white is the performer ...
        {"luma key, white", 45, 1.0f, 0.5f, 255, 255, {1.0f, 0.6f, 0.4f}},
        // ... dark grey is not; the earlier captures keep their masks.
        {"luma key, dark grey", 60, 1.0f, 0.5f, 50, 255, {0.0f, 1.0f, 0.6f}},
    };
    // The frame counter runs on across phases, so host time stays continuous and the 0.25 s
    // cadence is unbroken.
    int frame = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        // The mask settings change before the phase's frames, so the phase's capture uses them.
        effect.Set("Mask_Source", phase.source);
        effect.Set("Luma_Key", phase.key);
        for (; frame <= phase.lastFrame; ++frame) {
            host.Upload(host.Flat(phase.grey, phase.grey, phase.grey, phase.alpha));
            ASSERT_EQ(host.Frame(frame / 60.0), FF_SUCCESS);
        }
        const auto centre = Centre(host);
        // 1.5 / 255 allows for the output's 8-bit rounding.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(float(centre[i]) / 255.0f, phase.masks[i], 1.5f / 255.0f) << "echo " << i;
    }
    effect.Set("Scope", 0.0f);  // the full frame: the next capture's mask is 1
    host.Upload(host.Flat(0, 0, 0, 0));
    // Frame 75 is 0.25 s after frame 60, so it captures. The mask is expected to be 1 even though
    // the input is fully transparent.
    ASSERT_EQ(host.Frame(75 / 60.0), FF_SUCCESS);
    EXPECT_NEAR(Centre(host)[0], 255, 1) << "the full frame is the performer";
}

// One case of the capture interval, either from the "Delay" parameter or from the interval the
// effect was configured with.
struct DelayCase {
    const char* what;
    bool delayParam;
    float delay;
    int expectedCaptures;  // in 30 frames at 60 per second after the first
};

TEST_F(CapabilitiesTest, CaptureIntervalFromDelay) {
    // With Delay 0, one step of 1/60 s is less than 0.02 s but two steps are more, so every second
    // frame captures: 15 in 30 frames. 0.25 s is 15 frames, giving 2. 0.125 s is 7.5 frames,
    // giving 3.
    const DelayCase cases[] = {
        {"\"Delay\" 0 acts as 0.02 s", true, 0.0f, 15},
        {"\"Delay\" 0.25 s", true, 0.25f, 2},
        {"no \"Delay\": the configured 0.125 s", false, 0.0f, 3},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Capabilities config;
        config.delayParam = c.delayParam;
        // Without pre and state, only the echo ring is exercised.
        config.pre = config.state = false;
        CapabilityEffect effect(config);
        EngineHarness host(effect, 320, 20);
        ASSERT_TRUE(host.Ready());
        if (c.delayParam) effect.Set("Delay", c.delay);
        // Frame 0 fills every slot. It runs before counting starts, so only interval captures are
        // counted.
        Frame(host, 0, 0.0);
        int captures = 0;
        double lastAge = 0.0;
        for (int i = 1; i <= 30; ++i) {
            const int before = FXInspector(effect).GetEchoRing().NextSlot();
            Frame(host, i, i / 60.0);
            // With three slots, NextSlot changes on every capture. The bool adds 1 for each.
            captures += FXInspector(effect).GetEchoRing().NextSlot() != before;
            lastAge = UniformVec4(FXInspector(effect).GetMainProgramId(), "echoAge")[0];
        }
        EXPECT_EQ(captures, c.expectedCaptures);
        // The newest echo's age must never go negative, whatever the interval.
        EXPECT_GE(lastAge, 0.0);
    }
}

TEST_F(CapabilitiesTest, StateRunsItsIterationsAndFlipsEachTime) {
    CapabilityEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    // The first frame at 1.0 s starts the state from a cleared pair.
    Frame(host, 10, 1.0);
    const int flipsAfterFirst = FXInspector(effect).GetStatePasses().Flips();
    // Each of the four iterations swaps the pair once.
    EXPECT_EQ(flipsAfterFirst, 4);
    auto state = StateCentre(host, effect);
    // fxState adds 1 to the red it reads, so four passes from 0 leave 4.
    EXPECT_FLOAT_EQ(state[0], 4.0f) << "four passes from a cleared pair";
    EXPECT_FLOAT_EQ(state[1], 3.0f) << "stateIter ran 0..3";
    EXPECT_NEAR(state[2], 1.0f / 60.0f, 1e-4) << "the first update steps 1/60";
    EXPECT_NEAR(state[3], 0.5f, 1e-3) << "the pre target read through preTex";
    // The state program keeps the last iteration's stateIter after the frame.
    EXPECT_EQ(UniformInt(FXInspector(effect).GetStatePasses().ProgramId(), "stateIter"), 3);

    // 1/30 s later: four more passes build on the kept memory, and stateDt is the elapsed time.
    Frame(host, 11, 1.0 + 1.0 / 30.0);
    EXPECT_EQ(FXInspector(effect).GetStatePasses().Flips(), 8);
    state = StateCentre(host, effect);
    EXPECT_FLOAT_EQ(state[0], 8.0f) << "the memory carried over";
    EXPECT_NEAR(state[2], 1.0f / 30.0f, 1e-4);

    // The main program reads the state, the pre target, the echo count and
    // the state's and pre target's uniforms.
    effect.Set("Show", 0.6f);
    Frame(host, 12, 1.0 + 2.0 / 30.0);
    const auto centre = Centre(host);
    EXPECT_NEAR(centre[0], 12.0 / 64.0 * 255.0, 1.0);
    EXPECT_NEAR(centre[1], 0.5 * 255.0, 1.0);
    EXPECT_NEAR(centre[2], 3.0 / 4.0 * 255.0, 1.0);
    // View 4: stateDt * 30 is 1 at a 1/30 s step. stateTexel.x * 32 is 32/320 of 255. preTexel.y *
    // 5 is 5/20, which only holds if the pre target has 20 rows.
    effect.Set("Show", 1.0f);
    Frame(host, 13, 1.0 + 3.0 / 30.0);
    const auto uniforms = Centre(host);
    EXPECT_NEAR(uniforms[0], 255.0, 1.0) << "stateDt 1/30";
    EXPECT_NEAR(uniforms[1], 32.0 / 320.0 * 255.0, 1.0) << "stateTexel";
    EXPECT_NEAR(uniforms[2], 5.0 / 20.0 * 255.0, 1.0) << "preTexel";
    EXPECT_EQ(FXInspector(effect).GetPrePass().Width(), 320u) << "renders up to 720 rows keep the pre target full size";
    EXPECT_EQ(FXInspector(effect).GetPrePass().Height(), 20u);
}

TEST_F(CapabilitiesTest, PreAndStateProgramsReadResolutionAParameterAndTheBarClock) {
    struct Case {
        const char* what;
        float renderScale;  // "Render_Scale" option
        GLuint renderW, renderH;
    };
    // The cases expect "Render_Scale" 3.0 to halve the render size to 160x20.
    const Case cases[] = {{"full render scale", 1.0f, 320, 40}, {"half render scale", 3.0f, 160, 20}};
    // Bar phases of four frames; the third starts a new bar, which the pre
    // and state passes, running before the main pass counts it, see one
    // frame later.
    const struct {
        float phase;
        float beatClock;
    } beats[] = {{0.25f, 0.25f}, {0.75f, 0.75f}, {0.125f, 0.125f}, {0.5f, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fxtest::StagesEffect effect;
        EngineHarness host(effect, 320, 40);
        ASSERT_TRUE(host.Ready());
        effect.Set("Render_Scale", c.renderScale);
        effect.Set("Level", 0.375f);
        for (int f = 0; f < 4; ++f) {
            // 120 beats a minute, with the phase for this frame set before it runs.
            effect.SetBeatInfo(120.0f, beats[f].phase);
            // The same input every frame, with time stepping 1/60 s, so only the bar clock changes
            // between frames.
            Frame(host, 40, 1.0 + f / 60.0);
            const PrePass& pre = FXInspector(effect).GetPrePass();
            ASSERT_EQ(pre.Width(), c.renderW) << "the pre target is the render size up to 720 rows";
            ASSERT_EQ(pre.Height(), c.renderH);
            const auto preValues =
                EngineHarness::At(host.ReadTexture(pre.Texture(), pre.Width(), pre.Height()), pre.Width(), 3, 2);
            EXPECT_EQ(preValues[0], float(c.renderW)) << "pre: resolution is the render size";
            EXPECT_EQ(preValues[1], float(c.renderH));
            EXPECT_EQ(preValues[2], 0.375f) << "pre: the parameter";
            EXPECT_EQ(preValues[3], beats[f].beatClock) << "pre: beatClock, frame " << f;
            const auto state = StateCentre(host, effect);
            // The state's resolution is expected to stay at the 320x40 viewport even when the pre
            // target is halved.
            EXPECT_EQ(state[0], 320.0f) << "state: resolution is the host viewport";
            EXPECT_EQ(state[1], 40.0f);
            EXPECT_EQ(state[2], 0.75f) << "state: the parameter, and the pre target's copy of it";
            EXPECT_EQ(state[3], beats[f].beatClock) << "state: beatClock, frame " << f;
        }
    }
}

TEST_F(CapabilitiesTest, ARecreatedEchoRingHoldsThePresentFrameInEverySlot) {
    struct Case {
        const char* what;
        GLsizei fromW, fromH, toW, toH;  // host viewports
    };
    // Both directions are covered: re-creating the ring smaller and larger.
    const Case cases[] = {{"smaller viewport", 320, 24, 200, 16}, {"larger viewport", 200, 16, 320, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // StagesEffect's echo settings, as given here, decide the ring size and the capture times
        // used below.
        fxtest::StagesEffect effect;  // two slots, half the viewport, one capture every 0.1 s
        EngineHarness host(effect, 320, 24);
        ASSERT_TRUE(host.Ready());
        // Red counts the frames, green runs across the picture.
        const auto picture = [&](uint8_t red) {
            std::vector<uint8_t> p = host.Flat(red, 0, 0, 255);
            for (GLuint y = 0; y < host.h; ++y)
                for (GLuint x = 0; x < host.w; ++x) p[(size_t(y) * host.w + x) * 4 + 1] = uint8_t(x * 255 / (host.w - 1));
            return p;
        };
        // Frames at 1.0, 1.2 and 1.4 s are 0.2 s apart, more than the 0.1 s interval, so each one
        // captures at the old viewport.
        for (int f = 0; f < 3; ++f) {
            host.Upload(picture(uint8_t(10 + 10 * f)));
            ASSERT_EQ(host.Frame(1.0 + 0.2 * f, c.fromW, c.fromH), FF_SUCCESS);
        }
        host.Upload(picture(90));
        ASSERT_EQ(host.Frame(1.45, c.toW, c.toH), FF_SUCCESS);  // 0.05 s on: only the re-creation captures
        const EchoRing& ring = FXInspector(effect).GetEchoRing();
        // The ring is half the new viewport: 200x16 gives 100x8 and 320x24 gives 160x12.
        ASSERT_EQ(ring.Width(), GLuint(c.toW / 2));
        ASSERT_EQ(ring.Height(), GLuint(c.toH / 2));
        for (int slot = 0; slot < 2; ++slot) {
            const std::vector<float> texels = host.ReadTexture(ring.SlotTexture(slot), ring.Width(), ring.Height());
            int wrong = 0;
            for (GLuint y = 0; y < ring.Height(); ++y)
                for (GLuint x = 0; x < ring.Width(); ++x) {
                    const auto t = EngineHarness::At(texels, ring.Width(), x, y);
                    // The expected green is the fraction of the way across at the texel's centre,
                    // because the slot holds the whole picture scaled down.
                    const float across = (float(x) + 0.5f) / float(ring.Width());
                    // A texel counts as wrong if its red is not frame 90's, its green is off the
                    // ramp by more than 3/255, or it is not opaque.
                    wrong += std::fabs(t[0] - 90.0f / 255.0f) > 1.5f / 255.0f || std::fabs(t[1] - across) > 3.0f / 255.0f ||
                             t[3] != 1.0f;
                }
            EXPECT_EQ(wrong, 0) << "slot " << slot;
        }
        // After the refill, capturing starts again from slot 0.
        EXPECT_EQ(ring.NextSlot(), 0) << "the next capture overwrites the oldest";
    }
}

TEST_F(CapabilitiesTest, AFrameLeavesTheHostsStateAsItFoundIt) {
    CapabilityEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    // Two views, so both the echo path and the state/pre path of the main program are covered.
    for (const float show : {0.0f, 0.5f}) {
        effect.Set("Show", show);
        // A viewport smaller than the harness's 320x20. The engine must put this size back.
        ASSERT_EQ(host.Frame(1.0 + show, 300, 18), FF_SUCCESS);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 300);
        EXPECT_EQ(viewport[3], 18);
        GLint value = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &value);
        EXPECT_EQ(value, 0);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        // Every one of the first 16 units must be left with no 2D texture bound.
        for (GLenum unit = 0; unit < 16; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
            EXPECT_EQ(value, 0) << "unit " << unit;
        }
        // Unit 0 is made active again so the checks themselves leave the context as they found it.
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// One case of the second frame's host time, with the state and echoes expected after it.
struct TimeCase {
    const char* what;
    double secondFrame;       // first frame at 10 s
    bool stateReset;
    float stateDt;
    bool echoesRefilled;
};

TEST_F(CapabilitiesTest, HostTimeJumpsResetStateAndRefillEchoes) {
    // A 2 s pause and a backward step are each treated as a restart: 4 passes, a 1/60 s step, and
    // all echoes refilled with frame 90. Time that does not advance keeps the state but steps
    // 1/240 s. A steady 1/60 s step is shorter than the 0.25 s Delay, so the echoes keep frame 20.
    const TimeCase cases[] = {
        {"a 2 s pause", 12.0, true, 1.0f / 60.0f, true},
        {"time running backwards", 9.0, true, 1.0f / 60.0f, true},
        {"time that never advances", 10.0, false, 1.0f / 240.0f, false},
        {"a steady frame", 10.0 + 1.0 / 60.0, false, 1.0f / 60.0f, false},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CapabilityEffect effect;
        EngineHarness host(effect, 320, 20);
        ASSERT_TRUE(host.Ready());
        Frame(host, 20, 10.0);
        Frame(host, 90, c.secondFrame);
        const auto state = StateCentre(host, effect);
        // The first frame leaves 4. A second frame without a reset adds four more passes.
        EXPECT_FLOAT_EQ(state[0], c.stateReset ? 4.0f : 8.0f);
        EXPECT_NEAR(state[2], c.stateDt, 1e-5);
        const auto centre = Centre(host);
        // Red of each echo is the captured frame's index, 90 after a refill and 20 otherwise.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], c.echoesRefilled ? 90 : 20, 1) << "echoTex" << i;
    }
}

TEST_F(CapabilitiesTest, NoCapabilityMakesNoTargetAndItsSamplersReadBlack) {
    Capabilities none;
    // Zero history frames means EnableHistory is never called.
    none.historyFrames = 0;
    none.pre = none.state = false;
    CapabilityEffect effect(none);
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    Frame(host, 50, 1.0);
    effect.Set("Show", 0.6f);
    // The third view reads stateTex and preTex, which must read black rather than fall back to the
    // input.
    Frame(host, 51, 1.0 + 1.0 / 60.0);
    EXPECT_FALSE(FXInspector(effect).GetEchoRing().Exists());
    EXPECT_FALSE(FXInspector(effect).GetPrePass().Exists());
    EXPECT_FALSE(FXInspector(effect).GetStatePasses().Exists());
    const GLuint main = FXInspector(effect).GetMainProgramId();
    EXPECT_EQ(UniformInt(main, "echoCount"), 0);
    // With no echoes, echoAge must stay all zeros.
    EXPECT_EQ(UniformVec4(main, "echoAge"), (std::array<float, 4>{}));
    const auto centre = Centre(host);
    EXPECT_EQ(centre[0], 0) << "stateTex reads black, not the input";
    EXPECT_EQ(centre[1], 0) << "preTex reads black, not the input";
    effect.Set("Show", 0.0f);
    Frame(host, 52, 1.0 + 2.0 / 60.0);
    // With no echoes, the first view reads black in red, green and blue. Alpha is 255 from the
    // shader's 1.0.
    EXPECT_EQ(Centre(host), (std::array<int, 4>{0, 0, 0, 255})) << "echoTex0..2 read black";
    effect.Set("Show", 0.3f);
    Frame(host, 53, 1.0 + 3.0 / 60.0);
    EXPECT_EQ(Centre(host)[0], 0) << "echoTex3 reads black";
}

// Counts down with each call. While it is above 0 the call goes to the real check. After that
// every call fails and the count keeps falling.
int gChecksLeft = 0;  // framebuffer checks that pass before every later one fails
// The real entry point, so CheckThenFail can forward the calls it lets pass.
PFNGLCHECKFRAMEBUFFERSTATUSPROC gRealCheck = nullptr;
// Post-decrement: with gChecksLeft at 2, the first two calls reach the real check and the third
// returns GL_FRAMEBUFFER_UNSUPPORTED.
GLenum GLAPIENTRY CheckThenFail(GLenum target) {
    if (gChecksLeft-- > 0) return gRealCheck(target);
    return GL_FRAMEBUFFER_UNSUPPORTED;
}

TEST_F(CapabilitiesTest, SamplersOfTargetsNeverMadeReadBlackNotTheInput) {
    // The targets every frame needs, counted on an effect without capabilities.
    int engineTargets = 0;
    {
        Capabilities none;
        none.historyFrames = 0;
        none.pre = none.state = false;
        CapabilityEffect plain(none);
        EngineHarness host(plain, 320, 20);
        fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> swap(__glewCheckFramebufferStatus, CheckThenFail);
        gRealCheck = swap.original();
        // The budget is large enough that nothing fails. Whatever is used up is the number of
        // checks one frame makes without capabilities.
        gChecksLeft = 1000;
        Frame(host, 200, 1.0);
        // The framebuffer checks made during that one frame.
        engineTargets = 1000 - gChecksLeft;
    }
    CapabilityEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> swap(__glewCheckFramebufferStatus, CheckThenFail);
    gRealCheck = swap.original();
    const struct {
        float show;
        const char* what;
    } views[] = {{0.0f, "echoTex0..2"}, {0.3f, "echoTex3"}, {0.6f, "stateTex, preTex"}};
    // The first frame spends exactly that many checks, so every target that the capabilities add
    // fails its check.
    gChecksLeft = engineTargets;  // the engine's own targets come first, once
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        effect.Set("Show", view.show);
        // The same host time and input for each view. Only "Show" differs.
        Frame(host, 200, 1.0);
        EXPECT_FALSE(FXInspector(effect).GetEchoRing().Exists() || FXInspector(effect).GetPrePass().Exists() ||
                     FXInspector(effect).GetStatePasses().Exists());
        const auto centre = Centre(host);
        EXPECT_EQ(centre[0], 0);
        EXPECT_EQ(centre[1], 0);
        // Blue holds echo 2 only in the first view. In the other views the value is compared with
        // itself.
        EXPECT_EQ(centre[2], view.show < 0.2f ? 0 : centre[2]);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CapabilitiesTest, ATargetThatCannotBeMadeSkipsItsPassAndReadsBlack) {
    CapabilityEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    // The first frame must make all three targets, so the failure below starts from working
    // targets.
    Frame(host, 200, 1.0);
    ASSERT_TRUE(FXInspector(effect).GetEchoRing().Exists() && FXInspector(effect).GetStatePasses().Exists() && FXInspector(effect).GetPrePass().Exists());
    {
        // Inside this block every framebuffer check fails.
        fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> swap(
            __glewCheckFramebufferStatus, [](GLenum) -> GLenum { return GL_FRAMEBUFFER_UNSUPPORTED; });
        // A smaller host viewport asks for new echo, pre and state targets.
        host.Upload(host.Flat(200, 0, 0, 255));
        ASSERT_EQ(host.Frame(1.0 + 1.0 / 60.0, 200, 10), FF_SUCCESS);
        EXPECT_FALSE(FXInspector(effect).GetEchoRing().Exists());
        EXPECT_FALSE(FXInspector(effect).GetPrePass().Exists());
        EXPECT_FALSE(FXInspector(effect).GetStatePasses().Exists());
        const auto out = host.Output();
        // The output buffer is still 320 wide. Row 5, column 100 is the centre of the 200x10
        // viewport.
        const uint8_t* p = &out[(size_t(5) * 320 + 100) * 4];
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], 0) << "echoTex" << i << " reads black, not the input";
        // Nothing of the targets that are gone stays in the program's inputs.
        const GLuint main = FXInspector(effect).GetMainProgramId();
        // Uniforms of the missing targets are reset to zero rather than keeping the last frame's
        // values.
        EXPECT_EQ(UniformInt(main, "echoCount"), 0);
        EXPECT_EQ(UniformVec4(main, "echoAge"), (std::array<float, 4>{}));
        EXPECT_EQ(UniformVec2(main, "stateTexel"), (std::array<float, 2>{}));
        EXPECT_EQ(UniformFloat(main, "stateDt"), 0.0f);
        EXPECT_EQ(UniformVec2(main, "preTexel"), (std::array<float, 2>{}));
        effect.Set("Show", 0.6f);
        ASSERT_EQ(host.Frame(1.0 + 2.0 / 60.0, 200, 10), FF_SUCCESS);
        const auto out2 = host.Output();
        p = &out2[(size_t(5) * 320 + 100) * 4];
        EXPECT_EQ(p[0], 0) << "stateTex reads black";
        EXPECT_EQ(p[1], 0) << "preTex reads black";
        // "Show" goes back to the echo view before the real check returns.
        effect.Set("Show", 0.0f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The next frame tries again.
    ASSERT_EQ(host.Frame(1.0 + 3.0 / 60.0, 200, 10), FF_SUCCESS);
    EXPECT_TRUE(FXInspector(effect).GetEchoRing().Exists());
    // Half of the 200x10 viewport gives 100 columns. Half the rows would be 5, but at least 8 are
    // kept.
    EXPECT_EQ(FXInspector(effect).GetEchoRing().Width(), 100u);
    EXPECT_EQ(FXInspector(effect).GetEchoRing().Height(), 8u) << "at least 8 rows";
    EXPECT_TRUE(FXInspector(effect).GetPrePass().Exists());
    EXPECT_TRUE(FXInspector(effect).GetStatePasses().Exists());
    const auto state = StateCentre(host, effect);
    // Four passes on a new pair, starting from zero.
    EXPECT_FLOAT_EQ(state[0], 4.0f) << "a re-created pair starts from nothing";
}

TEST_F(CapabilitiesTest, CleanUpReleasesEverythingAndResetsTheClocks) {
    CapabilityEffect effect;
    EngineHarness host(effect, 320, 20);
    ASSERT_TRUE(host.Ready());
    // The GL objects are released before counting, so the census counts none of the effect's.
    effect.DeInitGL();
    const fxtest::GLCensus bare = fxtest::GLCensus::Take();
    const FFGLViewportStruct viewport{0, 0, 320, 20};
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    Frame(host, 30, 5.0);
    // 0.3 s is more than the 0.25 s Delay. Frame 5.0 filled every slot and left NextSlot at 0, so
    // this capture moves it to 1.
    Frame(host, 31, 5.0 + 0.3);
    EXPECT_EQ(FXInspector(effect).GetEchoRing().NextSlot(), 1);
    effect.DeInitGL();
    EXPECT_EQ(fxtest::GLCensus::Take(), bare) << "every target, program and texture released";
    // Clean-up also resets the ring's position.
    EXPECT_EQ(FXInspector(effect).GetEchoRing().NextSlot(), 0);
    EXPECT_FALSE(FXInspector(effect).GetEchoRing().Exists());
    effect.DeInitGL();  // twice is harmless
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    // Right after set-up, even without a pause, the state starts afresh and
    // the echoes are refilled.
    Frame(host, 32, 5.0 + 0.3 + 1.0 / 60.0);
    EXPECT_FLOAT_EQ(StateCentre(host, effect)[0], 4.0f);
    const auto centre = Centre(host);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], 32, 1) << "echoTex" << i;
}

}  // namespace
