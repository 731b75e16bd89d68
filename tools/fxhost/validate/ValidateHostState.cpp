// Group 3: the host's GL state around every call, and quiet debug output.
#include "ValidateHost.h"

#include <algorithm>
#include <map>
#include <memory>

namespace fxhost {
namespace validate {

namespace {

// After each call: the decoy state as the host left it. One line per code.
class StateWatch {
public:
    explicit StateWatch(Harness& h) : h_(h) {}
    // Resets every tally while the harness is still alive, in the map's key order, so each code's
    // single check line is settled before the watch itself goes away.
    ~StateWatch() {
        for (auto& [name, tally] : tallies_) tally.reset();
    }
    // Sets the decoy, makes the call, checks the decoy.
    template <typename CallFn>
    void Around(const std::string& what, CallFn call) {
        // The decoy is set again before every call, with the target cleared, so a change left by
        // an earlier call cannot be blamed on this one.
        h_.stage.SetDecoy(true);
        call();
        // The map entry appears on first use, so repeated codes share one tally: both code 18
        // calls, and both instances' code 17 calls, report on one line each.
        auto& tally = tallies_[what];
        if (!tally) tally = std::make_unique<Tally>(h_.recorder, "host state after " + what, "as the host set it, no GL error");
        const std::string seen = h_.stage.CheckDecoy();
        tally->Expect(seen.empty(), seen);
    }

private:
    Harness& h_;
    std::map<std::string, std::unique_ptr<Tally>> tallies_;
};

}  // namespace

void RunHostState(Harness& h) {
    // From 10 frames at level 1 up to 120 at level 10.
    const int frames = ByLevel(h.level, 10, 120);
    int framesRun = 0;
    {
        // The scope makes the watch settle its tallies before the debug-output check and the
        // figures below.
        StateWatch watch(h);
        FFInstanceID instance = nullptr;
        watch.Around("instantiate (code 18)", [&] {
            const FFGLViewportStruct viewport = h.stage.Viewport();
            const FFMixed answer = h.CallPointer(FF_INSTANTIATE_GL, &viewport);
            instance = IsFailedPointer(answer) ? nullptr : answer.PointerValue;
        });
        // Recorded apart from the watch: the watch only judges the host state, not whether code 18
        // succeeded.
        h.recorder.Check("instantiate (code 18)", instance != nullptr, "an instance", "FF_FAIL");
        if (!instance) return;
        watch.Around("host info (code 39)", [&] {
            const SetHostinfoStruct host{"fxhost validate", "1.0"};
            h.CallPointer(FF_SET_HOSTINFO, &host, instance);
        });
        FFInstanceID second = nullptr;
        for (int frame = 0; frame < frames; ++frame) {
            watch.Around("set time (code 20)", [&] {
                double time = frame / 30.0;
                h.CallPointer(FF_SET_TIME, &time, instance);
            });
            watch.Around("beat (code 38)", [&] {
                // The phase steps through thirtieths at 120 bpm, wrapping every 30 frames.
                const SetBeatinfoStruct beat{120.0f, float(frame % 30) / 30.0f};
                h.CallPointer(FF_SET_BEATINFO, &beat, instance);
            });
            // Parameters are exercised every fifth frame: at 10 frames that is frames 0 and 5.
            if (frame % 5 == 0)
                for (const ParamInfo& p : h.description.params) {
                    if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
                    // Options take an index below their element count, and 0 when they list none.
                    const float value = p.type == FF_TYPE_OPTION
                                            ? float(h.rng.Below(int(std::max<size_t>(1, p.elementNames.size()))))
                                            : h.rng.Float(p.min, p.max);
                    watch.Around("set parameter (code 8)", [&] { h.SetFloat(instance, p.id, value); });
                    watch.Around("get parameter (code 9)", [&] { h.CallValue(FF_GET_PARAMETER, p.id, instance); });
                    watch.Around("parameter display (code 7)",
                                 [&] { h.CallValue(FF_GET_PARAMETER_DISPLAY, p.id, instance); });
                }
            h.stage.UploadInput(frame);
            watch.Around("process (code 17)", [&] { h.stage.ProcessFrame(*h.library, instance); });
            ++framesRun;
            // Happens once: at 10 frames, on frame 3. From then on the second instance is
            // processed every frame.
            if (frame == frames / 3) {
                watch.Around("resize (code 23)", [&] {
                    const FFGLViewportStruct viewport = h.stage.Viewport();
                    h.CallPointer(FF_RESIZE, &viewport, instance);
                });
                watch.Around("instantiate (code 18)", [&] {
                    const FFGLViewportStruct viewport = h.stage.Viewport();
                    const FFMixed answer = h.CallPointer(FF_INSTANTIATE_GL, &viewport);
                    second = IsFailedPointer(answer) ? nullptr : answer.PointerValue;
                });
            }
            // When the second code 18 failed, only the first instance renders.
            if (second) {
                watch.Around("process (code 17)", [&] { h.stage.ProcessFrame(*h.library, second); });
                ++framesRun;
            }
        }
        watch.Around("disconnect (code 22)", [&] { h.CallValue(FF_DISCONNECT, 0, instance); });
        watch.Around("connect (code 21)", [&] { h.CallValue(FF_CONNECT, 0, instance); });
        watch.Around("de-instantiate (code 19)", [&] { h.CallValue(FF_DEINSTANTIATE_GL, 0, second); });
        watch.Around("de-instantiate (code 19)", [&] { h.CallValue(FF_DEINSTANTIATE_GL, 0, instance); });
    }
    // Runs outside the watch's scope, after the tallies are settled, and covers every call above.
    h.CheckDebugOutput("instantiation, frames and clean-up");
    // Counts process calls on both instances: at 10 frames with a second instance, 10 + 7 = 17.
    h.recorder.Figure("frames", std::to_string(framesRun));
}

}  // namespace validate
}  // namespace fxhost
