// The validation harness: recorder, census, debug log, host stage.
#include "ValidateHost.h"

#include "HostSurface.h"
#include "Validate.h"
#include "ValidateHooks.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace fxhost {
namespace validate {

namespace {

// Turns tabs and line breaks into spaces, so each record stays on one line with a fixed number of
// tab-separated fields.
std::string Clean(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Queries a single integer. The result stays 0 if the query writes nothing.
GLint GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The colour of the whole host texture, margins included, after a clearing SetDecoy. CheckMargins
// reports any other colour outside the viewport, and SetDecoy(true) must run before each frame for
// that test to hold.
constexpr float kSentinel[4] = {0.8125f, 0.1875f, 0.5625f, 0.875f};
// Left set as the clear colour for the plugin but never used by the host to clear. CheckDecoy
// reports it if it has changed.
constexpr float kDecoyClear[4] = {0.25f, 0.5f, 0.75f, 0.125f};
// The active texture unit SetDecoy leaves and CheckDecoy expects to find again.
constexpr GLint kDecoyUnit = 3;

// The host's own program: any linked program will do, it never draws.
GLuint MakeDecoyProgram() {
    const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    // Deleting the shaders after linking leaves the program holding them, so the host keeps track
    // of only the program name.
    const GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    const GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    return program;
}

}  // namespace

// Mode "w" truncates any earlier results. A false return makes RunValidateGroup exit with status
// 2.
bool Recorder::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

Recorder::~Recorder() {
    if (file_) std::fclose(file_);
}

// One "C" record holds the pass flag, the check, what was expected and what was seen. A failure is
// counted even when no file is open. Each record is flushed at once, so records already written
// stay in the file if the process then dies.
void Recorder::Check(const std::string& check, bool passed, const std::string& expected, const std::string& seen) {
    if (!passed) ++failures_;
    if (!file_) return;
    std::fprintf(file_, "C\t%d\t%s\t%s\t%s\n", passed ? 1 : 0, Clean(check).c_str(), Clean(expected).c_str(),
                 Clean(seen).c_str());
    std::fflush(file_);
}

// Flushed at once, so the last "P" line names the step under way if the process stops inside a
// plugin call.
void Recorder::Progress(const std::string& text) {
    if (!file_) return;
    std::fprintf(file_, "P\t%s\n", Clean(text).c_str());
    std::fflush(file_);
}

// An "F" record holds a named figure, such as a count of calls or frames.
void Recorder::Figure(const std::string& name, const std::string& value) {
    if (!file_) return;
    std::fprintf(file_, "F\t%s\t%s\n", Clean(name).c_str(), Clean(value).c_str());
    std::fflush(file_);
}

// Writes the Tally's single check. For example, 5 failures in 12 cases gives the first three
// joined by " | ", then "(and 2 more of 12 cases)". With no failure, seen reads "as expected in 12
// cases".
Tally::~Tally() {
    std::string seen = firstSeen_;
    if (failures_ > 3) seen += " (and " + std::to_string(failures_ - 3) + " more of " + std::to_string(cases_) + " cases)";
    recorder_.Check(check_, failures_ == 0, expected_, failures_ ? seen : "as expected in " + std::to_string(cases_) + " cases");
}

// Every call is one case. Only the first three failures add their text, but all are counted.
bool Tally::Expect(bool ok, const std::string& seen) {
    ++cases_;
    if (!ok) {
        // The first three failures are named.
        if (failures_ < 3) firstSeen_ += (failures_ ? " | " : "") + seen;
        ++failures_;
    }
    return ok;
}

// Three xor-shift and multiply steps that spread each input bit over the whole result.
// RunValidateGroup also uses it to give each group its own seed.
uint64_t Rng::Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Adds a fixed constant to the state and mixes the sum, so equal seeds repeat the same sequence.
uint64_t Rng::Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }

// The top 53 bits divided by 2^53 give a value in [0, 1).
double Rng::Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
// A bound of 0 or less returns 0 without advancing the state. Otherwise the result is the
// remainder, in [0, bound).
int Rng::Below(int bound) { return bound <= 0 ? 0 : int(Next() % uint64_t(bound)); }
float Rng::Float(float low, float high) { return low + float(Uniform()) * (high - low); }

// Reinterprets the bits through memcpy, the way FFGL passes floats as 32-bit values. FloatToBits
// is the reverse.
float BitsToFloat(FFUInt32 bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

FFUInt32 FloatToBits(float value) {
    FFUInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string FloatText(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// For example, 255 gives "0xff".
std::string Hex(uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Reads the answer as one 64-bit integer, so a result is compared with FF_SUCCESS across its full
// width.
uint64_t Raw(FFMixed answer) {
    uint64_t raw = 0;
    std::memcpy(&raw, &answer, sizeof raw);
    return raw;
}

// Geometric interpolation between the two ends, with level clamped to 1..10. For ByLevel(5, 2,
// 40): t = 4/9, and 2 × 20^(4/9) ≈ 7.57 rounds to 8. Level 1 gives 2 and level 10 gives 40.
int ByLevel(int level, int atOne, int atTen) {
    const double t = double(std::clamp(level, 1, 10) - 1) / 9.0;
    return int(std::lround(atOne * std::pow(double(atTen) / atOne, t)));
}

// Names in the same order as the tests in Take. An index out of range gives "?".
const char* Census::KindName(int kind) {
    static const char* const kinds[kKinds] = {"programs", "shaders", "buffers", "vertex arrays", "textures",
                                              "framebuffers", "renderbuffers", "queries", "samplers",
                                              "program pipelines", "transform feedbacks"};
    return kind >= 0 && kind < kKinds ? kinds[kind] : "?";
}

// Tests each name from 1 to kNames with the matching glIs* query, so objects under higher names
// are not seen. Names are pushed in rising order, which keeps each list sorted, as Difference's
// set_difference needs.
Census Census::Take() {
    using IsFn = GLboolean (*)(GLuint);
    const IsFn tests[kKinds] = {
        [](GLuint n) { return glIsProgram(n); },      [](GLuint n) { return glIsShader(n); },
        [](GLuint n) { return glIsBuffer(n); },       [](GLuint n) { return glIsVertexArray(n); },
        [](GLuint n) { return glIsTexture(n); },      [](GLuint n) { return glIsFramebuffer(n); },
        [](GLuint n) { return glIsRenderbuffer(n); }, [](GLuint n) { return glIsQuery(n); },
        [](GLuint n) { return glIsSampler(n); },      [](GLuint n) { return glIsProgramPipeline(n); },
        [](GLuint n) { return glIsTransformFeedback(n); }};
    Census census;
    for (int k = 0; k < kKinds; ++k)
        for (GLuint name = 1; name <= kNames; ++name)
            if (tests[k](name)) {
                census.names[k].push_back(name);
                ++census.counts[k];
            }
    return census;
}

// For example, 3 textures before and 5 after, with new names 7 and 9, gives "textures +2 (names
// from 7)". A kind that lost objects shows a negative change without names. An empty result means
// no count changed.
std::string Census::Difference(const Census& after) const {
    // Counts, not names: an object re-created under a new name is no leak.
    std::ostringstream text;
    for (int k = 0; k < kKinds; ++k) {
        const int change = after.counts[k] - counts[k];
        if (change == 0) continue;
        std::vector<uint32_t> added;
        std::set_difference(after.names[k].begin(), after.names[k].end(), names[k].begin(), names[k].end(),
                            std::back_inserter(added));
        if (text.tellp() > 0) text << ", ";
        text << Census::KindName(k) << " " << (change > 0 ? "+" : "") << change;
        if (change > 0 && !added.empty()) text << " (names from " << added.front() << ")";
    }
    return text.str();
}

// Release runs first, so arranging again replaces every host object. With padding, each input side
// is rounded up to a multiple of 64 and then grows by 64 more, capped at GL_MAX_TEXTURE_SIZE. For
// example, 160 becomes 256 and 90 becomes 192. The plugin sees the padded size as the hardware
// size.
bool HostStage::Arrange(FFUInt32 width, FFUInt32 height, FFUInt32 inputWidth, FFUInt32 inputHeight, bool pad,
                        std::string* error) {
    Release();
    const GLint maxSize = GetInt(GL_MAX_TEXTURE_SIZE);
    const auto padded = [&](FFUInt32 size) {
        if (!pad) return size;
        return std::min<FFUInt32>(FFUInt32(maxSize), (size + 63) / 64 * 64 + 64);
    };
    width_ = width;
    height_ = height;
    inputWidth_ = inputWidth;
    inputHeight_ = inputHeight;
    hardwareWidth_ = padded(inputWidth);
    hardwareHeight_ = padded(inputHeight);
    // Drains earlier errors so the check after creation sees only errors from this function.
    while (glGetError() != GL_NO_ERROR) {
    }
    hostTexture_ = MakeHostTexture(GL_RGBA32F, GLsizei(width + kMarginLeft + kMarginRight),
                                   GLsizei(height + kMarginBottom + kMarginTop), GL_NEAREST, GL_FLOAT, nullptr);
    hostFbo_ = MakeHostFramebuffer(hostTexture_);
    // A 4x4 target that SetDecoy binds as the read framebuffer, so a plugin that reads without
    // binding its own gets this one.
    readTexture_ = MakeHostTexture(GL_RGBA8, 4, 4, GL_NEAREST, GL_UNSIGNED_BYTE, nullptr);
    readFbo_ = MakeHostFramebuffer(readTexture_);
    inputTexture_ = MakeHostTexture(GL_RGBA8, GLsizei(hardwareWidth_), GLsizei(hardwareHeight_), GL_LINEAR,
                                    GL_UNSIGNED_BYTE, nullptr);
    program_ = MakeDecoyProgram();
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // At most 32 units. Each gets its own 1x1 texture, with a red value of unit × 7, so CheckDecoy
    // can tell if any unit's binding has changed.
    units_ = std::min(32, GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS));
    unitTextures_.resize(size_t(units_));
    for (int unit = 0; unit < units_; ++unit) {
        const uint8_t colour[4] = {uint8_t(unit * 7), 0x55, 0xAA, 0xFF};
        unitTextures_[size_t(unit)] = MakeHostTexture(GL_RGBA8, 1, 1, GL_NEAREST, GL_UNSIGNED_BYTE, colour);
    }
    const GLenum glError = glGetError();
    // An incomplete framebuffer leaves its name at 0, which is why a zero name is reported as an
    // incomplete framebuffer when no GL error is pending.
    if (!hostFbo_ || !readFbo_ || glError != GL_NO_ERROR) {
        *error = "cannot create the host's objects for " + std::to_string(width) + "x" + std::to_string(height) +
                 (glError ? " (GL error " + Hex(glError) + ")" : std::string(" (framebuffer incomplete)"));
        Release();
        return false;
    }
    // Fills the input before the first frame. It runs before SetDecoy, whose unpack alignment of 1
    // would otherwise be changed here.
    UploadInput(0);
    // Bound once, every object counts as existing for the census.
    SetDecoy(true);
    return true;
}

// GL ignores the name 0 in deletions, so releasing after a partial or failed Arrange is harmless.
// Every name is zeroed afterwards, so a second Release deletes nothing.
void HostStage::Release() {
    const GLuint framebuffers[] = {hostFbo_, readFbo_};
    glDeleteFramebuffers(2, framebuffers);
    const GLuint textures[] = {hostTexture_, readTexture_, inputTexture_};
    glDeleteTextures(3, textures);
    if (!unitTextures_.empty()) glDeleteTextures(GLsizei(unitTextures_.size()), unitTextures_.data());
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    hostTexture_ = hostFbo_ = readTexture_ = readFbo_ = inputTexture_ = program_ = vertexArray_ = buffer_ = 0;
    unitTextures_.clear();
}

// The content size next to the padded texture size, so the plugin must scale its coordinates.
FFGLTextureStruct HostStage::InputRecord() const {
    return FFGLTextureStruct{inputWidth_, inputHeight_, hardwareWidth_, hardwareHeight_, inputTexture_};
}

// At frame 0 on 160x90 the disc is centred at (120, 45) with radius 27. Alpha is 1 out to half the
// radius and falls to 0 at 1.5 times the radius. Each colour channel is multiplied by alpha, so
// the input is premultiplied.
void HostStage::UploadInput(int frame) {
    // A soft disc that moves in a circle over transparency, premultiplied.
    const double t = frame / 30.0;
    const double cx = inputWidth_ * (0.5 + 0.25 * std::cos(t * 2.1)), cy = inputHeight_ * (0.5 + 0.25 * std::sin(t * 1.7));
    const double radius = std::max(1.0, 0.3 * std::min(inputWidth_, inputHeight_));
    std::vector<uint8_t> pixels(size_t(inputWidth_) * inputHeight_ * 4);
    for (FFUInt32 y = 0; y < inputHeight_; ++y)
        for (FFUInt32 x = 0; x < inputWidth_; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            const double alpha = std::clamp(1.5 - d, 0.0, 1.0);
            uint8_t* p = &pixels[(size_t(y) * inputWidth_ + x) * 4];
            p[0] = uint8_t(std::lround(255 * alpha * (0.5 + 0.5 * x / std::max<FFUInt32>(1, inputWidth_))));
            p[1] = uint8_t(std::lround(255 * alpha * 0.6));
            p[2] = uint8_t(std::lround(255 * alpha * (0.5 + 0.5 * y / std::max<FFUInt32>(1, inputHeight_))));
            p[3] = uint8_t(std::lround(255 * alpha));
        }
    // RGBA8 rows are whole multiples of 4 bytes, so alignment 4 fits. Unbinding the unpack buffer
    // makes the pointer refer to client memory.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inputTexture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(inputWidth_), GLsizei(inputHeight_), GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves a known, unusual GL state for the plugin to run in, which CheckDecoy then compares field
// by field. With clear set, the whole host texture is first filled with the sentinel. That clear
// runs before the viewport and scissor are narrowed, and the decoy clear colour is set only after
// it.
void HostStage::SetDecoy(bool clear) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFbo_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clear) {
        // With scissoring off, the clear reaches the margins too, so CheckMargins can see any
        // write outside the viewport.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(kSentinel[0], kSentinel[1], kSentinel[2], kSentinel[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(GLint(kMarginLeft), GLint(kMarginBottom), GLsizei(width_), GLsizei(height_));
    glClearColor(kDecoyClear[0], kDecoyClear[1], kDecoyClear[2], kDecoyClear[3]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(kMarginLeft), GLint(kMarginBottom), GLsizei(width_), GLsizei(height_));
    SetStencilDecoys();
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    for (int unit = 0; unit < units_; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, unitTextures_[size_t(unit)]);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + kDecoyUnit));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Drains errors from the state changes, so any error CheckDecoy finds was raised later.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Gives the front and back faces different stencil settings. The values must match the
// StencilDecoys table, which CheckDecoy compares against.
void SetStencilDecoys() {
    glEnable(GL_STENCIL_TEST);
    glStencilFuncSeparate(GL_FRONT, GL_LEQUAL, 3, 0x0F);
    glStencilFuncSeparate(GL_BACK, GL_GREATER, 5, 0xF0);
    glStencilMaskSeparate(GL_FRONT, 0);
    glStencilMaskSeparate(GL_BACK, 0x3C);
    glStencilOpSeparate(GL_FRONT, GL_INVERT, GL_INCR, GL_DECR);
    glStencilOpSeparate(GL_BACK, GL_ZERO, GL_INCR_WRAP, GL_DECR_WRAP);
    glClearStencil(7);
}

// Each entry is the label, the GL query and the value SetStencilDecoys set, in the same order as
// its calls.
const std::vector<StencilDecoy>& StencilDecoys() {
    static const std::vector<StencilDecoy> decoys = {
        {"stencil function", GL_STENCIL_FUNC, GL_LEQUAL},
        {"stencil value mask", GL_STENCIL_VALUE_MASK, 0x0F},
        {"stencil write mask", GL_STENCIL_WRITEMASK, 0},
        {"stencil fail", GL_STENCIL_FAIL, GL_INVERT},
        {"stencil depth fail", GL_STENCIL_PASS_DEPTH_FAIL, GL_INCR},
        {"stencil pass", GL_STENCIL_PASS_DEPTH_PASS, GL_DECR},
        {"back stencil function", GL_STENCIL_BACK_FUNC, GL_GREATER},
        {"back stencil value mask", GL_STENCIL_BACK_VALUE_MASK, 0xF0},
        {"back stencil write mask", GL_STENCIL_BACK_WRITEMASK, 0x3C},
        {"back stencil fail", GL_STENCIL_BACK_FAIL, GL_ZERO},
        {"back stencil depth fail", GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_INCR_WRAP},
        {"back stencil pass", GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_DECR_WRAP},
        {"stencil clear value", GL_STENCIL_CLEAR_VALUE, 7},
    };
    return decoys;
}

// Returns an empty string when the plugin left every decoy as the host set it. Otherwise it lists
// each change as "what seen (host set value)", and a pending GL error is reported and drained
// first.
std::string HostStage::CheckDecoy() const {
    std::ostringstream report;
    const auto expect = [&](const char* what, GLint seen, GLint set) {
        if (seen != set) report << what << " " << seen << " (host set " << set << "); ";
    };
    if (const GLenum glError = glGetError(); glError != GL_NO_ERROR) {
        report << "GL error " << Hex(glError) << " pending; ";
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    expect("draw framebuffer", GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(hostFbo_));
    expect("read framebuffer", GetInt(GL_READ_FRAMEBUFFER_BINDING), GLint(readFbo_));
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    const GLint expectedBox[4] = {GLint(kMarginLeft), GLint(kMarginBottom), GLint(width_), GLint(height_)};
    if (!std::equal(box, box + 4, expectedBox))
        report << "viewport " << box[0] << "," << box[1] << "," << box[2] << "x" << box[3] << "; ";
    glGetIntegerv(GL_SCISSOR_BOX, box);
    if (!std::equal(box, box + 4, expectedBox))
        report << "scissor box " << box[0] << "," << box[1] << "," << box[2] << "x" << box[3] << "; ";
    expect("program", GetInt(GL_CURRENT_PROGRAM), GLint(program_));
    expect("vertex array", GetInt(GL_VERTEX_ARRAY_BINDING), GLint(vertexArray_));
    expect("array buffer", GetInt(GL_ARRAY_BUFFER_BINDING), GLint(buffer_));
    expect("pixel unpack buffer", GetInt(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
    expect("pixel pack buffer", GetInt(GL_PIXEL_PACK_BUFFER_BINDING), 0);
    expect("unpack alignment", GetInt(GL_UNPACK_ALIGNMENT), 1);
    expect("pack alignment", GetInt(GL_PACK_ALIGNMENT), 1);
    expect("blending", glIsEnabled(GL_BLEND), GL_TRUE);
    expect("blend source", GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    expect("blend destination", GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    expect("scissor test", glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    expect("depth test", glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    expect("stencil test", glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
    for (const StencilDecoy& s : StencilDecoys()) expect(s.what, GetInt(s.name), s.set);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) report << "colour write mask not all on; ";
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    if (!std::equal(clearColour, clearColour + 4, kDecoyClear)) report << "clear colour changed; ";
    // Read before the loop changes it, and restored afterwards so the check leaves the unit as it
    // found it.
    const GLint active = GetInt(GL_ACTIVE_TEXTURE) - GL_TEXTURE0;
    expect("active texture unit", active, kDecoyUnit);
    for (int unit = 0; unit < units_; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        const GLint bound = GetInt(GL_TEXTURE_BINDING_2D);
        if (bound != GLint(unitTextures_[size_t(unit)]))
            report << "texture on unit " << unit << " " << bound << " (host set " << unitTextures_[size_t(unit)] << "); ";
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + active));
    std::string text = report.str();
    // Drops the trailing "; " of the last entry.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

// Saves and restores the read framebuffer and pack alignment, so the decoy state CheckDecoy
// expects is kept after a read. Rows come back from the bottom up, in GL's window coordinates.
std::vector<float> HostStage::ReadHost(int x, int y, int w, int h) const {
    const GLint previousRead = GetInt(GL_READ_FRAMEBUFFER_BINDING);
    const GLint previousAlignment = GetInt(GL_PACK_ALIGNMENT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hostFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<float> pixels(size_t(w) * size_t(h) * 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return pixels;
}

// Reads the whole host texture and counts every pixel outside the viewport rectangle whose colour
// is not the sentinel, naming the first one.
std::string HostStage::CheckMargins() const {
    const int fullWidth = int(width_ + kMarginLeft + kMarginRight), fullHeight = int(height_ + kMarginBottom + kMarginTop);
    const std::vector<float> pixels = ReadHost(0, 0, fullWidth, fullHeight);
    int changed = 0;
    std::string first;
    for (int y = 0; y < fullHeight; ++y)
        for (int x = 0; x < fullWidth; ++x) {
            const bool inside = x >= int(kMarginLeft) && x < int(kMarginLeft + width_) && y >= int(kMarginBottom) &&
                                y < int(kMarginBottom + height_);
            if (inside) continue;
            const float* p = &pixels[(size_t(y) * size_t(fullWidth) + size_t(x)) * 4];
            if (std::equal(p, p + 4, kSentinel)) continue;
            if (changed++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the viewport written";
        }
    return changed ? first + " (" + std::to_string(changed) + " pixels)" : std::string();
}

// Within a tolerance of 0.001, each pixel must be finite, with alpha in [0, 1] and each colour
// channel in [0, alpha]. For example, (0.6, 0.2, 0.2, 0.5) fails because 0.6 > 0.501.
std::string HostStage::CheckOutput() const {
    const std::vector<float> pixels = ReadHost(int(kMarginLeft), int(kMarginBottom), int(width_), int(height_));
    constexpr float kTolerance = 1e-3f;
    size_t bad = 0;
    std::string first;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const float* p = &pixels[i];
        const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
        const bool valid = finite && p[3] >= -kTolerance && p[3] <= 1.0f + kTolerance && p[0] >= -kTolerance &&
                           p[1] >= -kTolerance && p[2] >= -kTolerance && p[0] <= p[3] + kTolerance &&
                           p[1] <= p[3] + kTolerance && p[2] <= p[3] + kTolerance;
        if (valid) continue;
        if (bad++ == 0) {
            std::ostringstream text;
            const size_t pixel = i / 4;
            text << "pixel (" << pixel % width_ << ", " << pixel / width_ << ") = (" << p[0] << ", " << p[1] << ", "
                 << p[2] << ", " << p[3] << ")";
            first = text.str();
        }
    }
    return bad ? first + " (" + std::to_string(bad) + " pixels not finite premultiplied colours)" : std::string();
}

FFUInt32 HostStage::Process(const PluginLibrary& library, FFInstanceID instance, const ProcessOpenGLStruct& frame) {
    const FFUInt32 answer = library.CallPointer(FF_PROCESS_OPENGL, &frame, instance).UIntValue;
    // Finished before the next frame, as a host's buffer swap bounds the
    // frames in flight (HostSurface::Process).
    glFinish();
    return answer;
}

// One input texture, rendered into the host framebuffer.
FFUInt32 HostStage::ProcessFrame(const PluginLibrary& library, FFInstanceID instance) {
    FFGLTextureStruct texture = InputRecord();
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{1, textures, hostFbo_};
    return Process(library, instance, frame);
}

// Host objects are released only if the context can still be made current. The library is
// deinitialised in any case, and the context is destroyed last.
Harness::~Harness() {
    if (context && context->MakeCurrent()) {
        stage.Release();
        debug.Uninstall();
    }
    if (library) library->CallValue(FF_DEINITIALISE, 0);
    context.reset();
}

// Steps run in order: load, silence the log, initialise, create a GL context and load its
// functions, install debug output, read the parameter table, then arrange the stage. The first
// failure records a check and returns false, and the group then does not run.
bool Harness::Open(const std::string& path, bool describe) {
    std::string error;
    library = PluginLibrary::Load(path, &error);
    if (!library) {
        recorder.Check(kPluginLoadsCheck, false, "a loadable library with plugMain and SetLogCallback", error);
        return false;
    }
    // An empty callback, so the plugin's log messages are dropped.
    if (library->SetLogCallback()) library->SetLogCallback()([](const char*) {});
    const uint64_t initialised = Raw(library->CallValue(FF_INITIALISE_V2, 0));
    if (initialised != FF_SUCCESS) {
        recorder.Check("initialise (code 34)", false, "success 0", Hex(initialised));
        return false;
    }
    // A 4.1 core context with debug output.
    context = GLContext::Create(ContextOptions{4, 1, true}, &error);
    if (!context || !context->MakeCurrent() || !LoadGLFunctions(&error)) {
        recorder.Check("host GL context", false, "a current 4.1 core debug context", error);
        return false;
    }
    if (!debug.Install(&error)) {
        recorder.Check("debug output", false, "a debug context with debug output", error);
        return false;
    }
    if (describe && !DescribePlugin(*library, nullptr, &description, &error)) {
        recorder.Check("parameter table", false, "the plugin describes its parameters", error);
        return false;
    }
    return Arrange(160, 90);
}

// Input and output have the same size. The input texture is padded.
bool Harness::Arrange(FFUInt32 width, FFUInt32 height) {
    std::string error;
    if (stage.Arrange(width, height, width, height, true, &error)) return true;
    recorder.Check("host stage " + std::to_string(width) + "x" + std::to_string(height), false, "created", error);
    return false;
}

// SetDecoy runs first, so the plugin instantiates inside the decoy state. Host info is sent only
// to an instance it accepted.
FFInstanceID Harness::Instantiate() {
    stage.SetDecoy(true);
    const FFGLViewportStruct viewport = stage.Viewport();
    const FFMixed answer = library->CallPointer(FF_INSTANTIATE_GL, &viewport);
    if (IsFailedPointer(answer)) return nullptr;
    const SetHostinfoStruct host{"fxhost validate", "1.0"};
    library->CallPointer(FF_SET_HOSTINFO, &host, answer.PointerValue);
    return answer.PointerValue;
}

FFInstanceID Harness::InstantiateChecked() {
    FFInstanceID instance = Instantiate();
    recorder.Check("instantiate (code 18)", instance != nullptr, "an instance", "FF_FAIL");
    return instance;
}

// Time is frame / fps seconds. Beats run at two per second (120 per minute), and the bar phase is
// the fraction of beats / 4. For example, 2.5 s gives 5 beats, and 1.25 bars gives a phase of
// 0.25. SetDecoy runs after the time and beat calls, just before the frame.
FFUInt32 Harness::Frame(FFInstanceID instance, int frame, double fps) {
    double time = frame / fps;
    library->CallPointer(FF_SET_TIME, &time, instance);
    const double beats = time * 2.0;
    const SetBeatinfoStruct beat{120.0f, float(beats / 4.0 - std::floor(beats / 4.0))};
    library->CallPointer(FF_SET_BEATINFO, &beat, instance);
    stage.SetDecoy(true);
    return stage.ProcessFrame(*library, instance);
}

// An empty string means the frame answered FF_SUCCESS with valid output.
std::string Harness::FrameProblem(FFInstanceID instance, int frame) {
    const FFUInt32 answer = Frame(instance, frame);
    if (answer != FF_SUCCESS) return "frame " + std::to_string(frame) + " answered " + Hex(answer);
    const std::string output = stage.CheckOutput();
    return output.empty() ? output : "frame " + std::to_string(frame) + ": " + output;
}

void Harness::Deinstantiate(FFInstanceID instance) {
    if (instance) library->CallValue(FF_DEINSTANTIATE_GL, 0, instance);
}

std::vector<std::string> Harness::DebugMessagesSince() { return debug.TakeErrors(); }

// Takes every queued message, so the next check starts empty. Only the first message is quoted,
// along with a count of the others.
void Harness::CheckDebugOutput(const std::string& during) {
    const std::vector<std::string> messages = debug.TakeErrors();
    std::string seen = messages.empty() ? "none" : messages.front();
    if (messages.size() > 1) seen += " (and " + std::to_string(messages.size() - 1) + " more)";
    recorder.Check("debug output quiet during " + during, messages.empty(), "no error or high-severity message", seen);
}

// The pointer field is cleared first, so no stray bytes remain around the 32-bit float bits stored
// after it.
bool Harness::SetFloat(FFInstanceID instance, FFUInt32 index, float value) const {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    set.NewParameterValue.PointerValue = nullptr;
    set.NewParameterValue.UIntValue = FloatToBits(value);
    return library->CallPointer(FF_SET_PARAMETER, &set, instance).UIntValue == FF_SUCCESS;
}

InterposedEntryPoints& Interposer() {
    static InterposedEntryPoints interposer;
    return interposer;
}

namespace {

// Each arming resets the count. In Count mode, failAt is -1, so calls are counted and passed
// through. In Fail mode, 0 fails every call and n fails the n-th.
void Arm(Interposed& entry, HookMode mode, long at) {
    entry.calls = 0;
    entry.counting = true;
    entry.failAt = mode == HookMode::Fail ? at : -1;
}

// Also clears any pending GL_OUT_OF_MEMORY, so it cannot surface in calls made after the scope.
void Disarm(Interposed& entry) {
    entry.counting = false;
    entry.failAt = -1;
    Interposer().outOfMemoryPending = false;
}

}  // namespace

// Wraps the interposed entry points in the same install, remove and calls shape as the GLEW hooks,
// so HookScope and RunFaults handle them alike. Without interposition, only the creation hooks are
// returned.
std::vector<HookEntry> FaultHooks() {
    std::vector<HookEntry> hooks = CreationHooks();
    if (!Interposer().present) return hooks;
    hooks.push_back({Interposer().genTextures.name,
                     [](HookMode m, long at) { Arm(Interposer().genTextures, m, at); },
                     [] { Disarm(Interposer().genTextures); }, [] { return Interposer().genTextures.calls; }});
    hooks.push_back({Interposer().texImage.name, [](HookMode m, long at) { Arm(Interposer().texImage, m, at); },
                     [] { Disarm(Interposer().texImage); }, [] { return Interposer().texImage.calls; }});
    return hooks;
}

}  // namespace validate
}  // namespace fxhost
