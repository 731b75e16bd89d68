// The child side of fxhost validate: what every group stands on. A recorder
// for the result lines, the host's stage with its decoy GL state, a census of
// GL objects, debug output, and a harness that drives the plugin.
#pragma once

#include <GL/glew.h>

#include "DebugMessages.h"
#include "GLContext.h"
#include "PluginLibrary.h"
#include "PluginQuery.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {
namespace validate {

// Writes check and figure lines to the results file, flushed one by one.
class Recorder {
public:
    bool Open(const std::string& path);
    ~Recorder();
    void Check(const std::string& check, bool passed, const std::string& expected, const std::string& seen);
    void Figure(const std::string& name, const std::string& value);
    // What is about to run: the parent names the last one when the group
    // process dies.
    void Progress(const std::string& text);
    bool AllPassed() const { return failures_ == 0; }

private:
    std::FILE* file_ = nullptr;
    int failures_ = 0;
};

// Many cases behind one check line: the line names the first failing case
// and how many failed.
class Tally {
public:
    Tally(Recorder& recorder, std::string check, std::string expected)
        : recorder_(recorder), check_(std::move(check)), expected_(std::move(expected)) {}
    ~Tally();
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;

    // One case; false cases count as failures with `seen` describing them.
    bool Expect(bool ok, const std::string& seen);
    void Fail(const std::string& seen) { Expect(false, seen); }
    int Failures() const { return failures_; }

private:
    Recorder& recorder_;
    std::string check_, expected_, firstSeen_;
    int cases_ = 0, failures_ = 0;
};

// splitmix64: the same sequence for the same seed on every platform. The
// seed is mixed first: the raw stream of seed n + 1 is that of seed n one
// number later, and runs that draw a varying count per step fall back into
// step with each other.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(Mix(seed)) {}
    static uint64_t Mix(uint64_t value);
    uint64_t Next();
    double Uniform();                    // [0, 1)
    int Below(int bound);                // [0, bound)
    float Float(float low, float high);  // [low, high)

private:
    uint64_t state_;
};

// Live GL objects of the current context among the first names, per kind.
struct Census {
    static constexpr unsigned kNames = 4096;
    static constexpr int kKinds = 11;
    int counts[kKinds] = {};
    std::vector<uint32_t> names[kKinds];  // the live names, ascending
    static Census Take();
    static const char* KindName(int kind);
    // Empty when equal, else what appeared or went, e.g. "textures +1 (7)".
    std::string Difference(const Census& after) const;
};

// Debug output: errors and high-severity messages of any type.
float BitsToFloat(FFUInt32 bits);
FFUInt32 FloatToBits(float value);
std::string FloatText(float value);
std::string Hex(uint64_t value);
uint64_t Raw(FFMixed answer);

// The host's framebuffer and input texture, and the decoy state a host in
// the wild leaves around a plugin call. Needs its context current.
// A host's stencil settings left in odd states: a test on, writes masked
// off, unusual functions, operations and clear value. SetStencilDecoys
// sets them; StencilDecoys lists what a plugin must leave as it found
// (the references read back clamped to the bound framebuffer's stencil
// bits, which a host's may lack: not listed).
struct StencilDecoy {
    const char* what;
    GLenum name;
    GLint set;
};
void SetStencilDecoys();
const std::vector<StencilDecoy>& StencilDecoys();

class HostStage {
public:
    static constexpr FFUInt32 kMarginLeft = 3, kMarginRight = 5, kMarginBottom = 2, kMarginTop = 7;

    // Builds the host's objects for a viewport of width x height and an input
    // of inputWidth x inputHeight with a larger hardware size (padded when
    // pad). false + error text.
    bool Arrange(FFUInt32 width, FFUInt32 height, FFUInt32 inputWidth, FFUInt32 inputHeight, bool pad,
                 std::string* error);
    void Release();  // safe when empty, safe twice

    FFGLViewportStruct Viewport() const { return {kMarginLeft, kMarginBottom, width_, height_}; }
    FFGLTextureStruct InputRecord() const;

