// Per-segment GPU timings of the frame pipeline, switched on by the
// environment variable "FX_PASS_TIMES" when the library loads: every 30
// frames one line of average milliseconds per segment on standard error.
#pragma once

namespace diagnostics {

// Segments in frame order.
enum PassSegment { kStab, kFields, kHist, kPre, kState, kMain, kBlit, kDebris, kSegmentCount };

bool PassTimesEnabled();
// Ends the running segment and starts segment k.
void BeginPassSegment(int k);
// Ends the last segment, collects this frame's results and prints every 30 frames.
void ReportPassTimes();

}  // namespace diagnostics
