// Where the main program reads the reveal field at its texel centres (the
// frame has the input's picture size) the field filters nearest: the same
// pictures as linear filtering. Wherever the reads fall between texels it
// stays linear.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Clock.h"
#include "EngineHarness.h"
#include "MovingFigure.h"
#include "VISO_Emberlag.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;

class RevealReads : public fxtest::GLTest {};

// Output bytes of each frame, plus the minifying filter read back from both reveal textures.
struct Rendered {
    std::vector<std::vector<uint8_t>> frames;
    GLint filters[2] = {0, 0};  // of both reveal members after the last frame
};

// Runs eight frames of the moving figure, three steps apart, with aligned reads on or off. Scope,
// Motion_Mode and Studio_3D are switched on and Render_Scale is set as given. It then reads
// GL_TEXTURE_MIN_FILTER from both reveal textures.
Rendered Render(bool aligned, GLuint w, GLuint h, GLuint padding, float renderScale) {
    VISO_Emberlag effect;
    FXInspector(effect).SetAlignedRevealReads(aligned);
    effect.GetParam("Scope")->SetValue(1.0f);
    effect.GetParam("Motion_Mode")->SetValue(1.0f);
    effect.GetParam("Studio_3D")->SetValue(1.0f);
    effect.GetParam("Render_Scale")->SetValue(renderScale);
    EngineHarness host(effect, w, h, padding);
    EXPECT_TRUE(host.Ready());
    Rendered run;
    for (int i = 0; i < 8; ++i) {
        host.Upload(fxtest::MovingFigure(w, h, i * 3));
        EXPECT_EQ(host.Frame(i / 30.0), FF_SUCCESS);
        run.frames.push_back(host.Output());
    }
    // The comparison only means something if the reveal field was actually used.
    EXPECT_TRUE(FXInspector(effect).GetFrameReport().revealed);
    for (int m = 0; m < 2; ++m) {
        // Unbinds afterwards, leaving the active unit's 2D binding empty.
        glBindTexture(GL_TEXTURE_2D, FXInspector(effect).GetRevealTexture(m));
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &run.filters[m]);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return run;
}

TEST_F(RevealReads, NearestWhereTheReadsAreAlignedWithTheSamePicturesAsLinear) {
    if (!ffglqs::HostClockEnabled()) GTEST_SKIP() << "run with FX_DEMO_CLOCK set";
    struct Case {
        const char* what;
        GLuint padding;
        float renderScale;  // "Render_Scale" option index
        bool nearest;
    } cases[] = {
        {"input and output of one size", 0, 1.0f, true},
        {"the picture in a larger host texture", 24, 1.0f, true},
        {"half render size", 0, 3.0f, false},
    };
    constexpr GLuint w = 320, h = 180;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two runs per case from identical inputs, differing only in aligned reads.
        const Rendered linear = Render(false, w, h, c.padding, c.renderScale);
        const Rendered fast = Render(true, w, h, c.padding, c.renderScale);
        for (int m = 0; m < 2; ++m) {
            // Linear runs must keep linear filtering. Aligned runs switch to nearest only where
            // the case expects reads at texel centres, which excludes half render size.
            EXPECT_EQ(linear.filters[m], GL_LINEAR);
            EXPECT_EQ(fast.filters[m], c.nearest ? GL_NEAREST : GL_LINEAR);
        }
        // Largest byte difference over all frames. Only 0 passes, so nearest filtering must
        // reproduce the linear pictures exactly.
        int worst = 0;
        for (size_t f = 0; f < linear.frames.size(); ++f)
            for (size_t i = 0; i < linear.frames[f].size(); ++i)
                worst = std::max(worst, std::abs(int(linear.frames[f][i]) - int(fast.frames[f][i])));
        EXPECT_EQ(worst, 0);
    }
}

}  // namespace
