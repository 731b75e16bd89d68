// Whatever part of the debris composite a driver refuses (the tile vertex
// array, the straightforward program or both), at set-up or in a frame,
// every pixel of the host's viewport ends the frame holding at least the
// effect output, nothing outside it is touched and GL reports no error.
#include <optional>

#include "EngineHarness.h"
#include "FXInspector.h"

namespace {

using fxtest::EngineHarness;
using fxtest::PlainEffect;

int gVertexArraysLeft = -1;  // names still handed out before every call fails; -1: never fails
PFNGLGENVERTEXARRAYSPROC gRealGenVertexArrays = nullptr;
void GLAPIENTRY FailingGenVertexArrays(GLsizei n, GLuint* names) {
    if (gVertexArraysLeft == 0) {
        for (GLsizei i = 0; i < n; ++i) names[i] = 0;
        return;
    }
    if (gVertexArraysLeft > 0) --gVertexArraysLeft;
    gRealGenVertexArrays(n, names);
}

// The straightforward composite is the only program whose shape is a uniform.
constexpr char kDirectMarker[] = "#define SHAPE mShape";

class CompositeFallback : public fxtest::GLTest {
protected:
    void SetUp() override {
        fxtest::GLTest::SetUp();
        gRealGenVertexArrays = __glewGenVertexArrays;
        gVertexArraysLeft = -1;
    }
};

TEST_F(CompositeFallback, TheHostViewportAlwaysGetsTheEffectOutput) {
    struct Fault {
        const char* what;
        bool tiles, direct;
    };
    const Fault faults[] = {
        {"tile vertex array", true, false},
        {"straightforward program", false, true},
        {"both", true, true},
    };
    constexpr GLuint kW = 160, kH = 90;
    constexpr GLsizei kViewW = 150, kViewH = 80;  // the rest of the output stays the host's
    for (const Fault& f : faults) {
        for (const bool atSetUp : {true, false}) {
            const std::string what = std::string(f.what) + (atSetUp ? " at set-up" : " in a frame");
            fxtest::EntryPointSwap<PFNGLGENVERTEXARRAYSPROC> arrays(__glewGenVertexArrays, FailingGenVertexArrays);
            std::optional<fxtest::ShaderBreaker> breaker;
            const auto arm = [&](int arraysLeft) {
                gVertexArraysLeft = f.tiles ? arraysLeft : -1;
                if (f.direct) breaker.emplace(kDirectMarker);
            };
            PlainEffect effect(2);
            if (atSetUp) {
                effect.Set("Material", 2.0f);  // "Fragment" from the start
                effect.Set("Debris", 1.0f);
                arm(2);  // the context mark's and the screen quad's, then none
            }
            EngineHarness host(effect, kW, kH);
            ASSERT_TRUE(host.Ready()) << what;
            host.Upload(host.Flat(40, 80, 120, 255));
            if (!atSetUp) {
                ASSERT_EQ(host.Frame(1.0, kViewW, kViewH), FF_SUCCESS) << what;
                effect.Set("Material", 2.0f);
                effect.Set("Debris", 1.0f);
                arm(0);
            }
            for (int frame = 0; frame < 3; ++frame) {
                host.FillOutput(1.0f, 0.0f, 1.0f, 1.0f);
                ASSERT_EQ(host.Frame(1.1 + frame / 60.0, kViewW, kViewH), FF_SUCCESS) << what;
                ASSERT_TRUE(FXInspector(effect).GetFrameReport().debris) << what << ": the main pass drew into the layer";
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
                const std::vector<uint8_t> out = host.Output();
                int unwritten = 0, touched = 0;
                for (GLuint y = 0; y < kH; ++y)
                    for (GLuint x = 0; x < kW; ++x) {
                        const uint8_t* p = &out[(size_t(y) * kW + x) * 4];
                        const bool sentinel = p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 255;
                        const bool inside = x < GLuint(kViewW) && y < GLuint(kViewH);
                        unwritten += inside && sentinel;
                        touched += !inside && !sentinel;
                    }
                EXPECT_EQ(unwritten, 0) << what << ", frame " << frame;
                EXPECT_EQ(touched, 0) << what << ", frame " << frame;
            }
            gVertexArraysLeft = -1;
        }
    }
}

}  // namespace
