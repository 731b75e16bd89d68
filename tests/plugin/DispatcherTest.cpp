// The code table driven through the loaded library exactly as a host
// would: instance-less queries, instance codes and the bad inputs hosts send.
#include <cmath>
#include <limits>
#include <vector>

#include "GLTestSupport.h"
#include "HostSurface.h"
#include "PluginTestSupport.h"

namespace {

using fxtest::kFail64;
using fxtest::Raw;

// The effect's own parameters come first; the engine's follow.
constexpr FFUInt32 kParamCount = 21;
// Names, defaults and ranges of parameters 0 to 5, indexed by ID. The tests walk these four arrays
// together, so they must keep the same length and order.
const char* const kNames[] = {"Block", "Mosh", "Warmth", "Rate", "Volume_3D", "Mix"};
const float kDefaults[] = {0.04f, 0.6f, 0.7f, 4.0f, 0.0f, 1.0f};
const float kMins[] = {0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
const float kMaxs[] = {0.15f, 1.0f, 1.0f, 15.0f, 1.0f, 1.0f};

// Loads the plugin once for the whole suite. release() hands the raw pointer to a static, which
// TearDownTestSuite deletes.
class Dispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library = fxtest::LoadPlugin().release(); }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }
    // Each test fails at once if the suite-wide load failed.
    void SetUp() override { ASSERT_NE(library, nullptr); }

    // Value and Pointer call the library's entry with a numeric or a pointer input. The instance
    // defaults to null for codes that need none.
    static FFMixed Value(FFUInt32 code, FFUInt32 value, FFInstanceID instance = nullptr) {
        return library->CallValue(code, value, instance);
    }
    static FFMixed Pointer(FFUInt32 code, const void* pointer, FFInstanceID instance = nullptr) {
        return library->CallPointer(code, pointer, instance);
    }
    static fxhost::PluginLibrary* library;
};
fxhost::PluginLibrary* Dispatcher::library = nullptr;

