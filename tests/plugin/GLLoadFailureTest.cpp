// A process whose first instantiation finds no GL context, as hosts do when
// they probe a plugin: that attempt fails without leaving anything behind,
// and the next one, with a context current, loads the entry points and works.
#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginTestSupport.h"

namespace {

TEST(GLLoadFailure, AFailedLoadIsTriedAgainAtTheNextInstantiation) {
    auto library = fxtest::LoadPlugin();
    ASSERT_NE(library, nullptr);
    fxhost::GLContext::ClearCurrent();
    const FFGLViewportStruct viewport{0, 0, 32, 18};
    EXPECT_EQ(fxtest::Raw(library->CallPointer(FF_INSTANTIATE_GL, &viewport)), fxtest::kFail64);
    EXPECT_EQ(fxtest::Raw(library->CallValue(FF_GET_NUM_PARAMETERS, 0)), 21u);

    ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
    const auto before = fxtest::GLCensus::Take();
    FFMixed instance = library->CallPointer(FF_INSTANTIATE_GL, &viewport);
    ASSERT_NE(fxtest::Raw(instance), fxtest::kFail64);
    ASSERT_NE(instance.PointerValue, nullptr);

    fxhost::HostSurface surface;
    std::string error;
    ASSERT_TRUE(surface.Create(32, 18, &error)) << error;
    EXPECT_EQ(surface.Process(*library, instance.PointerValue), FF_SUCCESS);
    surface.Release();
    EXPECT_EQ(fxtest::Raw(library->CallValue(FF_DEINSTANTIATE_GL, 0, instance.PointerValue)), FF_SUCCESS);
    EXPECT_EQ(fxtest::GLCensus::Take(), before) << fxtest::GLCensus::Take().Describe();
    EXPECT_EQ(fxtest::Raw(library->CallValue(FF_DEINITIALISE, 0)), FF_SUCCESS);
}

}  // namespace
