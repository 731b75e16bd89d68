// A fixture with one instance of the loaded plugin on a 320x180 host
// surface, its parameters set by name and its frames rendered at host times.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginQuery.h"
#include "PluginTestSupport.h"

namespace fxtest {

class PluginInstanceTest : public ::testing::Test {
public:
    static constexpr FFUInt32 kWidth = 320, kHeight = 180;

protected:
    void SetUp() override {
        library = LoadPlugin();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(SharedContext().MakeCurrent());
        std::string error;
        ASSERT_TRUE(fxhost::DescribePlugin(*library, nullptr, &description, &error)) << error;
        ASSERT_TRUE(surface.Create(kWidth, kHeight, &error)) << error;
        const FFGLViewportStruct viewport = surface.Viewport();
        FFMixed answer = library->CallPointer(FF_INSTANTIATE_GL, &viewport);
        ASSERT_NE(Raw(answer), kFail64);
        instance = answer.PointerValue;
    }
    void TearDown() override {
        if (instance != nullptr) library->CallValue(FF_DEINSTANTIATE_GL, 0, instance);
        surface.Release();
        library->CallValue(FF_DEINITIALISE, 0);
    }

    void Set(const char* name, const char* value) {
        std::string error;
        ASSERT_TRUE(fxhost::SetParamByName(*library, instance, description, name, value, &error)) << error;
    }

    // Uploads the picture, renders one frame at the given host time and reads it back.
    std::vector<uint8_t> Frame(const std::vector<uint8_t>& picture, double time = 0.0) {
        surface.UploadInput(picture.data());
        library->CallPointer(FF_SET_TIME, &time, instance);
        EXPECT_EQ(surface.Process(*library, instance), FF_SUCCESS);
        EXPECT_EQ(surface.CheckHostState(), "");
        std::vector<uint8_t> out;
        surface.ReadOutput(&out);
        return out;
    }

    std::unique_ptr<fxhost::PluginLibrary> library;
    fxhost::PluginDescription description;
    fxhost::HostSurface surface;
    FFInstanceID instance = nullptr;
};

}  // namespace fxtest