// The first 32 bytes of the info record are compared byte for byte, then field by field through
// the struct.
TEST_F(Dispatcher, RegistrationRecords) {
    auto* info = static_cast<const uint8_t*>(Value(FF_GET_INFO, 0).PointerValue);
    ASSERT_NE(info, nullptr);
    const uint8_t expected[32] = {2,   0,   0,   0,   1,   0,   0,   0,   'K', '7', 'Q', '2', 'Z', 'e', 'd', ' ',
                                  'E', 'm', 'b', 'e', 'r', 'l', 'a', 'g', 0,   0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(std::memcmp(info, expected, 32), 0);
    auto* record = reinterpret_cast<const PluginInfoStruct*>(info);
    EXPECT_EQ(record->APIMajorVersion, 2u);
    EXPECT_EQ(record->APIMinorVersion, 1u);
    EXPECT_EQ(std::memcmp(record->PluginUniqueID, "K7Q2", 4), 0);
    EXPECT_EQ(std::memcmp(record->PluginName, "Zed Emberlag\0\0\0\0", 16), 0);
    EXPECT_EQ(record->PluginType, FF_EFFECT);

    auto* extended = static_cast<const PluginExtendedInfoStruct*>(Value(FF_GET_EXTENDED_INFO, 0).PointerValue);
    // The extended record must sit immediately after the 32-byte info record, in the same block.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(extended), info + 32);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    ASSERT_NE(extended->Description, nullptr);
    ASSERT_NE(extended->About, nullptr);
    // Description and About are empty strings, not null pointers.
    EXPECT_STREQ(extended->Description, "");
    EXPECT_STREQ(extended->About, "");
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

// Each of the first six parameters is queried without an instance for its name, default, type,
// range, element, visibility and usage answers.
TEST_F(Dispatcher, ParameterQueriesWithoutAnInstance) {
    ASSERT_EQ(Raw(Value(FF_GET_NUM_PARAMETERS, 0)), kParamCount);
    for (FFUInt32 i = 0; i < 6; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_STREQ(static_cast<const char*>(Value(FF_GET_PARAMETER_NAME, i).PointerValue), kNames[i]);
        EXPECT_FLOAT_EQ(fxtest::AsFloat(Value(FF_GET_PARAMETER_DEFAULT, i)), kDefaults[i]);
        EXPECT_EQ(Raw(Value(FF_GET_PARAMETER_TYPE, i)), FF_TYPE_STANDARD);
        // The range is prefilled with -9 so that a reply which leaves the fields untouched fails
        // the checks.
        RangeStruct range{i, -9.0f, -9.0f};
        EXPECT_EQ(Raw(Pointer(FF_GET_RANGE, &range)), FF_SUCCESS);
        EXPECT_FLOAT_EQ(range.min, kMins[i]);
        EXPECT_FLOAT_EQ(range.max, kMaxs[i]);
        EXPECT_EQ(Raw(Value(FF_GET_NUM_PARAMETER_ELEMENTS, i)), 1u);
        EXPECT_EQ(Raw(Value(FF_GET_PARAMETER_VISIBILITY, i)), 1u);
        EXPECT_EQ(Raw(Value(FF_GET_PARAMETER_USAGE, i)), 0u);
        EXPECT_EQ(Raw(Value(FF_GET_NUM_FILE_EXTENSIONS, i)), 0u);
        EXPECT_EQ(Raw(Value(FF_GET_NUM_ELEMENT_SEPARATORS, i)), 0u);
        // Element 0 of a standard parameter has an empty name and a default of 0.
        GetParamElementStruct element{i, 0};
        EXPECT_STREQ(static_cast<const char*>(Pointer(FF_GET_PARAM_ELEMENT_NAME, &element).PointerValue), "");
        EXPECT_EQ(Raw(Pointer(FF_GET_PARAM_ELEMENT_DEFAULT, &element)), 0u);
    }
}

// The listed capability codes answer 1 or 0; the all-ones code answers 0 instead of failing.
// Initialising twice succeeds, and queries still work after deinitialising.
TEST_F(Dispatcher, CapabilitiesAndInitialisation) {
    struct Case {
        FFUInt32 capability;
        uint64_t answer;
    };
    for (const Case& c : {Case{5, 1}, Case{10, 1}, Case{11, 1}, Case{16, 0}, Case{4, 0}, Case{0xFFFFFFFF, 0}})
        EXPECT_EQ(Raw(Value(FF_GET_PLUGIN_CAPS, c.capability)), c.answer) << c.capability;
    EXPECT_EQ(Raw(Value(FF_INITIALISE_V2, 0)), FF_SUCCESS);
    EXPECT_EQ(Raw(Value(FF_INITIALISE_V2, 0)), FF_SUCCESS);
    EXPECT_EQ(Raw(Value(FF_DEINITIALISE, 0)), FF_SUCCESS);
    EXPECT_EQ(Raw(Value(FF_GET_NUM_PARAMETERS, 0)), kParamCount) << "a later query creates a new prototype";
    // The short name is a null pointer, not an empty string.
    EXPECT_EQ(Value(FF_GET_PLUGIN_SHORT_NAME, 0).PointerValue, nullptr);
}

// An empty group text succeeds without writing anything. A zero length or a null buffer fails,
// checked against kFail64.
TEST_F(Dispatcher, GroupTextIsEmptyAndCopiedWithoutTerminator) {
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    GetStringStruct request{0, buffer, 8};
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_GROUP, &request)), FF_SUCCESS);
    // The buffer is prefilled with '#' so that any write, even a terminator alone, would show up.
    EXPECT_EQ(buffer[0], '#') << "an empty text writes nothing";
    request.maxToWrite = 0;
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_GROUP, &request)), kFail64);
    request.maxToWrite = 8;
    request.buffer = nullptr;
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_GROUP, &request)), kFail64);
}

