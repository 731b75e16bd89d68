// A small effect plugin of our own for the validator's tests: two parameters,
// one textured draw of the input into the host's framebuffer. Built once as
// it should be and once per deliberate fault (TEST_PLUGIN_FAULT), each fault
// one that a group of fxhost validate exists to catch.
#include "FFGLInterface.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <thread>

// The FAULT_* values pick, at compile time, which #if block below is compiled. FAULT_NONE matches
// none of the blocks tested with ==, so the default build compiles only the plain path.
#define FAULT_NONE 0
#define FAULT_LEAK_TEXTURE 1      // one texture per instance never deleted
#define FAULT_LEAVE_FRAMEBUFFER 2 // framebuffer 0 left bound after a frame
#define FAULT_FLOAT_BITS 3        // code 9 answers an integer, not float bits
#define FAULT_NAN_ABOVE_RANGE 4   // draws NaN when Gain is above its range
#define FAULT_NULL_RECORD 5       // code 35 on an instance reads a null record
#define FAULT_PARTIAL_ON_FAILURE 6 // a failed instantiation keeps what it made
#define FAULT_HANG_ON_PHASE 7      // hangs when the bar phase is past 1
#define FAULT_LEAK_TARGET_LATE 8   // a long-running instance leaks a texture every 20 frames
#define FAULT_REFUSE_INSTANCES 9   // refuses every instance, making nothing (a driver that rejects its programs)
#define FAULT_HANG_IN_FRAME 10     // from its fourth frame on, a frame never returns
#ifndef TEST_PLUGIN_FAULT
#define TEST_PLUGIN_FAULT FAULT_NONE
#endif

namespace {

// One row of the parameter table read by Query, ElementQuery, FF_GET_RANGE and
// FF_SET_PARAM_ELEMENT_VALUE. options and optionCount are set only for an option parameter, and
// every reader treats a zero optionCount as a single element.
struct ParamSpec {
    const char* name;
    FFUInt32 type;
    float defaultValue;
    const char* const* options;
    FFUInt32 optionCount;
};
const char* const kModes[] = {"Plain", "Invert", "Grey"};
// Gain, at index 0, is clamped to 0..1 by Sanitised. Mode, at index 1, has three options and is
// rounded to 0..2, which matches the fragment shader's thresholds at 0.5 and 1.5.
const ParamSpec kParams[] = {{"Gain", FF_TYPE_STANDARD, 0.75f, nullptr, 0}, {"Mode", FF_TYPE_OPTION, 0.0f, kModes, 3}};
// Must equal the number of rows in kParams. It sizes Instance::values, and every index check below
// compares against it before indexing the table.
constexpr FFUInt32 kParamCount = 2;

PluginInfoStruct gInfo = {2, 1, {'T', 'V', 'a', 'l'}, "Validator Test", FF_EFFECT};
PluginExtendedInfoStruct gExtended = {1, 0, "", "", 0, nullptr};
// GLEW is initialised once per process, on the first instantiation. A failure is remembered, so
// every later instantiation fails without trying again.
bool gGlewTried = false, gGlewLoaded = false;
// One buffer shared by all instances for FF_GET_PARAMETER_DISPLAY. The pointer handed out stays
// valid, but each display query overwrites its text.
char gDisplay[16];

// Maps the corners from -1..1 to texture coordinates 0..1 and multiplies them by scale. Only the
// used part of a larger hardware texture is then sampled: a 640-wide image in a 1024-wide texture
// gives scale.x = 0.625.
const char* const kVertex = R"(#version 410 core
layout(location = 0) in vec2 corner;
uniform vec2 scale;
out vec2 uv;
void main() { uv = (corner * 0.5 + 0.5) * scale; gl_Position = vec4(corner, 0.0, 1.0); }
)";
// mode arrives from Sanitised as 0, 1 or 2. Above 1.5 the colour becomes a luminance-weighted
// grey; above 0.5 each channel is subtracted from alpha. gain then scales all four channels, alpha
// included.
const char* const kFragment = R"(#version 410 core
uniform sampler2D image;
uniform float gain;
uniform float mode;
in vec2 uv;
out vec4 colour;
void main() {
    vec4 s = texture(image, uv);
    vec3 rgb = s.rgb;
    if (mode > 1.5) rgb = vec3(dot(rgb, vec3(0.299, 0.587, 0.114)));
    else if (mode > 0.5) rgb = vec3(s.a) - rgb;
    colour = vec4(rgb, s.a) * gain;
}
)";

