// Per-segment GPU timings of the frame pipeline, switched on by the
// environment variable "FX_PASS_TIMES" when the library loads: every 30
// frames one line of average milliseconds per segment on standard error.
// The sums and the frame count cover every instance; the queries belong to
// the GL context they were made in and go with its last instance.
#pragma once

#include "ContextIdentity.h"

namespace diagnostics {

// Segments in frame order.
enum PassSegment { kStab, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kSegmentCount };

bool PassTimesEnabled();

// Ends the running segment and starts segment k.
void BeginPassSegment(int k);
// Ends the last segment, collects this frame's results and prints every 30
// frames, followed by a line with the physics passes' share of the fields
// segment: "physics ms: %.3f".
void ReportPassTimes();
// Around the physics passes inside the fields segment (GPU time stamps,
// which may sit inside a running segment).
void BeginPhysicsTiming();
void EndPhysicsTiming();

// One instance's claim on the current context's queries: taken at the start
// of each frame, given up at GL clean-up, where the last instance of a
// context deletes its queries (only with that context current; otherwise
// they are forgotten).
class PassTimerHold {
public:
    void Hold();
    void Release();

private:
    ffglex::ContextId context = 0;  // whose queries this instance holds; 0 for none
};

// Contexts whose queries exist (for tests).
int PassTimerContextCount();

}  // namespace diagnostics
