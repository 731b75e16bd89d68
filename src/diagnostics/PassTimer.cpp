/*
 * Times the frame pipeline's segments on the GPU when "FX_PASS_TIMES" is set, with one set of
 * query objects per GL context in gContexts. BeginPassSegment closes the running GL_TIME_ELAPSED
 * query and opens the segment's own, and two GL_TIMESTAMP queries bracket the physics passes.
 * ReportPassTimes, called once per frame after the segments, closes the last segment, adds every
 * used result to process-wide sums and prints their 30-frame averages. PassTimerHold counts
 * instances per context so that an entry goes with its last holder.
 */
#include "PassTimer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ContextIdentity.h"
#include "platform.h"

namespace diagnostics {

namespace {

// The queries of one GL context and the segment running in it.
struct ContextQueries {
    ffglex::ContextId context = 0;
    // Instances holding this entry through PassTimerHold; Drop erases the entry when this falls to
    // zero.
    int holders = 0;
    bool made = false;
    GLuint queries[kSegmentCount] = {};
    bool used[kSegmentCount] = {};
    // Segment whose time-elapsed query is open, -1 for none: GL allows one active GL_TIME_ELAPSED
    // query at a time, so each begin ends it first.
    int current = -1;
    GLuint physicsStamps[2] = {};  // begin and end of the physics passes
    bool physicsUsed = false;
};

// Process-wide and unguarded: every instance renders on the host's GL thread.
const bool gPassTimes = platform::HasEnv("FX_PASS_TIMES");
// Entries are held by pointer so that the raw pointers Find and CurrentEntry return stay valid
// when the vector grows.
std::vector<std::unique_ptr<ContextQueries>> gContexts;
double gPassSumsMs[kSegmentCount] = {};
double gPhysicsSumMs = 0.0;
// Counts ReportPassTimes calls from every context, so with two instances the 30-frame print comes
// after 15 frames of each.
uint32_t gPassFrames = 0;

ContextQueries* Find(ffglex::ContextId context) {
    for (const auto& entry : gContexts)
        if (entry->context == context) return entry.get();
    return nullptr;
}

void EndRunning(ContextQueries& entry) {
    // glEndQuery names only the target, so this closes whatever time-elapsed query is active in
    // the current context.
    if (entry.current >= 0) glEndQuery(GL_TIME_ELAPSED);
    entry.current = -1;
}

// Drops one holder; the last one takes the entry, deleting the queries
// only where they belong.
void Drop(ffglex::ContextId context) {
    ContextQueries* entry = Find(context);
    if (entry == nullptr || --entry->holders > 0) return;
    if (entry->made && context == ffglex::CurrentContextId()) {
        EndRunning(*entry);
        glDeleteQueries(kSegmentCount, entry->queries);
        glDeleteQueries(2, entry->physicsStamps);
    }
    gContexts.erase(std::find_if(gContexts.begin(), gContexts.end(),
                                 [&](const std::unique_ptr<ContextQueries>& e) { return e.get() == entry; }));
}
}  // namespace

bool PassTimesEnabled() { return gPassTimes; }

int PassTimerContextCount() { return static_cast<int>(gContexts.size()); }

// The current context's entry, made on first use.
ContextQueries* CurrentEntry() {
    const ffglex::ContextId current = ffglex::CurrentContextId();
    if (current == 0) return nullptr;
    if (ContextQueries* entry = Find(current)) return entry;
    gContexts.push_back(std::make_unique<ContextQueries>());
    gContexts.back()->context = current;
    return gContexts.back().get();
}

void MakeQueries(ContextQueries& entry) {
    if (entry.made) return;
    glGenQueries(kSegmentCount, entry.queries);
    glGenQueries(2, entry.physicsStamps);
    entry.made = true;
}

void PassTimerHold::Hold() {
    if (!gPassTimes) return;
    const ffglex::ContextId current = ffglex::CurrentContextId();
    if (current == context) return;
    // Moving to another context gives up the old claim first; that context is not current, so its
    // queries are forgotten rather than deleted.
    Release();
    ContextQueries* entry = CurrentEntry();
    if (entry == nullptr) return;
    ++entry->holders;
    context = current;
}

void PassTimerHold::Release() {
    if (context != 0) Drop(context);
    context = 0;
}

void BeginPassSegment(int k) {
    // A k out of range, kSegmentCount included, is ignored.
    if (!gPassTimes || k < 0 || k >= kSegmentCount) return;
    ContextQueries* entry = CurrentEntry();
    if (entry == nullptr) return;
    MakeQueries(*entry);
    EndRunning(*entry);
    glBeginQuery(GL_TIME_ELAPSED, entry->queries[k]);
    entry->used[k] = true;
    entry->current = k;
}

void BeginPhysicsTiming() {
    if (!gPassTimes) return;
    ContextQueries* entry = CurrentEntry();
    if (entry == nullptr) return;
    MakeQueries(*entry);
    glQueryCounter(entry->physicsStamps[0], GL_TIMESTAMP);
}

void EndPhysicsTiming() {
    if (!gPassTimes) return;
    ContextQueries* entry = CurrentEntry();
    if (entry == nullptr || !entry->made) return;
    glQueryCounter(entry->physicsStamps[1], GL_TIMESTAMP);
    entry->physicsUsed = true;
}

void ReportPassTimes() {
    if (!gPassTimes) return;
    ContextQueries* entry = CurrentEntry();
    if (entry == nullptr) return;
    EndRunning(*entry);
    for (int k = 0; k < kSegmentCount; ++k) {
        if (!entry->used[k]) continue;
        GLuint64 elapsed = 0;
        // GL_QUERY_RESULT waits until the GPU has the value; elapsed is in nanoseconds, so
        // 2,500,000 becomes 2.5 ms.
        glGetQueryObjectui64v(entry->queries[k], GL_QUERY_RESULT, &elapsed);
        gPassSumsMs[k] += static_cast<double>(elapsed) / 1e6;
        entry->used[k] = false;
    }
    if (entry->physicsUsed) {
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(entry->physicsStamps[0], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(entry->physicsStamps[1], GL_QUERY_RESULT, &end);
        if (end > begin) gPhysicsSumMs += static_cast<double>(end - begin) / 1e6;
        entry->physicsUsed = false;
    }
    // Each sum is divided by 30 whatever the number of contexts: 60 ms summed over 30 reports
    // prints 2.000.
    if (++gPassFrames % 30 != 0) return;
    std::fprintf(stderr, "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 gPassSumsMs[0] / 30, gPassSumsMs[1] / 30, gPassSumsMs[2] / 30, gPassSumsMs[3] / 30,
                 gPassSumsMs[4] / 30, gPassSumsMs[5] / 30, gPassSumsMs[6] / 30, gPassSumsMs[7] / 30);
    std::fprintf(stderr, "physics ms: %.3f\n", gPhysicsSumMs / 30);
    for (double& sum : gPassSumsMs) sum = 0.0;
    gPhysicsSumMs = 0.0;
}

}  // namespace diagnostics