// The Instance pointer itself is the handle returned to the host. plugMain accepts a handle only
// while it is in gLive.
struct Instance {
    // Holds the raw floats exactly as the host set them, unclamped. Sanitised applies the limits
    // when a value is read.
    float values[kParamCount] = {};
    FFGLViewportStruct viewport{};
    void* context = nullptr;  // the GL context its objects belong to
    // Zero means no object was made. Release deletes only nonzero names and then zeroes them, so a
    // second Release deletes nothing.
    GLuint program = 0, vertexArray = 0, buffer = 0, leaked = 0;
    double time = 0.0;
    int frames = 0;
};
// Holds every instance from a successful Instantiate until FF_DEINSTANTIATE_GL. plugMain checks
// each handle against it, so an unknown or already freed handle is never dereferenced.
std::set<Instance*> gLive;

// Pointers below 64 KiB are never valid records on our platforms.
bool Usable(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) >= 0x10000; }

// PointerValue is cleared first so that, where the union is wider than UIntValue, the bytes the
// integer does not cover are zero.
FFMixed Answer(FFUInt32 value) {
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}
FFMixed AnswerPointer(const void* pointer) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}
FFMixed Fail() { return Answer(FF_FAIL); }
// Copies a float's bit pattern into the integer form used to return floats: 0.75f becomes
// 0x3F400000.
FFUInt32 Bits(float value) {
    FFUInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Release(Instance* instance) {
    // Names of a context that is not current belong to someone else there.
    if (instance->context == glXGetCurrentContext()) {
        if (instance->program) glDeleteProgram(instance->program);
        if (instance->vertexArray) glDeleteVertexArrays(1, &instance->vertexArray);
        if (instance->buffer) glDeleteBuffers(1, &instance->buffer);
    }
    // The names are zeroed even when they were not deleted, so no later call in this plugin acts
    // on them.
    instance->program = instance->vertexArray = instance->buffer = 0;
}

// Returns 0 if creating or compiling the shader fails, deleting the failed shader first. The info
// log is not read.
GLuint Compile(GLenum type, const char* text) {
    const GLuint shader = glCreateShader(type);
    if (!shader) return 0;
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links the program, then makes the vertex array and buffer for the quad. On any failure it
// returns false and leaves whatever names it made in the instance for the caller to Release.
bool Build(Instance* instance) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
    // Each step runs only if the previous one produced a name, so a failing vertex shader skips
    // the fragment shader and the program.
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kFragment) : 0;
    const GLuint program = fs ? glCreateProgram() : 0;
    if (program) {
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok) instance->program = program;
        else glDeleteProgram(program);
    }
    // Deleting an attached shader only flags it, and it is freed together with the program. A
    // failed link has already deleted the program.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!instance->program) return false;

    // The host's vertex array and array buffer bindings are saved here and restored after setup,
    // so the host's state is unchanged.
    GLint previousArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenVertexArrays(1, &instance->vertexArray);
    glGenBuffers(1, &instance->buffer);
    // Returns before anything is bound, so there is nothing to restore on this path.
    if (!instance->vertexArray || !instance->buffer) return false;
    // The corners run bottom-left, bottom-right, top-left, top-right, so a four-vertex triangle
    // strip covers the viewport with two triangles.
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindVertexArray(instance->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, instance->buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 matches layout(location = 0) corner in kVertex: two tightly packed floats per
    // vertex, read from the bound buffer.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    glBindVertexArray(GLuint(previousArray));
#if TEST_PLUGIN_FAULT == FAULT_LEAK_TEXTURE
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &instance->leaked);
    glBindTexture(GL_TEXTURE_2D, instance->leaked);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
