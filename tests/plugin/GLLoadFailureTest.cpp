// A process whose first instantiation finds no GL context: the failed load
// of the entry points is final, and instance-less queries keep working.
#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginTestSupport.h"

namespace {

TEST(GLLoadFailure, FirstFailureIsFinalForTheProcess) {
    auto library = fxtest::LoadPlugin();
    ASSERT_NE(library, nullptr);
    fxhost::GLContext::ClearCurrent();
    const FFGLViewportStruct viewport{0, 0, 32, 18};
    EXPECT_EQ(fxtest::Raw(library->CallPointer(FF_INSTANTIATE_GL, &viewport)), fxtest::kFail64);

    // A context now exists, but the process already tried.
    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    const auto before = fxtest::GLCensus::Take();
    EXPECT_EQ(fxtest::Raw(library->CallPointer(FF_INSTANTIATE_GL, &viewport)), fxtest::kFail64);
    EXPECT_EQ(fxtest::GLCensus::Take(), before);
    EXPECT_EQ(fxtest::Raw(library->CallValue(FF_GET_NUM_PARAMETERS, 0)), 21u);
    EXPECT_EQ(fxtest::Raw(library->CallValue(FF_DEINITIALISE, 0)), FF_SUCCESS);
}

}  // namespace
