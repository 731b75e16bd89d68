// Not a test: a benchmark that prints what one debris simulation step costs
// on the GPU against a plain copy pass of a 1920 x 1080 frame, timed in
// rounds with GL_TIME_ELAPSED. A host sees only the whole debris segment;
// this is the simulation's own share. Run it by hand:
//   gl_tests --gtest_also_run_disabled_tests --gtest_filter='DebrisBench.*'
#include <algorithm>
#include <cstdio>

#include "DebrisRig.h"
#include "PassShaders.h"
#include "ShaderProgram.h"

namespace {

class DebrisBench : public fxtest::GLTest {};

TEST_F(DebrisBench, DISABLED_SimulationAgainstACopyPassAt1080p) {
    fxtest::DebrisRig rig(1920, 1080);
    ASSERT_TRUE(rig.Ready());
    ffglex::RenderTarget source, target;
    ASSERT_TRUE(source.Initialise(1920, 1080, GL_RGBA8) && target.Initialise(1920, 1080, GL_RGBA8));
    ffglex::ShaderProgram copy;
    ASSERT_TRUE(copy.Compile(kPassVS, kBlitFS));
    auto timed = [](auto&& work) { return fxtest::GpuMilliseconds(work); };
    double simMs = 0.0, copyMs = 0.0;
    const int rounds = 20;
    for (int round = 0; round < rounds + 2; ++round) {
        const double s = timed([&] { rig.layer.Simulate(rig.in, rig.quad); });
        const double c = timed([&] {
            ffglex::ScopedFramebufferBinding binding(target.GetFramebufferId());
            glViewport(0, 0, 1920, 1080);
            ffglex::ScopedProgramBinding use(copy.GetProgramId());
            glBindTexture(GL_TEXTURE_2D, source.GetTextureId());
            copy.SetInt("src", 0);
            rig.quad.Draw();
            glBindTexture(GL_TEXTURE_2D, 0);
        });
        if (round >= 2) simMs += s, copyMs += c;  // the first rounds compile and warm up
    }
    std::printf("debris simulation %.3f ms, copy pass at 1920x1080 %.3f ms, ratio %.3f\n", simMs / rounds,
                copyMs / rounds, simMs / std::max(copyMs, 1e-9));
    copy.Release();
    source.Release();
    target.Release();
}

}  // namespace