#endif
    return true;
}

// Returns the value the shader and the display text use. Gain falls back to the 0.75 default if
// not finite and is otherwise clamped (1.4 gives 1.0). Mode is rounded, then clamped: 1.6 gives 2,
// 7 gives 2, and NaN gives 0.
float Sanitised(const Instance* instance, FFUInt32 index) {
    const float value = instance->values[index];
    if (index == 0) {
#if TEST_PLUGIN_FAULT == FAULT_NAN_ABOVE_RANGE
        if (value > 1.0f) return std::nanf("");
#endif
        return std::isfinite(value) ? std::fmin(std::fmax(value, 0.0f), 1.0f) : kParams[0].defaultValue;
    }
    return std::isfinite(value) ? std::fmin(std::fmax(std::round(value), 0.0f), 2.0f) : 0.0f;
}

// Checks the frame record, the input texture and the current context, and returns FF_FAIL without
// touching any GL state if one fails. Otherwise it saves each piece of state it changes, draws the
// quad, and restores that state.
FFMixed Process(Instance* instance, const ProcessOpenGLStruct* frame) {
    if (!Usable(frame) || frame->numInputTextures < 1 || !Usable(frame->inputTextures) ||
        !Usable(frame->inputTextures[0]))
        return Fail();
    // Only the first input texture is drawn.
    const FFGLTextureStruct& input = *frame->inputTextures[0];
    // Nonzero image sizes and hardware sizes at least as large keep the scale divisors nonzero and
    // each scale component at most 1.
    if (input.Width == 0 || input.Height == 0 || input.HardwareWidth < input.Width ||
        input.HardwareHeight < input.Height || !glIsTexture(input.Handle))
        return Fail();
    // The program and vertex array belong to the context that was current at instantiation, so any
    // other current context fails.
    if (instance->context != glXGetCurrentContext() || !instance->program) return Fail();
#if TEST_PLUGIN_FAULT == FAULT_HANG_IN_FRAME
    if (++instance->frames > 3)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
#if TEST_PLUGIN_FAULT == FAULT_LEAK_TARGET_LATE
    // Past its first hundred frames: slower than any first use of a setting.
    if (++instance->frames > 100 && instance->frames % 20 == 0) {
        GLint previousTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        GLuint leaked = 0;
        glGenTextures(1, &leaked);
        glBindTexture(GL_TEXTURE_2D, leaked);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    }
#endif

    GLint program = 0, vertexArray = 0, activeUnit = 0, texture = 0, drawFramebuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    const GLboolean blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
    // The texture binding is per unit, so unit 0 is made active before its binding is read. Later,
    // the texture is rebound before the active unit is restored, which puts it back on unit 0.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);

    // Draws into the framebuffer named in the frame record, not whatever the host left bound.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame->HostFBO);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(instance->program);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    // Uniform locations are looked up on every frame. The sampler reads unit 0, where the input
    // was just bound.
    glUniform1i(glGetUniformLocation(instance->program, "image"), 0);
    glUniform1f(glGetUniformLocation(instance->program, "gain"), Sanitised(instance, 0));
    glUniform1f(glGetUniformLocation(instance->program, "mode"), Sanitised(instance, 1));
    // Width 640 with HardwareWidth 1024 gives 0.625, so only the filled part of the texture is
    // sampled.
    glUniform2f(glGetUniformLocation(instance->program, "scale"), float(input.Width) / float(input.HardwareWidth),
                float(input.Height) / float(input.HardwareHeight));
    glBindVertexArray(instance->vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // State is restored after the draw, in roughly the reverse of the order it was changed.
    glBindVertexArray(GLuint(vertexArray));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(activeUnit));
    glUseProgram(GLuint(program));
    if (blend) glEnable(GL_BLEND);
    if (scissor) glEnable(GL_SCISSOR_TEST);
#if TEST_PLUGIN_FAULT == FAULT_LEAVE_FRAMEBUFFER
    (void)drawFramebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
#else
    // Rebinds the draw framebuffer that was bound before the frame.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
#endif
    return Answer(FF_SUCCESS);
}

FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    if (!Usable(viewport)) return Fail();
    if (!gGlewTried) {
        gGlewTried = true;
        glewExperimental = GL_TRUE;
        gGlewLoaded = glewInit() == GLEW_OK;
        // Drains any GL errors that glewInit left queued, so they are not reported against later
        // calls.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    if (!gGlewLoaded) return Fail();
#if TEST_PLUGIN_FAULT == FAULT_REFUSE_INSTANCES
    return Fail();
#endif
    // nothrow new lets an allocation failure become FF_FAIL instead of an exception thrown through
    // the C entry point.
    auto* instance = new (std::nothrow) Instance();
    if (!instance) return Fail();
    for (FFUInt32 i = 0; i < kParamCount; ++i) instance->values[i] = kParams[i].defaultValue;
    instance->viewport = *viewport;
    // Records the context current at creation. Process and Release touch GL objects only while
    // this same context is current.
    instance->context = glXGetCurrentContext();
    // The instance never entered gLive, so deleting it here leaves no handle behind.
    if (!Build(instance)) {
#if TEST_PLUGIN_FAULT != FAULT_PARTIAL_ON_FAILURE
        Release(instance);
#endif
        delete instance;
        return Fail();
    }
    // Only a fully built instance becomes a handle that plugMain accepts.
    gLive.insert(instance);
    return AnswerPointer(instance);
}

// Instance-less queries on the parameter table.
FFMixed Query(FFUInt32 code, FFMixed input) {
    // An unknown index answers a null name or FF_FAIL, depending on the code.
    const FFUInt32 index = input.UIntValue;
    const bool known = index < kParamCount;
    switch (code) {
    case FF_GET_PARAMETER_NAME: return known ? AnswerPointer(kParams[index].name) : AnswerPointer(nullptr);
    case FF_GET_PARAMETER_DEFAULT: return known ? Answer(Bits(kParams[index].defaultValue)) : Fail();
    case FF_GET_PARAMETER_TYPE: return known ? Answer(kParams[index].type) : Fail();
    case FF_GET_NUM_PARAMETER_ELEMENTS:
        // A standard parameter reports 1 element and Mode reports 3.
        return known ? Answer(kParams[index].optionCount ? kParams[index].optionCount : 1) : Fail();
    case FF_GET_PARAMETER_USAGE: return known ? Answer(0) : Fail();
    case FF_GET_PARAMETER_VISIBILITY: return known ? Answer(1) : Fail();
    case FF_GET_NUM_FILE_EXTENSIONS:
    case FF_GET_NUM_ELEMENT_SEPARATORS: return Answer(0);
    default: return Fail();
    }
}

// Name queries signal failure with a null pointer, and default queries with FF_FAIL. A name is an
// option's text, or "" for a standard parameter. A default is the element index as float bits
// (element 2 gives 2.0f), or 0.0f for a standard parameter.
FFMixed ElementQuery(FFUInt32 code, const GetParamElementStruct* record) {
    if (!Usable(record) || record->ParameterNumber >= kParamCount) return code == FF_GET_PARAM_ELEMENT_NAME ? AnswerPointer(nullptr) : Fail();
    const ParamSpec& spec = kParams[record->ParameterNumber];
    const FFUInt32 elements = spec.optionCount ? spec.optionCount : 1;
    if (record->ElementNumber >= elements) return code == FF_GET_PARAM_ELEMENT_NAME ? AnswerPointer(nullptr) : Fail();
    if (code == FF_GET_PARAM_ELEMENT_NAME) return AnswerPointer(spec.optionCount ? spec.options[record->ElementNumber] : "");
    return Answer(Bits(spec.optionCount ? float(record->ElementNumber) : 0.0f));
}

}  // namespace

