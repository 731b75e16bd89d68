// Groups 2 and 9: many instance lifetimes, and one long automated run; GL
// objects and memory must stay flat.
#include "ChildProcess.h"
#include "ValidateHooks.h"
#include "ValidateHost.h"

#include <chrono>
#include <optional>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace fxhost {
namespace validate {

namespace {

// Growth of the process's memory beyond which it counts as a leak.
constexpr double kMemoryBoundMiB = 24.0;
// What an instance may add during a run as first uses of settings: program
// variants built on first use, and render targets (a texture and a
// framebuffer each) made lazily for a setting first reached after the
// warm-up. A leak grows past any such bound over a run.
constexpr int kProgramVariants = 16;
constexpr int kLazyTargets = 8;
int FirstUseAllowance(int kind) {
    const std::string name = Census::KindName(kind);
    if (name == "programs") return kProgramVariants;
    if (name == "textures" || name == "framebuffers") return kLazyTargets;
    return 0;
}

double MiB(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

std::string MiBText(double mib) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << mib << " MiB";
    return text.str();
}

// Every numeric parameter to a random value inside its range.
void RandomSettings(Harness& h, FFInstanceID instance) {
    for (const ParamInfo& p : h.description.params) {
        if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
        const float value = p.type == FF_TYPE_OPTION
                                ? float(h.rng.Below(int(std::max<size_t>(1, p.elementNames.size()))))
                                : h.rng.Float(p.min, p.max);
        h.SetFloat(instance, p.id, value);
    }
}

// Every numeric parameter to its top: switches on, amounts full.
void AllOn(Harness& h, FFInstanceID instance) {
    for (const ParamInfo& p : h.description.params) {
        if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
        h.SetFloat(instance, p.id, p.type == FF_TYPE_OPTION ? float(std::max<size_t>(1, p.elementNames.size()) - 1) : p.max);
    }
}

}  // namespace

void RunLifecycle(Harness& h) {
    const int cycles = ByLevel(h.level, 10, 1000);
    constexpr int kFramesPerCycle = 3;
    const Census initial = Census::Take();
    const int warmCycle = cycles / 4;
    size_t warmMemory = 0;
    Census warm;
    int frames = 0;
    {
        Tally lifecycle(h.recorder, "instantiate, initialise, render, de-initialise, de-instantiate x" + std::to_string(cycles),
                        "every call success, every frame finite premultiplied colours");
        for (int cycle = 0; cycle < cycles; ++cycle) {
            const std::string where = "cycle " + std::to_string(cycle);
            const uint64_t init = Raw(h.CallValue(FF_INITIALISE_V2, 0));
            FFInstanceID instance = h.Instantiate();
            if (lifecycle.Expect(init == FF_SUCCESS && instance,
                                 where + ": code 34 " + Hex(init) + ", code 18 " + (instance ? "ok" : "FF_FAIL"))) {
                if (cycle % 2) AllOn(h, instance);
                else RandomSettings(h, instance);
                for (int f = 0; f < kFramesPerCycle; ++f) {
                    h.stage.UploadInput(frames);
                    const std::string problem = h.FrameProblem(instance, frames++);
                    lifecycle.Expect(problem.empty(), where + ": " + problem);
                }
            }
            // Whatever the cycle's outcome: a live instance is released and
            // every initialise has its de-initialise, as a host does.
            const uint64_t deinst = instance ? Raw(h.CallValue(FF_DEINSTANTIATE_GL, 0, instance)) : FF_SUCCESS;
            const uint64_t deinit = Raw(h.CallValue(FF_DEINITIALISE, 0));
            lifecycle.Expect(deinst == FF_SUCCESS && deinit == FF_SUCCESS,
                             where + ": code 19 " + Hex(deinst) + ", code 2 " + Hex(deinit));
            // The first cycles fill the driver's caches (shader compiler,
            // allocator pools); growth is judged from a quarter in. The
            // baselines are taken whether or not the cycle rendered.
            if (cycle == 0) warm = Census::Take();
            if (cycle == warmCycle) warmMemory = ResidentBytes();
        }
    }
    const Census final = Census::Take();
    const std::string sinceWarm = warm.Difference(final), sinceStart = initial.Difference(final);
    h.recorder.Check("no GL object left behind after " + std::to_string(cycles) + " cycles",
                     sinceStart.empty() && sinceWarm.empty(), "the census of every object kind as before",
                     sinceStart.empty() ? "after the first cycle: " + sinceWarm : "since the start: " + sinceStart);
    const double growth = MiB(ResidentBytes()) - MiB(warmMemory);
    h.recorder.Check("memory growth under " + MiBText(kMemoryBoundMiB) + " over the cycles", growth < kMemoryBoundMiB,
                     "growth under " + MiBText(kMemoryBoundMiB) + " after cycle " + std::to_string(warmCycle),
                     MiBText(growth));
    h.CheckDebugOutput("the cycles");
    h.recorder.Figure("cycles", std::to_string(cycles));
    h.recorder.Figure("frames", std::to_string(frames));
    h.recorder.Figure("memory growth", MiBText(growth) + " (bound " + MiBText(kMemoryBoundMiB) + ")");
}

namespace {

// The builds counted since warm-up, against --max-builds when given.
void CheckBuilds(Harness& h, std::optional<HookScope>& builds, int warmFrame) {
    if (!builds) return;
    const std::vector<HookEntry>& hooks = BuildHooks();
    const long compiles = hooks[0].calls(), links = hooks[1].calls(), uses = hooks[2].calls();
    builds.reset();
    if (uses + compiles == 0) {
        h.recorder.Figure("builds after warm-up", "cannot be counted: the plugin's GL calls do not pass through the "
                                                  "host's GLEW entry points");
        return;
    }
    const std::string seen = std::to_string(compiles) + " shader compiles, " + std::to_string(links) + " program links";
    h.recorder.Figure("builds after warm-up", seen);
    if (h.maxBuilds >= 0)
        h.recorder.Check("builds after frame " + std::to_string(warmFrame), compiles + links <= h.maxBuilds,
                         "at most " + std::to_string(h.maxBuilds) + " compiles and links", seen);
}

}  // namespace

void RunSoak(Harness& h) {
    const int frames = ByLevel(h.level, 300, 10000);
    if (!h.Arrange(96, 54)) return;
    FFInstanceID instance = h.InstantiateChecked();
    if (!instance) return;
    const auto start = std::chrono::steady_clock::now();
    Census warm;
    size_t warmMemory = 0;
    std::optional<HookScope> builds;
    const int warmFrame = std::min(frames / 10, 200);
    double time = 0.0;
    int jumps = 0;
    {
        Tally tally(h.recorder, "frames with automated parameters and host-time jumps",
                    "success, finite premultiplied colours");
        for (int frame = 0; frame < frames; ++frame) {
            // Automation: one parameter in three moves each frame; now and
            // then everything jumps.
            for (const ParamInfo& p : h.description.params) {
                if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE || h.rng.Below(3) != 0) continue;
                const float value = p.type == FF_TYPE_OPTION
                                        ? float(h.rng.Below(int(std::max<size_t>(1, p.elementNames.size()))))
                                        : h.rng.Float(p.min, p.max);
                h.SetFloat(instance, p.id, value);
            }
            const int jump = h.rng.Below(200);
            if (jump == 0) time -= h.rng.Float(0.0f, 30.0f);       // backwards
            else if (jump == 1) time += h.rng.Float(10.0f, 5000.0f);  // far forward
            else if (jump != 2) time += 1.0 / 60.0;                   // still on 2
            jumps += jump < 3 ? 1 : 0;
            h.library->CallPointer(FF_SET_TIME, &time, instance);
            const SetBeatinfoStruct beat{120.0f, float(std::fmod(std::fabs(time) * 0.5, 1.0))};
            h.library->CallPointer(FF_SET_BEATINFO, &beat, instance);
            h.stage.UploadInput(frame);
            h.stage.SetDecoy(true);
            const FFUInt32 answer = h.stage.ProcessFrame(*h.library, instance);
            const std::string output = answer == FF_SUCCESS ? h.stage.CheckOutput() : "answered " + Hex(answer);
            tally.Expect(output.empty(), "frame " + std::to_string(frame) + ": " + output);
            if (frame == warmFrame) {
                warm = Census::Take();
                warmMemory = ResidentBytes();
                builds.emplace(BuildHooks(), HookMode::Count);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CheckBuilds(h, builds, warmFrame);
    // Targets made for one setting and released at another may leave the
    // count lower than at the warm-up point: only growth counts. A plugin may
    // build a program variant or make a target the first time a setting is
    // used, so those kinds may grow by a bounded number; a leak grows without one.
    const Census end = Census::Take();
    bool grew = false;
    for (int k = 0; k < Census::kKinds; ++k) grew = grew || end.counts[k] > warm.counts[k] + FirstUseAllowance(k);
    h.recorder.Check("GL objects flat over the run", !grew,
                     "no kind above its count after frame " + std::to_string(warmFrame) + " (programs at most " +
                         std::to_string(kProgramVariants) + " more, textures and framebuffers at most " +
                         std::to_string(kLazyTargets) + ": made on first use of a setting)",
                     warm.Difference(end));
    const double growth = MiB(ResidentBytes()) - MiB(warmMemory);
    h.recorder.Check("memory growth under " + MiBText(kMemoryBoundMiB) + " over the run", growth < kMemoryBoundMiB,
                     "growth under " + MiBText(kMemoryBoundMiB) + " after frame " + std::to_string(warmFrame),
                     MiBText(growth));
    h.Deinstantiate(instance);
    h.CheckDebugOutput("the run");
    h.recorder.Figure("frames", std::to_string(frames));
    h.recorder.Figure("time jumps", std::to_string(jumps));
    std::ostringstream rate;
    rate << std::fixed << std::setprecision(0) << frames / std::max(seconds, 1e-3) << " frames/s at 96x54";
    h.recorder.Figure("rate", rate.str());
    h.recorder.Figure("memory growth", MiBText(growth) + " (bound " + MiBText(kMemoryBoundMiB) + ")");
}

}  // namespace validate
}  // namespace fxhost