// Bad IDs and null inputs without an instance. Name queries past the end answer 0 (a null
// pointer), and the extension and separator counts answer 0, while the other queries answer
// kFail64.
TEST_F(Dispatcher, BadInputsWithoutAnInstance) {
    struct Case {
        const char* what;
        FFUInt32 code;
        bool pointerInput;
        FFUInt32 value;
        uint64_t answer;
    };
    const Case cases[] = {
        {"name past the end", FF_GET_PARAMETER_NAME, false, kParamCount, 0},
        {"name of a huge ID", FF_GET_PARAMETER_NAME, false, 0xFFFFFFFF, 0},
        {"default past the end", FF_GET_PARAMETER_DEFAULT, false, kParamCount, kFail64},
        {"type past the end", FF_GET_PARAMETER_TYPE, false, kParamCount, kFail64},
        {"usage past the end", FF_GET_PARAMETER_USAGE, false, kParamCount, kFail64},
        {"elements past the end", FF_GET_NUM_PARAMETER_ELEMENTS, false, kParamCount, kFail64},
        {"visibility past the end", FF_GET_PARAMETER_VISIBILITY, false, kParamCount, kFail64},
        {"file extensions past the end", FF_GET_NUM_FILE_EXTENSIONS, false, kParamCount, 0},
        {"separators past the end", FF_GET_NUM_ELEMENT_SEPARATORS, false, kParamCount, 0},
        {"range: null", FF_GET_RANGE, true, 0, kFail64},
        {"thumbnail: null", FF_GET_THUMBNAIL, true, 0, kFail64},
        {"element name: null", FF_GET_PARAM_ELEMENT_NAME, true, 0, kFail64},
        {"element default: null", FF_GET_PARAM_ELEMENT_DEFAULT, true, 0, kFail64},
        {"file extension: null", FF_GET_FILE_EXTENSION, true, 0, kFail64},
        {"separator: null", FF_GET_ELEMENT_SEPARATOR, true, 0, kFail64},
        {"group: null", FF_GET_PARAMETER_GROUP, true, 0, kFail64},
        {"instantiate: null viewport", FF_INSTANTIATE_GL, true, 0, kFail64},
    };
    for (const Case& c : cases) {
        // Pointer cases pass nullptr; value cases pass the bad ID.
        const FFMixed answer = c.pointerInput ? Pointer(c.code, nullptr) : Value(c.code, c.value);
        EXPECT_EQ(Raw(answer), c.answer) << c.what;
    }
    // Every code outside the table, and every instance code without an instance.
    const FFUInt32 failing[] = {1,  3,  11, 12, 14, 24, 25, 26, 27, 28, 29, 30, 52, 53, 100, 1000, 0xFFFFFFFF,
                                7,  8,  9,  16, 17, 19, 20, 21, 22, 23, 37, 38, 39, 40, 46, 49,  51};
    // Each code must fail both with a readable 8-int buffer as its pointer and with the value 0,
    // so failure does not depend on a bad pointer.
    for (FFUInt32 code : failing) {
        int dummy[8] = {};
        EXPECT_EQ(Raw(Pointer(code, dummy)), kFail64) << "code " << code << " with a pointer";
        EXPECT_EQ(Raw(Value(code, 0)), kFail64) << "code " << code;
    }
}

// Queries for records that do not exist: element 1 of a one-element parameter, and a file
// extension or separator on parameter 0. A range for ID 99 still succeeds with 0 to 1, and a
// refused thumbnail zeroes the width and height it was given.
TEST_F(Dispatcher, ElementAndRangeQueriesForMissingRecords) {
    GetParamElementStruct missingElement{0, 1};
    EXPECT_EQ(Pointer(FF_GET_PARAM_ELEMENT_NAME, &missingElement).PointerValue, nullptr);
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAM_ELEMENT_DEFAULT, &missingElement)), kFail64);
    GetParamElementStruct extension{0, 0};
    EXPECT_EQ(Pointer(FF_GET_FILE_EXTENSION, &extension).PointerValue, nullptr);
    EXPECT_EQ(Raw(Pointer(FF_GET_ELEMENT_SEPARATOR, &extension)), kFail64);
    RangeStruct range{99, -1.0f, -1.0f};
    EXPECT_EQ(Raw(Pointer(FF_GET_RANGE, &range)), FF_SUCCESS);
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_FLOAT_EQ(range.max, 1.0f);
    GetThumbnailStruct thumbnail{64, 64, nullptr};
    EXPECT_EQ(Raw(Pointer(FF_GET_THUMBNAIL, &thumbnail)), kFail64);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
}

