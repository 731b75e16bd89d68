// Group 5: calls in orders and with values a host should not send but some do.
#include "ValidateHost.h"

#include <cmath>
#include <limits>

namespace fxhost {
namespace validate {

namespace {

// An instance that answers FF_FAIL or a finite frame: both are sound.
std::string FailedOrValid(Harness& h, FFInstanceID instance, const ProcessOpenGLStruct& frame) {
    h.stage.SetDecoy(true);
    const FFUInt32 answer = h.stage.Process(*h.library, instance, frame);
    // FF_FAIL counts as sound and gives no problem. Any other non-success answer is reported in
    // hex, and success defers to CheckOutput's verdict on what was drawn.
    if (answer == FF_FAIL) return "";
    if (answer != FF_SUCCESS) return "answered " + Hex(answer);
    return h.stage.CheckOutput();
}

}  // namespace

void RunCallOrder(Harness& h) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // `frame` numbers every frame that uploads or renders through FrameProblem or ProcessFrame,
    // and ends as the group's "frames" figure.
    int frame = 0;

    // Codes that need an instance, with none.
    {
        // Each Expect in this block reports under this one check.
        Tally tally(h.recorder, "instance codes without an instance", "FF_FAIL");
        FFGLTextureStruct texture = h.stage.InputRecord();
        FFGLTextureStruct* textures[1] = {&texture};
        // The records are real, so the only fault in each call is the missing instance (nullptr as
        // the third argument).
        const ProcessOpenGLStruct process{1, textures, h.stage.HostFramebuffer()};
        double time = 1.0;
        const FFGLViewportStruct viewport = h.stage.Viewport();
        const SetBeatinfoStruct beat{120.0f, 0.5f};
        const struct {
            FFUInt32 code;
            const void* input;
        } calls[] = {{FF_PROCESS_OPENGL, &process}, {FF_DEINSTANTIATE_GL, nullptr}, {FF_SET_TIME, &time},
                     {FF_RESIZE, &viewport},        {FF_SET_BEATINFO, &beat},       {FF_CONNECT, nullptr},
                     {FF_DISCONNECT, nullptr},      {FF_GET_PARAMETER_DISPLAY, nullptr}};
        // Each code must answer a failed pointer.
        for (const auto& call : calls) {
            const FFMixed answer = h.CallPointer(call.code, call.input, nullptr);
            tally.Expect(IsFailedPointer(answer), "code " + std::to_string(call.code) + " answered " + Hex(Raw(answer)));
        }
    }

    // Instantiation straight after deinitialisation (no code 34 in between).
    {
        // The first code 2 must succeed; the second may succeed or fail.
        const uint64_t deinit = Raw(h.CallValue(FF_DEINITIALISE, 0));
        const uint64_t twice = Raw(h.CallValue(FF_DEINITIALISE, 0));
        h.recorder.Check("deinitialise twice (code 2, 2)", deinit == FF_SUCCESS && (twice == FF_SUCCESS || twice == FF_FAIL),
                         "success, then success or FF_FAIL", Hex(deinit) + ", " + Hex(twice));
        FFInstanceID instance = h.Instantiate();
        // A refused instance leaves `seen` empty and passes; only an instance that then renders
        // badly fails.
        std::string seen = instance ? h.FrameProblem(instance, frame++) : "";
        h.recorder.Check("instantiate and render before code 34", seen.empty(),
                         "FF_FAIL, or an instance that renders finite frames", seen);
        h.Deinstantiate(instance);
        // Code 34 puts the plugin back in an initialised state for the blocks below. Its answer is
        // not judged here.
        h.CallValue(FF_INITIALISE_V2, 0);
    }

    FFInstanceID instance = h.InstantiateChecked();
    // Without a checked instance the remaining blocks cannot run, so the group ends here.
    if (!instance) return;

    // Null records and pointers on a live instance.
    {
        h.recorder.Progress("null records on an instance");
        Tally tally(h.recorder, "null records on an instance (codes 8, 17, 20, 23, 37, 38, 39, 46, 50, 51)",
                    "FF_FAIL, no crash");
        for (const FFUInt32 code : {FFUInt32(FF_SET_PARAMETER), FFUInt32(FF_PROCESS_OPENGL), FFUInt32(FF_SET_TIME),
                                    FFUInt32(FF_RESIZE), FFUInt32(FF_SET_PARAM_ELEMENT_VALUE),
                                    FFUInt32(FF_SET_BEATINFO), FFUInt32(FF_SET_HOSTINFO),
                                    FFUInt32(FF_GET_PARAMETER_EVENTS), FFUInt32(FF_GET_PARAMETER_GROUP),
                                    FFUInt32(FF_GET_PARAMETER_DISPLAY_NAME)}) {
            // Each code gets a null input on a live instance and must answer exactly FF_FAIL.
            const uint64_t answer = Raw(h.CallPointer(code, nullptr, instance));
            tally.Expect(answer == FF_FAIL, "code " + std::to_string(code) + " answered " + Hex(answer));
        }
        // Host info with both fields null is sent and its answer ignored. The frame after it shows
        // whether the instance still renders.
        const SetHostinfoStruct host{nullptr, nullptr};
        h.CallPointer(FF_SET_HOSTINFO, &host, instance);
        const std::string problem = h.FrameProblem(instance, frame++);
        tally.Expect(problem.empty(), "frame after them: " + problem);
    }