// Takes the host's log callback and ignores it.
extern "C" __attribute__((visibility("default"))) void SetLogCallback(LogCallbackFn) {}

extern "C" __attribute__((visibility("default"))) FFMixed plugMain(FFUInt32 code, FFMixed input, FFInstanceID handle) {
    // The handle is checked against gLive before any use. A handle not in the set becomes nullptr,
    // so the instance-only codes below fail.
    Instance* instance = gLive.count(static_cast<Instance*>(handle)) ? static_cast<Instance*>(handle) : nullptr;
    switch (code) {
    case FF_GET_INFO: return AnswerPointer(&gInfo);
    case FF_GET_EXTENDED_INFO: return AnswerPointer(&gExtended);
    case FF_INITIALISE_V2:
    case FF_DEINITIALISE: return Answer(FF_SUCCESS);
    case FF_GET_NUM_PARAMETERS: return Answer(kParamCount);
    case FF_GET_PLUGIN_CAPS:
        switch (input.UIntValue) {
        case FF_CAP_SET_TIME:
        case FF_CAP_MINIMUM_INPUT_FRAMES:
        // Answers 1 for these three capabilities and 0 for any other.
        case FF_CAP_MAXIMUM_INPUT_FRAMES: return Answer(1);
        default: return Answer(0);
        }
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAMETER_DEFAULT:
    case FF_GET_PARAMETER_TYPE:
    case FF_GET_NUM_PARAMETER_ELEMENTS:
    case FF_GET_PARAMETER_USAGE:
    case FF_GET_PARAMETER_VISIBILITY:
    case FF_GET_NUM_FILE_EXTENSIONS:
    case FF_GET_NUM_ELEMENT_SEPARATORS: return Query(code, input);
    case FF_GET_PARAM_ELEMENT_NAME:
    case FF_GET_PARAM_ELEMENT_DEFAULT:
#if TEST_PLUGIN_FAULT == FAULT_NULL_RECORD
        if (instance && code == FF_GET_PARAM_ELEMENT_NAME) {
            const auto* record = static_cast<const GetParamElementStruct*>(input.PointerValue);
            return record->ParameterNumber < kParamCount ? AnswerPointer(kParams[record->ParameterNumber].name)
                                                         : AnswerPointer(nullptr);
        }
#endif
        return ElementQuery(code, static_cast<const GetParamElementStruct*>(input.PointerValue));
    case FF_GET_RANGE: {
        auto* range = static_cast<RangeStruct*>(input.PointerValue);
        if (!Usable(range)) return Fail();
        range->min = 0.0f;
        // The range is 0..2 for an option parameter and 0..1 otherwise. This includes parameter
        // numbers past the table, which still succeed.
        range->max = range->parameterNumber < kParamCount && kParams[range->parameterNumber].optionCount ? 2.0f : 1.0f;
        return Answer(FF_SUCCESS);
    }
    case FF_GET_THUMBNAIL: {
        auto* thumbnail = static_cast<GetThumbnailStruct*>(input.PointerValue);
        // Reports a zero size and then fails, so no thumbnail is offered.
        if (Usable(thumbnail)) thumbnail->width = thumbnail->height = 0;
        return Fail();
    }
    case FF_INSTANTIATE_GL: return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    case FF_GET_PARAMETER_GROUP: {
        const auto* record = static_cast<const GetStringStruct*>(input.PointerValue);
        // Succeeds without writing anything into the buffer.
        return Usable(record) && Usable(record->buffer) && record->maxToWrite ? Answer(FF_SUCCESS) : Fail();
    }
    default: break;
    }

    // Everything below needs a live instance.
    if (!instance) return Fail();
    switch (code) {
    case FF_DEINSTANTIATE_GL:
        // The instance leaves gLive before it is freed, so any later call with this handle is
        // rejected.
        gLive.erase(instance);
        Release(instance);
        delete instance;
        return Answer(FF_SUCCESS);
    case FF_PROCESS_OPENGL: return Process(instance, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
    case FF_SET_PARAMETER: {
        const auto* record = static_cast<const SetParameterStruct*>(input.PointerValue);
        if (!Usable(record) || record->ParameterNumber >= kParamCount) return Fail();
        // The new value arrives as float bits in UIntValue, and memcpy copies them unchanged. No
        // range is checked here, because Sanitised applies the limits when the value is read.
        std::memcpy(&instance->values[record->ParameterNumber], &record->NewParameterValue.UIntValue, sizeof(float));
        return Answer(FF_SUCCESS);
    }
    case FF_GET_PARAMETER: {
        if (input.UIntValue >= kParamCount) return Fail();
#if TEST_PLUGIN_FAULT == FAULT_FLOAT_BITS
        return Answer(FFUInt32(std::fabs(instance->values[input.UIntValue]) * 100.0f));
#else
        // Returns the stored bits unclamped, so the host reads back exactly what it set.
        return Answer(Bits(instance->values[input.UIntValue]));
#endif
    }
    case FF_GET_PARAMETER_DISPLAY:
        if (input.UIntValue >= kParamCount) return Fail();
        std::memset(gDisplay, 0, sizeof gDisplay);
        // Formats the sanitised value with %f, truncated to fit 16 bytes: 0.75 gives "0.750000".
        std::snprintf(gDisplay, sizeof gDisplay, "%f", double(Sanitised(instance, input.UIntValue)));
        return AnswerPointer(gDisplay);
    // Only input 0 exists, and it is reported as 1.
    case FF_GET_INPUT_STATUS: return input.UIntValue == 0 ? Answer(1) : Fail();
    case FF_SET_TIME: {
        const auto* time = static_cast<const double*>(input.PointerValue);
        if (!Usable(time)) return Fail();
        instance->time = *time;
        return Answer(FF_SUCCESS);
    }
    case FF_RESIZE: {
        const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (!Usable(viewport)) return Fail();
        instance->viewport = *viewport;
        return Answer(FF_SUCCESS);
    }
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_SET_SAMPLERATE: return Answer(FF_SUCCESS);
    case FF_SET_BEATINFO:
#if TEST_PLUGIN_FAULT == FAULT_HANG_ON_PHASE
        if (Usable(input.PointerValue) && static_cast<const SetBeatinfoStruct*>(input.PointerValue)->barPhase > 1.0f)
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
        // Succeeds for any usable pointer. The beat info is not stored.
        return Usable(input.PointerValue) ? Answer(FF_SUCCESS) : Fail();
    case FF_SET_HOSTINFO: return Usable(input.PointerValue) ? Answer(FF_SUCCESS) : Fail();
    case FF_SET_PARAM_ELEMENT_VALUE: {
        const auto* record = static_cast<const SetParamElementValueStruct*>(input.PointerValue);
        if (!Usable(record) || record->ParameterNumber >= kParamCount) return Fail();
        const ParamSpec& spec = kParams[record->ParameterNumber];
        // The element index is checked against the element count, but nothing is stored.
        return record->ElementNumber < (spec.optionCount ? spec.optionCount : 1) ? Answer(FF_SUCCESS) : Fail();
    }
    case FF_GET_PARAMETER_EVENTS: {
        auto* record = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (!Usable(record)) return Fail();
        // This plugin never reports parameter events.
        record->numEvents = 0;
        return Answer(FF_SUCCESS);
    }
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        const auto* record = static_cast<const GetStringStruct*>(input.PointerValue);
        if (!Usable(record) || !Usable(record->buffer) || record->maxToWrite == 0) return Fail();
        if (record->parameterNumber < kParamCount) {
            const char* name = kParams[record->parameterNumber].name;
            // Copies the shorter of the name's length and maxToWrite: "Gain" into an 8-byte buffer
            // copies 4 bytes. An unknown parameter number still succeeds and leaves the buffer as
            // it was.
            std::memcpy(record->buffer, name, std::min<size_t>(std::strlen(name), record->maxToWrite));
        }
        return Answer(FF_SUCCESS);
    }
    default: return Fail();
    }
}