// Codes that need an instance, on a real GL context.
class DispatcherInstance : public Dispatcher {
protected:
    // Makes the shared context current, creates a 32x18 host surface and instantiates with that
    // surface's viewport. If any ASSERT fails, `instance` stays null.
    void SetUp() override {
        Dispatcher::SetUp();
        ASSERT_TRUE(fxtest::SharedContext().MakeCurrent());
        std::string error;
        ASSERT_TRUE(surface.Create(32, 18, &error)) << error;
        const FFGLViewportStruct viewport = surface.Viewport();
        FFMixed answer = Pointer(FF_INSTANTIATE_GL, &viewport);
        ASSERT_NE(Raw(answer), kFail64);
        // The instance pointer comes back in the answer's pointer field.
        instance = answer.PointerValue;
    }
    // Deinstantiating must succeed and is skipped when SetUp never got an instance. The surface is
    // released after it.
    void TearDown() override {
        if (instance != nullptr) {
            EXPECT_EQ(Raw(Value(FF_DEINSTANTIATE_GL, 0, instance)), FF_SUCCESS);
        }
        surface.Release();
    }

    // Get reads the answer's bits as a float; Set writes the float's bits into the union's integer
    // member.
    float Get(FFUInt32 id) { return fxtest::AsFloat(Value(FF_GET_PARAMETER, id, instance)); }
    uint64_t Set(FFUInt32 id, float value) {
        SetParameterStruct request{};
        request.ParameterNumber = id;
        request.NewParameterValue.UIntValue = fxtest::FloatBits(value);
        return Raw(Pointer(FF_SET_PARAMETER, &request, instance));
    }

    fxhost::HostSurface surface;
    FFInstanceID instance = nullptr;
};