    // Frames with missing or odd inputs.
    {
        h.recorder.Progress("frames without a usable input");
        Tally tally(h.recorder, "frames without a usable input (no texture, null array, null entry, name 0, unknown name)",
                    "FF_FAIL or a finite frame, no crash");
        FFGLTextureStruct texture = h.stage.InputRecord();
        FFGLTextureStruct* textures[1] = {&texture};
        FFGLTextureStruct* nullEntry[1] = {nullptr};
        const FFGLuint host = h.stage.HostFramebuffer();
        // None of these calls takes a frame number. A plugin may refuse each one, but must not
        // crash or draw non-finite colours.
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{0, nullptr, host}).empty(), "0 textures, null array");
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{1, nullptr, host}).empty(), "1 texture, null array");
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{1, nullEntry, host}).empty(), "null texture record");
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{0, textures, host}).empty(), "0 textures");
        // Each case copies the valid record with one field zeroed, and repoints textures[0] at the
        // copy.
        FFGLTextureStruct zero = texture;
        zero.Handle = 0;
        textures[0] = &zero;
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{1, textures, host}).empty(), "texture name 0");
        FFGLTextureStruct zeroSize = texture;
        zeroSize.Width = zeroSize.Height = 0;
        textures[0] = &zeroSize;
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{1, textures, host}).empty(), "size 0x0");
        FFGLTextureStruct smallHardware = texture;
        smallHardware.HardwareWidth = smallHardware.HardwareHeight = 0;
        textures[0] = &smallHardware;
        tally.Expect(FailedOrValid(h, instance, ProcessOpenGLStruct{1, textures, host}).empty(), "hardware size 0");
        const std::string problem = h.FrameProblem(instance, frame++);
        tally.Expect(problem.empty(), "frame after them: " + problem);
    }

    // Host time and beat out of order or out of range.
    {
        h.recorder.Progress("host time and beat out of range");
        Tally tally(h.recorder, "host time backwards, still, NaN, infinite or huge; bar phase outside 0..1",
                    "every frame success with finite premultiplied colours");
        // Fourteen times cycle through seven beats twice via step % 7; for example, the last time,
        // 12.0, is step 13 and gets beats[6], {1e30, 1e30}.
        const double times[] = {10.0, 5.0, 5.0, 5.0, -6e66, nan, inf, -inf, 1e300, -1.0, 0.0, 4096.5, 1e9, 12.0};
        const SetBeatinfoStruct beats[] = {{120.0f, -3.5f}, {120.0f, 7.25f}, {0.0f, 0.5f}, {-60.0f, 1.0f},
                                           {float(nan), float(nan)}, {float(inf), -float(inf)}, {1e30f, 1e30f}};
        int step = 0;
        for (double time : times) {
            const SetBeatinfoStruct& beat = beats[step++ % (sizeof beats / sizeof beats[0])];
            // Setting the time may succeed or fail, but the frame after it must succeed with sound
            // output. A failed frame becomes a non-empty `output`.
            const uint64_t timeAnswer = Raw(h.CallPointer(FF_SET_TIME, &time, instance));
            h.CallPointer(FF_SET_BEATINFO, &beat, instance);
            h.stage.UploadInput(frame);
            h.stage.SetDecoy(true);
            const FFUInt32 answer = h.stage.ProcessFrame(*h.library, instance);
            ++frame;
            const std::string output = answer == FF_SUCCESS ? h.stage.CheckOutput() : "answered " + Hex(answer);
            tally.Expect((timeAnswer == FF_SUCCESS || timeAnswer == FF_FAIL) && output.empty(),
                         "time " + std::to_string(time) + ", bar phase " + FloatText(beat.barPhase) + ": " + output);
        }
    }

    // The plugin deinitialised while the instance lives.
    {
        // Code 2 with a live instance. Up to three frames are rendered, stopping at the first
        // problem. Code 2's own answer is only shown, not judged.
        const uint64_t deinit = Raw(h.CallValue(FF_DEINITIALISE, 0));
        std::string problem;
        for (int i = 0; i < 3 && problem.empty(); ++i) problem = h.FrameProblem(instance, frame++);
        h.recorder.Check("frames after deinitialising the plugin while an instance lives", problem.empty(),
                         "success with finite premultiplied colours", "code 2 " + Hex(deinit) + "; " + problem);
    }

    // De-instantiation: the handle is gone afterwards.
    {
        h.recorder.Progress("de-instantiating twice, then a frame on the released handle");
        // The same handle goes to code 17 (deinstantiate) twice. Only the first may succeed, and a
        // frame on the released handle must answer FF_FAIL.
        const uint64_t first = Raw(h.CallValue(FF_DEINSTANTIATE_GL, 0, instance));
        const uint64_t second = Raw(h.CallValue(FF_DEINSTANTIATE_GL, 0, instance));
        h.stage.SetDecoy(true);
        const uint64_t render = h.stage.ProcessFrame(*h.library, instance);
        h.recorder.Check("de-instantiate twice, then render the released handle",
                         first == FF_SUCCESS && second == FF_FAIL && render == FF_FAIL,
                         "success, then FF_FAIL for the released handle, no crash",
                         Hex(first) + ", " + Hex(second) + ", frame " + Hex(render));
    }
    // After everything above, code 34 must succeed and a new instance must render one sound frame.
    const uint64_t reinit = Raw(h.CallValue(FF_INITIALISE_V2, 0));
    FFInstanceID after = h.Instantiate();
    const std::string problem = after ? h.FrameProblem(after, frame++) : "no instance";
    h.recorder.Check("a new instance after all of it", reinit == FF_SUCCESS && problem.empty(),
                     "code 34 success, an instance with finite frames", Hex(reinit) + "; " + problem);
    h.Deinstantiate(after);
    h.recorder.Figure("frames", std::to_string(frame));
}

}  // namespace validate
}  // namespace fxhost
