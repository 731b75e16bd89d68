// Group 7: many instances in one context, several contexts with and without
// sharing, and a context that goes away before its instances.
#include "ValidateHost.h"

#include <GL/glew.h>

#include <algorithm>

namespace fxhost {
namespace validate {

namespace {

// A host window of its own: a context and its stage.
struct Window {
    // Owns the context; destroying the Window destroys it.
    std::unique_ptr<GLContext> context;
    HostStage stage;
    // The instances made while this window's context was current.
    std::vector<FFInstanceID> instances;
    Census hostObjects;  // what the host made here before any instance
};

// Leaves the new context current. The debug hook's install error goes to `unused`. The census is
// taken after the stage is arranged, so it covers the stage's own objects.
bool OpenWindow(Harness& h, Window* window, const GLContext* share, std::string* error) {
    window->context = GLContext::Create(ContextOptions{4, 1, true, share}, error);
    if (!window->context || !window->context->MakeCurrent()) return false;
    std::string unused;
    h.debug.Install(&unused);
    // The stage is 120x68, which keeps the extra contexts cheap.
    if (!window->stage.Arrange(120, 68, 120, 68, true, error)) return false;
    window->hostObjects = Census::Take();
    return true;
}

std::string FrameOn(Harness& h, HostStage& stage, FFInstanceID instance, int frame) {
    // The host time is frame/30 seconds, so frame numbers map to 30 fps.
    double time = frame / 30.0;
    h.CallPointer(FF_SET_TIME, &time, instance);
    stage.UploadInput(frame);
    stage.SetDecoy(true);
    const FFUInt32 answer = stage.ProcessFrame(*h.library, instance);
    if (answer != FF_SUCCESS) return "answered " + Hex(answer);
    return stage.CheckOutput();
}

// Uses this stage's viewport and passes no instance. The caller must have the stage's context
// current.
FFInstanceID InstantiateOn(Harness& h, HostStage& stage) {
    stage.SetDecoy(true);
    const FFGLViewportStruct viewport = stage.Viewport();
    const FFMixed answer = h.CallPointer(FF_INSTANTIATE_GL, &viewport);
    return IsFailedPointer(answer) ? nullptr : answer.PointerValue;
}

// Every object the host made in this context still exists.
std::string HostObjectsAlive(const Census& before) {
    // Each name from `before` is looked up with binary_search, so Census keeps each kind's names
    // sorted.
    const Census now = Census::Take();
    std::string missing;
    for (int k = 0; k < Census::kKinds; ++k)
        for (const uint32_t name : before.names[k])
            if (!std::binary_search(now.names[k].begin(), now.names[k].end(), name))
                missing += std::string(missing.empty() ? "" : ", ") + Census::KindName(k) + " "  +
                           std::to_string(name);
    // The result is empty when nothing is missing; otherwise it reads, for example, "host objects
    // deleted: <kind> 3, <kind> 7".
    return missing.empty() ? missing : "host objects deleted: " + missing;
}

void RandomSettings(Harness& h, FFInstanceID instance) {
    for (const ParamInfo& p : h.description.params) {
        // Text and file parameters are skipped since they take no float.
        if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
        h.SetFloat(instance, p.id,
                   p.type == FF_TYPE_OPTION ? float(h.rng.Below(int(std::max<size_t>(1, p.elementNames.size()))))
                                            : h.rng.Float(p.min, p.max));
    }
}

}  // namespace

void RunContexts(Harness& h) {
    int frame = 0;
    // From 3 rounds at the lowest level to 30 at the highest.
    const int rounds = ByLevel(h.level, 3, 30);
    // Taken before any instance here, so every later comparison is against what the host alone
    // made.
    const Census mainHost = Census::Take();

    // Sixteen instances in one context, interleaved, each with its own settings.
    {
        Tally tally(h.recorder, "16 instances in one context rendering interleaved",
                    "every instance created, every frame finite premultiplied colours");
        std::vector<FFInstanceID> instances;
        for (int i = 0; i < 16; ++i) {
            FFInstanceID instance = h.Instantiate();
            // Expect answers whether it passed, so only created instances get settings and frames.
            if (tally.Expect(instance != nullptr, "instance " + std::to_string(i) + " not created")) {
                RandomSettings(h, instance);
                instances.push_back(instance);
            }
        }
        // Each round renders every instance once, in order: 16 times `rounds` frames.
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < instances.size(); ++i) {
                const std::string problem = FrameOn(h, h.stage, instances[i], frame++);
                tally.Expect(problem.empty(), "instance " + std::to_string(i) + " round " + std::to_string(round) + ": " + problem);
            }
        for (FFInstanceID instance : instances) h.Deinstantiate(instance);
    }