// A new instance holds the defaults. Block takes 0.2 even though its range tops out at 0.15, and
// the display shows six decimals. An unknown ID fails to set and to display, and it reads as 0.
TEST_F(DispatcherInstance, DefaultsArePushedAndValuesAreNotClamped) {
    for (FFUInt32 i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(Get(i), kDefaults[i]) << kNames[i];
    EXPECT_EQ(Set(0, 0.2f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(Get(0), 0.2f);
    EXPECT_STREQ(static_cast<const char*>(Value(FF_GET_PARAMETER_DISPLAY, 0, instance).PointerValue), "0.200000");
    EXPECT_EQ(Set(kParamCount, 0.5f), kFail64);
    EXPECT_EQ(Raw(Value(FF_GET_PARAMETER_DISPLAY, kParamCount, instance)), kFail64);
    EXPECT_FLOAT_EQ(Get(kParamCount), 0.0f);
}

TEST_F(DispatcherInstance, OptionParametersTakeTheElementIndex) {
    // Parameter 20 is an option with four elements, and element 3 is named "50%". An element's
    // default is its own index, and an option stores that index as a float.
    const FFUInt32 renderScale = 20, motionMode = 6;
    EXPECT_EQ(Raw(Value(FF_GET_PARAMETER_TYPE, renderScale)), FF_TYPE_OPTION);
    EXPECT_EQ(Raw(Value(FF_GET_NUM_PARAMETER_ELEMENTS, renderScale, instance)), 4u);
    GetParamElementStruct element{renderScale, 3};
    EXPECT_STREQ(static_cast<const char*>(Pointer(FF_GET_PARAM_ELEMENT_NAME, &element).PointerValue), "50%");
    EXPECT_FLOAT_EQ(fxtest::AsFloat(Pointer(FF_GET_PARAM_ELEMENT_DEFAULT, &element)), 3.0f);
    EXPECT_EQ(Set(renderScale, 2.0f), FF_SUCCESS);
    EXPECT_STREQ(static_cast<const char*>(Value(FF_GET_PARAMETER_DISPLAY, renderScale, instance).PointerValue),
                 "2.000000");
    // Parameter 6 has no element 3, so the value falls back to index 0.
    EXPECT_EQ(Set(motionMode, 3.0f), FF_SUCCESS);  // no such element: back to the first
    EXPECT_FLOAT_EQ(Get(motionMode), 0.0f);
}

// NaN and the infinities are refused by a ranged parameter, which keeps its default of 0.6. An
// option accepts them and resets to index 0.
TEST_F(DispatcherInstance, NonFiniteValuesAreRefusedByRangesAndSelectTheFirstOption) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const FFUInt32 renderScale = 20;
    for (float bad : {nan, inf, -inf}) {
        // A ranged parameter keeps its value: a NaN must never reach the shaders.
        EXPECT_EQ(Set(1, bad), kFail64);
        EXPECT_FLOAT_EQ(Get(1), 0.6f);
        // An option takes it as naming no option: the first, stored as 0.
        ASSERT_EQ(Set(renderScale, 2.0f), FF_SUCCESS);
        EXPECT_EQ(Set(renderScale, bad), FF_SUCCESS) << bad;
        // Bit patterns are compared, so a stored -0.0 would fail where a float comparison would
        // pass.
        EXPECT_EQ(fxtest::FloatBits(Get(renderScale)), fxtest::FloatBits(0.0f)) << bad;
    }
    EXPECT_EQ(Raw(Pointer(FF_SET_PARAMETER, nullptr, instance)), kFail64);
    // The instance still renders.
    EXPECT_EQ(surface.Process(*library, instance), FF_SUCCESS);
}

// Input 0 answers 1 and input 1 fails; capability 16 cannot be enabled. The events query
// overwrites the prefilled 99 with 0.
TEST_F(DispatcherInstance, InstanceCodes) {
    EXPECT_EQ(Raw(Value(FF_GET_INPUT_STATUS, 0, instance)), 1u);
    EXPECT_EQ(Raw(Value(FF_GET_INPUT_STATUS, 1, instance)), kFail64);
    EXPECT_EQ(Raw(Value(FF_ENABLE_PLUGIN_CAP, 16, instance)), kFail64);
    EXPECT_EQ(Raw(Value(FF_CONNECT, 0, instance)), FF_SUCCESS);
    EXPECT_EQ(Raw(Value(FF_DISCONNECT, 0, instance)), FF_SUCCESS);
    EXPECT_EQ(Raw(Value(FF_SET_SAMPLERATE, 44100, instance)), FF_SUCCESS);

    GetParamEventsStruct events{99, nullptr};
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_EVENTS, &events, instance)), FF_SUCCESS);
    EXPECT_EQ(events.numEvents, 0u);

    SetHostinfoStruct host{"fxhost", nullptr};
    EXPECT_EQ(Raw(Pointer(FF_SET_HOSTINFO, &host, instance)), FF_SUCCESS);

    SetParamElementValueStruct element{};
    element.ParameterNumber = 0;
    element.ElementNumber = 0;
    element.NewParameterValue.UIntValue = fxtest::FloatBits(0.5f);
    // With an instance, the element-default query reports the value just set (0.5); a parameter
    // with one element refuses element 1.
    EXPECT_EQ(Raw(Pointer(FF_SET_PARAM_ELEMENT_VALUE, &element, instance)), FF_SUCCESS);
    GetParamElementStruct query{0, 0};
    EXPECT_FLOAT_EQ(fxtest::AsFloat(Pointer(FF_GET_PARAM_ELEMENT_DEFAULT, &query, instance)), 0.5f);
    element.ElementNumber = 1;
    EXPECT_EQ(Raw(Pointer(FF_SET_PARAM_ELEMENT_VALUE, &element, instance)), kFail64);
}

// The display name of parameter 4 is copied without a terminator: "Volume 3D" fills 9 bytes, and
// byte 9 stays '#'. A limit of 3 gives "Vol"; a limit of 0 fails, an unknown ID 77 succeeds and
// writes nothing, and a null request fails.
TEST_F(DispatcherInstance, DisplayNameCopiesWithoutTerminator) {
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    GetStringStruct request{4, buffer, 16};
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance)), FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, 10), "Volume 3D#");
    std::memset(buffer, '#', sizeof(buffer));
    request.maxToWrite = 3;
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance)), FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, 4), "Vol#");
    request.maxToWrite = 0;
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance)), kFail64);
    request = GetStringStruct{77, buffer, 16};
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, &request, instance)), FF_SUCCESS);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(Raw(Pointer(FF_GET_PARAMETER_DISPLAY_NAME, nullptr, instance)), kFail64);
}

