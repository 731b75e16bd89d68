// The FFGL 2.x binary interface as this plugin speaks it: function codes,
// result values, parameter types and the records a host passes through
// plugMain. Shared by the plugin and by our own host (fxhost).
#pragma once

#include <cstddef>
#include <cstdint>

using FFUInt32 = uint32_t;
using FFGLuint = unsigned int;  // same width as GLuint

// 8-byte value passed to and answered by plugMain.
union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
};
// Holds where pointers are 8 bytes; on a 32-bit target the union is 4 bytes and the build stops
// here. Writing UIntValue sets only four of the eight bytes.
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes");

// Results travel in FFMixed::UIntValue: 0 for success and every bit set for failure.
constexpr FFUInt32 FF_SUCCESS = 0;
constexpr FFUInt32 FF_FAIL = 0xFFFFFFFFu;

using FFInstanceID = void*;
using PlugMainFn = FFMixed (*)(FFUInt32 functionCode, FFMixed input, FFInstanceID instance);
using LogCallbackFn = void (*)(const char* text);
using SetLogCallbackFn = void (*)(LogCallbackFn callback);

// Function codes.
enum : FFUInt32 {
    FF_GET_INFO = 0,
    FF_INITIALISE = 1,
    FF_DEINITIALISE = 2,
    FF_PROCESS_FRAME = 3,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_INSTANTIATE = 11,
    FF_DEINSTANTIATE = 12,
    FF_GET_EXTENDED_INFO = 13,
    FF_PROCESS_FRAME_COPY = 14,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    // The numbering jumps from 23 to 31, so a code between them matches no name here.
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAM_ELEMENT_NAME = 35,
    FF_GET_PARAM_ELEMENT_DEFAULT = 36,
    FF_SET_PARAM_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_EXTENSIONS = 43,
    FF_GET_FILE_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_ELEMENT_SEPARATOR = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Capability numbers (code 10 and 49).
enum : FFUInt32 {
    // The manager answers these from IsSetTimeSupported, GetMinInputs, GetMaxInputs and the
    // top-left orientation pair.
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Parameter types.
enum : FFUInt32 {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    // ParamRecord::type defaults to this. Values 7 to 9 and 15 to 99 have no name here.
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
};

// Parameter event flags (code 46).
enum : uint64_t {
    // Single bits, so one record's pendingEvents can carry several at once: display name and value
    // together are 6.
    FF_EVENT_FLAG_VISIBILITY = 1,
    FF_EVENT_FLAG_DISPLAY_NAME = 2,
    FF_EVENT_FLAG_VALUE = 4,
    FF_EVENT_FLAG_ELEMENTS = 8,
};

constexpr FFUInt32 FF_EFFECT = 0;

// Code 0: the 32-byte plugin-info record.
struct PluginInfoStruct {
    // 4 + 4 + 4 + 16 + 4 bytes with no padding between them, giving the 32 the assert below
    // checks.
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};
static_assert(sizeof(PluginInfoStruct) == 32, "plugin info is 32 bytes");

// Code 13: the extended-info record.
struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    // Holds pointers, so this record's size follows the target's pointer width; no assert fixes
    // it.
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    FFUInt32 x, y, width, height;
};

struct FFGLTextureStruct {
    FFUInt32 Width, Height;
    // The stabiliser sizes its copy from this pair, not from Width and Height.
    FFUInt32 HardwareWidth, HardwareHeight;
    // FFGLuint has the width of GLuint, so a GL texture name passes through unchanged.
    FFGLuint Handle;
};

struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    // numInputTextures pointers, one per input.
    FFGLTextureStruct** inputTextures;
    FFGLuint HostFBO;
};

// Code 8.
struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    FFMixed NewParameterValue;
};
// FFMixed's pointer member needs 8-byte alignment, so four bytes of padding follow
// ParameterNumber.
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "value at offset 8");

// Codes 35, 36, 44, 48.
struct GetParamElementStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

// Code 37.
struct SetParamElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};
// Two FFUInt32 fields fill the first eight bytes, so here no padding is needed.
static_assert(offsetof(SetParamElementValueStruct, NewParameterValue) == 8, "value at offset 8");

// Code 38.
struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

// Code 39.
struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

// Code 41.
struct RangeStruct {
    FFUInt32 parameterNumber;
    float min;
    float max;
};

// Code 42.
struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

// Code 46.
struct ParamEventStruct {
    FFUInt32 ParameterNumber;
    uint64_t eventFlags;
};
// A 4-byte number, 4 bytes of padding and the 8-byte flags: each entry in the array that
// CollectParamEvents fills is 16 bytes.
static_assert(sizeof(ParamEventStruct) == 16, "event entry is 16 bytes");

struct GetParamEventsStruct {
    FFUInt32 numEvents;
    ParamEventStruct* events;
};
// The count, four bytes of padding, then the pointer.
static_assert(offsetof(GetParamEventsStruct, events) == 8, "array at offset 8");

// Codes 50 and 51.
struct GetStringStruct {
    FFUInt32 parameterNumber;
    char* buffer;
    FFUInt32 maxToWrite;
};
static_assert(offsetof(GetStringStruct, buffer) == 8, "buffer at offset 8");
// The buffer pointer fills bytes 8 to 15, so the capacity starts at 16 and the record is 24 bytes
// with trailing padding.
static_assert(offsetof(GetStringStruct, maxToWrite) == 16, "capacity at offset 16");
