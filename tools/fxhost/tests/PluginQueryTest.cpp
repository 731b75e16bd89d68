// Loading plugins, describing them and setting parameters by name, through a
// real plugin library on a real context.
#include "HostSurface.h"
#include "PluginLibrary.h"
#include "PluginQuery.h"
#include "TestSupport.h"

namespace fxhost {
namespace {

// A failed load is expected to return a false result and an error that names the given path; a
// library without the entry point is expected to name plugMain instead.
TEST(PluginLibrary, LoadErrorsNameTheProblem) {
    std::string error;
    EXPECT_FALSE(PluginLibrary::Load("/nonexistent/libNothing.so", &error));
    EXPECT_NE(error.find("/nonexistent/libNothing.so"), std::string::npos) << error;
#ifdef FXHOST_TEST_LIBRARY_WITHOUT_EXPORTS
    // Without clearing, the first load's message would still be in error, and the second find
    // could pass on stale text.
    error.clear();
    EXPECT_FALSE(PluginLibrary::Load(FXHOST_TEST_LIBRARY_WITHOUT_EXPORTS, &error));
    EXPECT_NE(error.find("plugMain"), std::string::npos) << error;
#endif
}

// Builds a description by hand, so resolution is tested without a plugin. Ids 0..6 match positions
// in params. It covers a label "7" that also reads as an index, a name with an underscore whose
// display name has a space, a file parameter, labels "Low" and "low" that differ only in case, and
// two parameters "Rate" and "RATE" that also differ only in case.
PluginDescription MadeUpDescription() {
    PluginDescription description;
    ParamInfo mosh;
    mosh.id = 0;
    mosh.name = mosh.displayName = "Mosh";
    mosh.type = FF_TYPE_STANDARD;
    ParamInfo material;
    material.id = 1;
    material.name = material.displayName = "Material";
    material.type = FF_TYPE_OPTION;
    material.elementNames = {"None", "Auto", "Gas Fire", "Sparks", "7"};
    ParamInfo mode;
    mode.id = 2;
    mode.name = "Motion_Mode";
    mode.displayName = "Motion Mode";
    mode.type = FF_TYPE_OPTION;
    mode.elementNames = {"Off", "On"};
    ParamInfo path;
    path.id = 3;
    path.name = path.displayName = "Path";
    path.type = FF_TYPE_FILE;
    ParamInfo level;
    level.id = 4;
    level.name = level.displayName = "Level";
    level.type = FF_TYPE_OPTION;
    level.elementNames = {"Low", "low", "High"};
    // rate and rateToo keep ParamInfo's default type; the cases below reach them only through the
    // ambiguous-name error.
    ParamInfo rate, rateToo;
    rate.id = 5;
    rate.name = rate.displayName = "Rate";
    rateToo.id = 6;
    rateToo.name = rateToo.displayName = "RATE";
    description.params = {mosh, material, mode, path, level, rate, rateToo};
    return description;
}

// Option values resolve to a label's position. "Sparks" is Material's fourth label, so 3.0. "7" is
// a label at position 4, so 4.0, not 7. "5" is refused because Material has five labels, numbered
// 0..4. "1.0" and "-1" are not accepted as indices. Standard parameters take any finite number.
// File parameters are refused with a message that mentions text.
TEST(ParamResolution, LabelsIndicesNumbersAndTheirMistakes) {
    const PluginDescription description = MadeUpDescription();
    const struct {
        const char *name, *value;
        int id;  // -1: refused
        float number;
        const char* errorMentions;
    } cases[] = {
        {"Material", "Sparks", 1, 3.0f, ""},
        {"Material", "Gas Fire", 1, 2.0f, ""},
        {"Material", "2", 1, 2.0f, ""},
        {"Material", "7", 1, 4.0f, ""},  // a label wins over an index
        {"Material", "sparks", 1, 3.0f, ""},  // any case, as the guide writes it
        {"Material", "GAS FIRE", 1, 2.0f, ""},
        {"Material", "gas_fire", 1, 2.0f, ""},
        {"Material", "Gas Fyre", -1, 0, "no option \"Gas Fyre\"; the nearest: \"Gas Fire\""},
        {"Material", "sprks", -1, 0, "the nearest: \"Sparks\""},
        {"Level", "low", 4, 1.0f, ""},  // exact first
        {"Level", "LOW", -1, 0, "the nearest: \"Low\" or \"low\""},  // two in any case
        {"Material", "5", -1, 0, "no option"},
        {"Material", "1.0", -1, 0, "no option"},
        {"Material", "-1", -1, 0, "no option"},
        {"Material", "", -1, 0, "no option"},
        {"Motion Mode", "On", 2, 1.0f, ""},
        {"Motion_Mode", "1", 2, 1.0f, ""},
        {"Mosh", "0.25", 0, 0.25f, ""},
        {"Mosh", "-3e-1", 0, -0.3f, ""},
        {"Mosh", "7.5", 0, 7.5f, ""},  // the plugin decides about its range
        {"Mosh", "lots", -1, 0, "needs a number"},
        {"Mosh", "0.5x", -1, 0, "needs a number"},
        {"Mosh", "", -1, 0, "needs a number"},
        {"Mosh", "nan", -1, 0, "needs a number"},
        {"Mosh", "inf", -1, 0, "needs a number"},
        {"Path", "a.png", -1, 0, "text"},
        {"mosh", "1", 0, 1.0f, ""},
        {"motion mode", "on", 2, 1.0f, ""},
        {"MOTION_MODE", "ON", 2, 1.0f, ""},
        {"Motion Mod", "On", -1, 0, "unknown parameter \"Motion Mod\"; the nearest: \"Motion_Mode\""},
        {"rate", "1", -1, 0, "the nearest: \"Rate\" or \"RATE\""},  // two in any case
        {"Nope", "1", -1, 0, "unknown parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        const ParamInfo* param = nullptr;
        // Starts at -99 so that a resolve which reports success without writing the number fails
        // the float check.
        float number = -99.0f;
        std::string error;
        const bool resolved = ResolveParamValue(description, c.name, c.value, &param, &number, &error);
        // An assert rather than an expect: if resolution fails unexpectedly, param stays null and
        // must not be dereferenced below.
        ASSERT_EQ(resolved, c.id >= 0) << error;
        if (resolved) {
            EXPECT_EQ(int(param->id), c.id);
            EXPECT_FLOAT_EQ(number, c.number);
        } else {
            EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
        }
    }
}

// The plugin initialised and instantiated on the fixture's context, the way
// fxhost render does it.
class PluginTest : public test::GLTest {
protected:
    // The order is fixed: context, plugin path (or skip), load, initialise, surface, instantiate
    // with that surface's viewport, then describe with the instance. A fatal assert stops here,
    // but TearDown still runs, so it must cope with a half-built state.
    void SetUp() override {
        test::GLTest::SetUp();
        const std::string path = test::TestPluginPath();
        if (path.empty()) GTEST_SKIP() << "no plugin in this build (set FXHOST_TEST_PLUGIN)";
        std::string error;
        library_ = PluginLibrary::Load(path, &error);
        ASSERT_TRUE(library_) << error;
        ASSERT_EQ(library_->CallValue(FF_INITIALISE_V2, 0).UIntValue, FF_SUCCESS);
        ASSERT_TRUE(surface_.Create(160, 90, &error)) << error;
        const FFGLViewportStruct viewport = surface_.Viewport();
        // The viewport is passed by pointer. IsFailedPointer inspects the answer before
        // PointerValue is trusted as the instance.
        const FFMixed answer = library_->CallPointer(FF_INSTANTIATE_GL, &viewport);
        ASSERT_FALSE(IsFailedPointer(answer)) << "instantiation failed";
        instance_ = answer.PointerValue;
        // Described with the instance, so display names are filled in; the next test shows they
        // stay empty without one.
        ASSERT_TRUE(DescribePlugin(*library_, instance_, &description_, &error)) << error;
    }
    // Undoes SetUp in reverse order. instance_ is set only after a successful instantiation, and
    // library_ stays null when the test was skipped or loading failed; hence the guards.
    void TearDown() override {
        if (instance_) library_->CallValue(FF_DEINSTANTIATE_GL, 0, instance_);
        surface_.Release();
        if (library_) library_->CallValue(FF_DEINITIALISE, 0);
    }

    std::unique_ptr<PluginLibrary> library_;
    HostSurface surface_;
    // Stays null until instantiation succeeds; TearDown relies on this to decide whether to
    // deinstantiate.
    FFInstanceID instance_ = nullptr;
    PluginDescription description_;
};

// Expects a four-character unique id, a name, and named parameters with labels for every option. A
// second description taken with a null instance must list the same number of parameters, each with
// an empty display name.
TEST_F(PluginTest, DescriptionHasNamesAndDisplayNamesOnlyWithAnInstance) {
    EXPECT_EQ(description_.uniqueId.size(), 4u);
    EXPECT_FALSE(description_.name.empty());
    ASSERT_FALSE(description_.params.empty());
    for (const ParamInfo& param : description_.params) {
        SCOPED_TRACE(param.name);
        EXPECT_FALSE(param.name.empty());
        EXPECT_FALSE(param.displayName.empty());
        if (param.type == FF_TYPE_OPTION) {
            EXPECT_FALSE(param.elementNames.empty());
        }
    }
    PluginDescription withoutInstance;
    std::string error;
    ASSERT_TRUE(DescribePlugin(*library_, nullptr, &withoutInstance, &error)) << error;
    ASSERT_EQ(withoutInstance.params.size(), description_.params.size());
    for (const ParamInfo& param : withoutInstance.params) EXPECT_TRUE(param.displayName.empty());
}

// Each option is set to its last label and must read back as its position, e.g. three labels give
// 2.0. Standard parameters get 0.125. Other types are skipped. An unknown name must then be
// refused.
TEST_F(PluginTest, SetParamByNameReachesThePlugin) {
    for (const ParamInfo& param : description_.params) {
        SCOPED_TRACE(param.name);
        std::string value = "0.125";
        float expected = 0.125f;
        if (param.type == FF_TYPE_OPTION) {
            ASSERT_FALSE(param.elementNames.empty());
            value = param.elementNames.back();
            expected = float(param.elementNames.size() - 1);
        } else if (param.type != FF_TYPE_STANDARD) {
            continue;
        }
        std::string error;
        ASSERT_TRUE(SetParamByName(*library_, instance_, description_, param.name, value, &error)) << error;
        EXPECT_FLOAT_EQ(GetParamValue(*library_, instance_, param.id), expected);
    }
    std::string error;
    EXPECT_FALSE(SetParamByName(*library_, instance_, description_, "No_Such_Param", "1", &error));
}

TEST_F(PluginTest, AFrameLeavesHostStateAndMarginsAlone) {
    // 160*90*4 bytes match the 160x90 surface from SetUp at four bytes per pixel. Bytes 0 and 3 of
    // each pixel are 200 and the rest stay 0.
    std::vector<uint8_t> picture(160 * 90 * 4, 0);
    for (size_t i = 0; i < picture.size(); i += 4) picture[i] = picture[i + 3] = 200;
    surface_.UploadInput(picture.data());
    const double time = 0.5;
    library_->CallPointer(FF_SET_TIME, &time, instance_);
    ASSERT_EQ(surface_.Process(*library_, instance_), FF_SUCCESS);
    // CheckHostState returns an empty string when it finds nothing to report.
    EXPECT_EQ(surface_.CheckHostState(), "");
    EXPECT_TRUE(surface_.MarginsUntouched());
}

}  // namespace
}  // namespace fxhost
