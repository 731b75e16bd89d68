// Group 8: GL creation calls failing, one at a time, while the plugin
// instantiates and while it renders. Reached through GLEW's pointers, which
// the plugin shares with us when it links the same shared GLEW.
#include "ValidateHooks.h"
#include "ValidateHost.h"

namespace fxhost {
namespace validate {

namespace {

// Per entry point, the calls it saw in one fault-free run, split between instantiation and the
// frames after it. `hook` points into RunFaults' local `hooks` vector, which is never resized once
// the probes are built, so the pointers stay valid.
struct Probe {
    const HookEntry* hook;
    long atInstantiation = 0, inFrames = 0;  // calls seen without faults
};

}  // namespace

// The first instantiation is thrown away so the plugin's GL loading is done. A counting run then
// finds each entry point's calls. Each of those calls is then failed in turn: the n-th at
// instantiation (checking leaks and recovery) and the n-th during frames (checking answers and
// later frames). The three Tallies write their results when the function returns.
void RunFaults(Harness& h) {
    constexpr int kFrames = 4;
    // One counter across every instance and run, so each frame gets a new time and the total is
    // reported at the end.
    int frame = 0;
    // Which creation calls does the plugin make, and where?
    const std::vector<HookEntry> hooks = FaultHooks();
    std::vector<Probe> probes;
    // Each probe starts with zero counts; only `hook` is set here.
    for (const HookEntry& hook : hooks) probes.push_back({&hook});
    // The plugin may load GL entry points at its first instantiation, which
    // rewrites GLEW's pointers: let that happen before any hook goes in.
    h.Deinstantiate(h.Instantiate());
    {
        std::vector<long> atInstantiation(probes.size());
        FFInstanceID instance = nullptr;
        {
            // Installing resets every counter to zero. So calls() just after Instantiate is the
            // instantiation's share, and the growth over the frames is the frames' share. The
            // scope closes before Deinstantiate, so de-instantiation's calls are not counted.
            HookScope count(hooks, HookMode::Count);
            instance = h.Instantiate();
            for (size_t i = 0; i < probes.size(); ++i) probes[i].atInstantiation = probes[i].hook->calls();
            // No frames are run if instantiation failed.
            for (int f = 0; f < kFrames && instance; ++f) h.Frame(instance, frame++);
            for (size_t i = 0; i < probes.size(); ++i) probes[i].inFrames = probes[i].hook->calls() - probes[i].atInstantiation;
        }
        h.Deinstantiate(instance);
        h.recorder.Check("instantiate (code 18)", instance != nullptr, "an instance", "FF_FAIL");
        // Returns before any Tally exists, so nothing more is recorded for the group.
        if (!instance) return;
    }
    long reached = 0;
    for (const Probe& p : probes) reached += p.atInstantiation + p.inFrames;
    // Passed as true: a plugin whose calls bypass the shared GLEW is recorded as skipped, not as a
    // failure.
    if (reached == 0) {
        h.recorder.Check("GL faults not injectable: the plugin's GL calls do not pass through the host's GLEW "
                         "(a static GLEW or a loader of its own)",
                         true, "creation calls through the shared GLEW", "none seen; group skipped");
        return;
    }

    // For example, "glCreateShader 2+0, glGenFramebuffers 1+3" means two shader creations at
    // instantiation and none in frames, and one framebuffer creation at instantiation and three in
    // frames.
    std::string seen;
    for (const Probe& p : probes)
        if (p.atInstantiation + p.inFrames > 0)
            seen += (seen.empty() ? "" : ", ") + std::string(p.hook->name) + " " + std::to_string(p.atInstantiation) +
                    "+" + std::to_string(p.inFrames);
    h.recorder.Figure("creation calls at instantiation+frames", seen);
    // At most 2 calls per entry point and place at level 1, and 40 at level 10. Level 5 gives 8.
    const int maxPerCall = ByLevel(h.level, 2, 40);
    int injected = 0;
    // Each Tally records one check from all its cases when it is destroyed at the end of this
    // function.
    Tally failedInstantiation(h.recorder, "instantiation with one GL creation call failing",
                              "FF_FAIL with no object left behind, or an instance that renders; no crash");
    Tally recovery(h.recorder, "instantiation and frames once the fault is gone",
                   "an instance with finite premultiplied frames");
    Tally frames(h.recorder, "frames with one GL creation call failing",
                 "success with finite colours or FF_FAIL, then finite frames after the fault");
    for (const Probe& p : probes) {
        const std::string name = p.hook->name;
        // At instantiation: fail the n-th call of this entry point.
        for (long n = 1; n <= std::min<long>(p.atInstantiation, maxPerCall); ++n) {
            const std::string where = name + " call " + std::to_string(n) + " at instantiation";
            h.recorder.Progress(where);
            // Taken before instantiating, so objects the plugin leaves behind after answering
            // FF_FAIL show up in the difference.
            const Census before = Census::Take();
            FFInstanceID instance = nullptr;
            {
                HookScope fault({*p.hook}, HookMode::Fail, n);
                instance = h.Instantiate();
                ++injected;
                // Up to two frames are run while the hook is still in place. By then the n-th call
                // has been counted during instantiation, so these frames reach the real entry
                // point.
                for (int f = 0; f < 2 && instance; ++f) {
                    const FFUInt32 answer = h.Frame(instance, frame++);
                    // Output is checked only for FF_SUCCESS. An FF_FAIL answer passes with empty
                    // output.
                    const std::string output = answer == FF_SUCCESS ? h.stage.CheckOutput() : "";
                    failedInstantiation.Expect((answer == FF_SUCCESS || answer == FF_FAIL) && output.empty(),
                                               where + ": frame answered " + Hex(answer) + " " + output);
                }
            }
            // Only a refused instance is checked for leftovers. An accepted one is simply
            // released.
            if (!instance) {
                const std::string left = before.Difference(Census::Take());
                failedInstantiation.Expect(left.empty(), where + ": FF_FAIL left " + left);
            } else {
                h.Deinstantiate(instance);
            }
            // Drains the debug messages the fault produced.
            h.debug.TakeErrors();
            FFInstanceID healthy = h.Instantiate();
            // The hook is gone by now, so a new instance must instantiate and render one valid
            // frame.
            const std::string problem = healthy ? h.FrameProblem(healthy, frame++) : "code 18 FF_FAIL";
            recovery.Expect(problem.empty(), "after " + where + ": " + problem);
            // Deinstantiate does nothing for a null instance.
            h.Deinstantiate(healthy);
        }
        // In frames: the n-th call during a run of frames fails.
        for (long n = 1; n <= std::min<long>(p.inFrames, maxPerCall); ++n) {
            const std::string where = name + " call " + std::to_string(n) + " in frames";
            h.recorder.Progress(where);
            // Created before the hook goes in, so the n counted is the n-th call during frames
            // only.
            FFInstanceID instance = h.Instantiate();
            if (!instance) {
                frames.Fail(where + ": no instance");
                continue;
            }
            {
                HookScope fault({*p.hook}, HookMode::Fail, n);
                ++injected;
                // All kFrames frames run under the hook. Every answer must be FF_SUCCESS with
                // valid output, or FF_FAIL.
                for (int f = 0; f < kFrames; ++f) {
                    const FFUInt32 answer = h.Frame(instance, frame++);
                    const std::string output = answer == FF_SUCCESS ? h.stage.CheckOutput() : "";
                    frames.Expect((answer == FF_SUCCESS || answer == FF_FAIL) && output.empty(),
                                  where + ": frame answered " + Hex(answer) + " " + output);
                }
            }
            std::string problem;
            // After the fault, up to kFrames frames. The loop stops at the first problem, which
            // the next check reports.
            for (int f = 0; f < kFrames && problem.empty(); ++f) problem = h.FrameProblem(instance, frame++);
            frames.Expect(problem.empty(), where + ", after the fault: " + problem);
            h.Deinstantiate(instance);
            h.debug.TakeErrors();
        }
    }
    h.recorder.Figure("faults injected", std::to_string(injected));
    h.recorder.Figure("frames", std::to_string(frame));
}

}  // namespace validate
}  // namespace fxhost