// Huge finite times are accepted, while NaN and negative infinity are refused; every case must
// still render a frame. Beat info is refused when either field is NaN.
TEST_F(DispatcherInstance, OddTimesAndBeatsNeverBreakTheFrame) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double time;
        uint64_t answer;
    };
    for (const Case& c : {Case{-6e66, FF_SUCCESS}, Case{nan, kFail64}, Case{1e300, FF_SUCCESS},
                          Case{-std::numeric_limits<double>::infinity(), kFail64}, Case{0.5, FF_SUCCESS}}) {
        EXPECT_EQ(Raw(Pointer(FF_SET_TIME, &c.time, instance)), c.answer) << c.time;
        EXPECT_EQ(surface.Process(*library, instance), FF_SUCCESS) << c.time;
    }
    EXPECT_EQ(Raw(Pointer(FF_SET_TIME, nullptr, instance)), kFail64);

    const float fnan = std::numeric_limits<float>::quiet_NaN();
    struct Beat {
        SetBeatinfoStruct beat;
        uint64_t answer;
    };
    for (const Beat& b : {Beat{{1e30f, -5e9f}, FF_SUCCESS}, Beat{{fnan, 0.5f}, kFail64},
                          Beat{{120.0f, fnan}, kFail64}, Beat{{0.0f, 0.0f}, FF_SUCCESS}}) {
        EXPECT_EQ(Raw(Pointer(FF_SET_BEATINFO, &b.beat, instance)), b.answer);
        EXPECT_EQ(surface.Process(*library, instance), FF_SUCCESS);
    }
    EXPECT_EQ(Raw(Pointer(FF_SET_BEATINFO, nullptr, instance)), kFail64);
}

// Each malformed process record fails the frame and leaves no program bound (GL_CURRENT_PROGRAM
// reads 0). The next good frame must still render.
TEST_F(DispatcherInstance, MalformedProcessRecordsFailTheFrame) {
    EXPECT_EQ(Raw(Pointer(FF_PROCESS_OPENGL, nullptr, instance)), kFail64);
    const FFGLTextureStruct good = surface.InputTexture();
    struct Case {
        const char* what;
        FFUInt32 count;
        bool nullArray;
        bool nullTexture;
        FFUInt32 hardwareWidth, hardwareHeight;
    };
    const Case cases[] = {
        {"no input", 0, false, false, good.HardwareWidth, good.HardwareHeight},
        {"count without array", 1, true, false, good.HardwareWidth, good.HardwareHeight},
        {"null texture", 1, false, true, good.HardwareWidth, good.HardwareHeight},
        {"zero hardware width", 1, false, false, 0, good.HardwareHeight},
        {"zero hardware height", 1, false, false, good.HardwareWidth, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the surface's valid input texture and changes a single field.
        FFGLTextureStruct texture = good;
        texture.HardwareWidth = c.hardwareWidth;
        texture.HardwareHeight = c.hardwareHeight;
        FFGLTextureStruct* textures[1] = {c.nullTexture ? nullptr : &texture};
        ProcessOpenGLStruct process{c.count, c.nullArray ? nullptr : textures, surface.HostFramebuffer()};
        EXPECT_EQ(Raw(Pointer(FF_PROCESS_OPENGL, &process, instance)), kFail64) << c.what;
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0) << c.what;
    }
    EXPECT_EQ(surface.Process(*library, instance), FF_SUCCESS) << "the next good frame renders";
}

// Resize fails without a viewport and succeeds with one.
TEST_F(DispatcherInstance, ResizeNeedsAViewport) {
    EXPECT_EQ(Raw(Pointer(FF_RESIZE, nullptr, instance)), kFail64);
    const FFGLViewportStruct viewport{0, 0, 64, 36};
    EXPECT_EQ(Raw(Pointer(FF_RESIZE, &viewport, instance)), FF_SUCCESS);
}

}  // namespace