    // Two more contexts, one sharing with the first and one not, alternating.
    for (const bool shared : {false, true}) {
        const std::string kind = shared ? "sharing" : "not sharing";
        Tally tally(h.recorder, "two contexts " + kind + " objects, alternating",
                    "frames finite in both, neither context's host objects touched");
        Window other;
        std::string error;
        // OpenWindow may have left the new context current, so the main one is made current again
        // before moving to the next kind.
        if (!OpenWindow(h, &other, shared ? h.context.get() : nullptr, &error)) {
            tally.Fail("second context: " + error);
            h.context->MakeCurrent();
            continue;
        }
        // OpenWindow left `other`'s context current, so these instances belong to it.
        for (int i = 0; i < 2; ++i)
            if (FFInstanceID instance = InstantiateOn(h, other.stage)) other.instances.push_back(instance);
        h.context->MakeCurrent();
        std::vector<FFInstanceID> mine;
        for (int i = 0; i < 2; ++i)
            if (FFInstanceID instance = h.Instantiate()) mine.push_back(instance);
        tally.Expect(mine.size() == 2 && other.instances.size() == 2, "instances not created");
        // Each round switches contexts twice, so neither context's instances render twice in a
        // row.
        for (int round = 0; round < rounds; ++round) {
            h.context->MakeCurrent();
            for (FFInstanceID instance : mine) {
                const std::string problem = FrameOn(h, h.stage, instance, frame++);
                tally.Expect(problem.empty(), "first context: " + problem);
            }
            other.context->MakeCurrent();
            for (FFInstanceID instance : other.instances) {
                const std::string problem = FrameOn(h, other.stage, instance, frame++);
                tally.Expect(problem.empty(), "second context: " + problem);
            }
        }
        // The other context's instances cleaned up while the first is current,
        // as a host closing an output window does.
        h.context->MakeCurrent();
        for (FFInstanceID instance : other.instances) h.Deinstantiate(instance);
        // Deleting the second context's instances while the first is current must not delete the
        // first context's host objects.
        const std::string alive = HostObjectsAlive(mainHost);
        tally.Expect(alive.empty(), "first context after cleaning up the second's instances: " + alive);
        for (FFInstanceID instance : mine) {
            const std::string problem = FrameOn(h, h.stage, instance, frame++);
            tally.Expect(problem.empty(), "first context afterwards: " + problem);
        }
        // The second context's host objects can only be counted with it current.
        other.context->MakeCurrent();
        const std::string otherAlive = HostObjectsAlive(other.hostObjects);
        tally.Expect(otherAlive.empty(), "second context: " + otherAlive);
        // The stage and debug hook are released while their context is current. The Window, and
        // with it the context, goes when the loop body ends.
        other.stage.Release();
        h.debug.Uninstall();
        h.context->MakeCurrent();
        for (FFInstanceID instance : mine) h.Deinstantiate(instance);
    }

    // A context destroyed while its instances live; they are cleaned up with
    // another context current, and a new context (perhaps at the same
    // address) gets instances of its own.
    {
        Tally tally(h.recorder, "a context destroyed before its instances, then a new context",
                    "no crash, the current context's objects untouched, new instances render");
        Window doomed;
        std::string error;
        if (!OpenWindow(h, &doomed, nullptr, &error)) {
            tally.Fail("context: " + error);
        } else {
            for (int i = 0; i < 3; ++i)
                if (FFInstanceID instance = InstantiateOn(h, doomed.stage)) doomed.instances.push_back(instance);
            for (FFInstanceID instance : doomed.instances) FrameOn(h, doomed.stage, instance, frame++);
            h.debug.Uninstall();
            // The instances now outlive the context they were made in.
            doomed.context.reset();  // the window closes; the stage's names die with it
            h.context->MakeCurrent();
            // Made before the doomed instances are cleaned up, so it also shows whether that
            // cleanup disturbs a live instance in the current context.
            FFInstanceID survivor = h.Instantiate();
            for (FFInstanceID instance : doomed.instances) h.Deinstantiate(instance);
            const std::string alive = HostObjectsAlive(mainHost);
            tally.Expect(alive.empty(), alive);
            if (survivor) {
                const std::string problem = FrameOn(h, h.stage, survivor, frame++);
                tally.Expect(problem.empty(), "instance of the current context afterwards: " + problem);
                h.Deinstantiate(survivor);
            }
            Window next;
            // The new context may reuse the address of the destroyed one.
            if (tally.Expect(OpenWindow(h, &next, nullptr, &error), "new context: " + error)) {
                FFInstanceID fresh = InstantiateOn(h, next.stage);
                tally.Expect(fresh != nullptr, "no instance in the new context");
                if (fresh) {
                    for (int f = 0; f < 3; ++f) {
                        const std::string problem = FrameOn(h, next.stage, fresh, frame++);
                        tally.Expect(problem.empty(), "new context: " + problem);
                    }
                    h.Deinstantiate(fresh);
                }
                next.stage.Release();
                h.debug.Uninstall();
            }
            h.context->MakeCurrent();
        }
    }
    h.context->MakeCurrent();
    // Checks the debug output collected over this whole group on the main context.
    h.CheckDebugOutput("the instances and contexts");
    h.recorder.Figure("frames", std::to_string(frame));
    // A fixed figure for the four contexts this group opens besides the harness's own.
    h.recorder.Figure("contexts", "4");
}

}  // namespace validate
}  // namespace fxhost
