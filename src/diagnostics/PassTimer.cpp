#include "PassTimer.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>

#include "platform.h"

namespace diagnostics {

namespace {
// Process-wide and unguarded: every instance renders on the host's GL thread.
const bool gPassTimes = platform::HasEnv("FX_PASS_TIMES");
bool gPassQueriesMade = false;
GLuint gPassQueries[kSegmentCount] = {};
bool gPassUsed[kSegmentCount] = {};
double gPassSumsMs[kSegmentCount] = {};
int gPassCurrent = -1;
uint32_t gPassFrames = 0;

void EndRunning() {
    if (gPassCurrent >= 0) glEndQuery(GL_TIME_ELAPSED);
    gPassCurrent = -1;
}
}  // namespace

bool PassTimesEnabled() { return gPassTimes; }

void BeginPassSegment(int k) {
    if (!gPassTimes || k < 0 || k >= kSegmentCount) return;
    if (!gPassQueriesMade) {
        glGenQueries(kSegmentCount, gPassQueries);
        gPassQueriesMade = true;
    }
    EndRunning();
    glBeginQuery(GL_TIME_ELAPSED, gPassQueries[k]);
    gPassUsed[k] = true;
    gPassCurrent = k;
}

void ReportPassTimes() {
    if (!gPassTimes) return;
    EndRunning();
    for (int k = 0; k < kSegmentCount; ++k) {
        if (!gPassUsed[k]) continue;
        GLuint64 elapsed = 0;
        glGetQueryObjectui64v(gPassQueries[k], GL_QUERY_RESULT, &elapsed);
        gPassSumsMs[k] += static_cast<double>(elapsed) / 1e6;
        gPassUsed[k] = false;
    }
    if (++gPassFrames % 30 != 0) return;
    std::fprintf(stderr, "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 gPassSumsMs[0] / 30, gPassSumsMs[1] / 30, gPassSumsMs[2] / 30, gPassSumsMs[3] / 30,
                 gPassSumsMs[4] / 30, gPassSumsMs[5] / 30, gPassSumsMs[6] / 30, gPassSumsMs[7] / 30);
    for (double& sum : gPassSumsMs) sum = 0.0;
}

}  // namespace diagnostics