    // Draws frame `frame` of a moving matte into the input texture.
    void UploadInput(int frame);
    // Clears the host target to the sentinel (when clear), then sets the decoy
    // state: host framebuffers, offset viewport, program, vertex array, array
    // buffer, a texture on every unit, active unit 3, clear colour, blending,
    // scissor and pixel alignment.
    void SetDecoy(bool clear);
    // Empty when everything is as SetDecoy left it and no GL error is
    // pending; else one "what: seen (host set ...)" per difference.
    std::string CheckDecoy() const;
    // Every margin pixel holds the sentinel; else where one does not.
    std::string CheckMargins() const;
    // Every viewport pixel is finite, 0 <= a <= 1 and 0 <= rgb <= a (1e-3).
    std::string CheckOutput() const;

    FFUInt32 Process(const PluginLibrary& library, FFInstanceID instance, const ProcessOpenGLStruct& frame);
    // Code 17 with the input texture and the host framebuffer.
    FFUInt32 ProcessFrame(const PluginLibrary& library, FFInstanceID instance);

    FFGLuint HostFramebuffer() const { return hostFbo_; }
    int TextureUnits() const { return units_; }

private:
    std::vector<float> ReadHost(int x, int y, int w, int h) const;

    FFUInt32 width_ = 0, height_ = 0, inputWidth_ = 0, inputHeight_ = 0, hardwareWidth_ = 0, hardwareHeight_ = 0;
    FFGLuint hostTexture_ = 0, hostFbo_ = 0, readTexture_ = 0, readFbo_ = 0, inputTexture_ = 0;
    FFGLuint program_ = 0, vertexArray_ = 0, buffer_ = 0;
    std::vector<FFGLuint> unitTextures_;
    int units_ = 0;
};

// One validation group's run: the plugin, a debug context and the stage.
class Harness {
public:
    Harness(Recorder& out, int runLevel, uint64_t seed) : recorder(out), level(runLevel), rng(seed) {}
    ~Harness();

    // Loads the plugin, code 34, a debug GL context made current, the host's
    // GL functions, the debug log, and the parameter table. Records a failed
    // check and answers false when any step fails.
    bool Open(const std::string& path, bool describe = true);
    // The stage for a viewport and input size (hardware size padded).
    bool Arrange(FFUInt32 width, FFUInt32 height);
    // Code 18 on the stage's viewport with the decoy set, then host info.
    FFInstanceID Instantiate();
    // Instantiate, recording a check of its success.
    FFInstanceID InstantiateChecked();
    // Time, beat and code 17 on the current input. Answers code 17's result.
    FFUInt32 Frame(FFInstanceID instance, int frame, double fps = 30.0);
    void Deinstantiate(FFInstanceID instance);
    // Frame, then what is wrong with it: empty when code 17 answered success
    // and every viewport pixel is a finite premultiplied colour.
    std::string FrameProblem(FFInstanceID instance, int frame);
    // Debug messages since the last call (errors and high severity).
    std::vector<std::string> DebugMessagesSince();
    // A check that the debug output reported nothing during the group.
    void CheckDebugOutput(const std::string& during);

    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance) const { return library->Call(code, input, instance); }
    FFMixed CallValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance = nullptr) const {
        return library->CallValue(code, value, instance);
    }
    FFMixed CallPointer(FFUInt32 code, const void* pointer, FFInstanceID instance = nullptr) const {
        return library->CallPointer(code, pointer, instance);
    }
    bool SetFloat(FFInstanceID instance, FFUInt32 index, float value) const;

    Recorder& recorder;
    int level;
    Rng rng;
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<GLContext> context;
    DebugMessages debug{true};  // errors and high-severity messages
    HostStage stage;
    PluginDescription description;
    long maxBuilds = -1;  // the soak's limit on builds after warm-up; -1: none
};

// The groups (each in ValidateGroup*.cpp).
void RunRegistration(Harness& h);
void RunLifecycle(Harness& h);
void RunHostState(Harness& h);
void RunParameters(Harness& h);
void RunCallOrder(Harness& h);
void RunSizes(Harness& h);
void RunContexts(Harness& h);
void RunFaults(Harness& h);
void RunSoak(Harness& h);
void RunFuzz(Harness& h);

// Scales a count from its level-1 value to its level-10 value.
int ByLevel(int level, int atOne, int atTen);

}  // namespace validate
}  // namespace fxhost
