// The host framebuffer, input texture and host GL state around code 17.
#include "HostSurface.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace fxhost {

namespace {

// Side of the texture behind readFbo_, which is bound for reading during a frame only so that its
// binding can be checked; its pixels are never read.
constexpr GLsizei kReadTargetSide = 4;

// For example 100 gives (163 / 64) * 64 + 64 = 192, and 64 gives 128.
FFUInt32 PaddedSize(FFUInt32 size) {
    // A whole number of 64-texel tiles plus one more, as hosts with pooled
    // textures hand out: never equal to the picture size.
    return (size + 63) / 64 * 64 + 64;
}

// pixels * 4 bytes, each pixel a copy of `colour`.
std::vector<uint8_t> Filled(size_t pixels, const uint8_t colour[4]) {
    std::vector<uint8_t> data(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&data[i * 4], colour, 4);
    return data;
}

GLint GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Compares one piece of state and notes the difference.
void Expect(std::ostringstream& report, const char* what, GLint actual, GLint expected) {
    // One line per difference, as "WHAT is ACTUAL (host set EXPECTED)".
    if (actual != expected) report << what << " is " << actual << " (host set " << expected << ")\n";
}

}  // namespace

// The storage is always RGBA; with pixels null its content is undefined. Leaves GL_TEXTURE_2D on
// the active unit bound to 0, not to what was bound before.
GLuint MakeHostTexture(GLenum internalFormat, GLsizei width, GLsizei height, GLint filter, GLenum type,
                       const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, type, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Leaves GL_FRAMEBUFFER bound to 0 whether or not the framebuffer is complete.
GLuint MakeHostFramebuffer(GLuint texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    return framebuffer;
}

// Release first, so calling Create again deletes the objects of the earlier size; on failure every
// name and size is 0 again.
bool HostSurface::Create(FFUInt32 width, FFUInt32 height, std::string* error) {
    Release();
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        *error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is not usable";
        return false;
    }
    width_ = width;
    height_ = height;
    hardwareWidth_ = PaddedSize(width);
    hardwareHeight_ = PaddedSize(height);
    // Clears errors left by earlier code, so the single glGetError below reflects only this
    // creation.
    while (glGetError() != GL_NO_ERROR) {
    }

    // The host target holds the viewport plus the margins: for 640x480 it is 648x489.
    const FFUInt32 hostWidth = width + kMarginLeft + kMarginRight;
    const FFUInt32 hostHeight = height + kMarginBottom + kMarginTop;
    hostTexture_ = MakeHostTexture(GL_RGBA8, GLsizei(hostWidth), GLsizei(hostHeight), GL_NEAREST, GL_UNSIGNED_BYTE, nullptr);
    hostFbo_ = MakeHostFramebuffer(hostTexture_);
    readTexture_ = MakeHostTexture(GL_RGBA8, kReadTargetSide, kReadTargetSide, GL_NEAREST, GL_UNSIGNED_BYTE, nullptr);
    readFbo_ = MakeHostFramebuffer(readTexture_);

    // The padding is read from client memory in tightly packed rows; RGBA8 rows are always a
    // multiple of 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The whole hardware-size texture starts as kPadding; UploadInput later overwrites only the
    // width x height corner at the origin, so the rest keeps the padding.
    const std::vector<uint8_t> padding = Filled(size_t(hardwareWidth_) * hardwareHeight_, kPadding);
    inputTexture_ = MakeHostTexture(GL_RGBA8, GLsizei(hardwareWidth_), GLsizei(hardwareHeight_), GL_LINEAR, GL_UNSIGNED_BYTE,
                                    padding.data());

    const uint8_t unitColours[2][4] = {{0x40, 0x80, 0xC0, 0xFF}, {0xC0, 0x80, 0x40, 0xFF}};
    // 1x1 textures that PrepareFrame binds on units 13 and 14 and CheckHostState expects to find
    // there.
    for (int i = 0; i < 2; ++i) unitTextures_[i] = MakeHostTexture(GL_RGBA8, 1, 1, GL_NEAREST, GL_UNSIGNED_BYTE, unitColours[i]);

    const GLenum glError = glGetError();
    if (!hostFbo_ || !readFbo_ || glError != GL_NO_ERROR) {
        std::ostringstream text;
        text << "cannot create the host framebuffer and input texture";
        if (glError != GL_NO_ERROR) text << " (GL error 0x" << std::hex << glError << ")";
        else text << " (framebuffer incomplete)";
        *error = text.str();
        // Deletes whatever was made before the failure and zeroes every name and size.
        Release();
        return false;
    }
    return true;
}

void HostSurface::Release() {
    // glDelete* ignores names of 0, so this is safe on any partial state.
    const GLuint framebuffers[] = {hostFbo_, readFbo_};
    const GLuint textures[] = {hostTexture_, readTexture_, inputTexture_, unitTextures_[0], unitTextures_[1]};
    // The arrays were copied before the names are zeroed below, so the deletes get the real names.
    if (hostFbo_ || readFbo_) glDeleteFramebuffers(2, framebuffers);
    if (hostTexture_ || readTexture_ || inputTexture_ || unitTextures_[0] || unitTextures_[1])
        glDeleteTextures(5, textures);
    hostFbo_ = readFbo_ = 0;
    hostTexture_ = readTexture_ = inputTexture_ = 0;
    unitTextures_[0] = unitTextures_[1] = 0;
    width_ = height_ = hardwareWidth_ = hardwareHeight_ = 0;
}

// The viewport sits kMarginLeft across and kMarginBottom up inside the host target.
FFGLViewportStruct HostSurface::Viewport() const { return FFGLViewportStruct{kMarginLeft, kMarginBottom, width_, height_}; }

FFGLTextureStruct HostSurface::InputTexture() const {
    // Picture size first, then the larger hardware size of the texture the plugin samples.
    return FFGLTextureStruct{width_, height_, hardwareWidth_, hardwareHeight_, inputTexture_};
}

// rgba must hold width_ * height_ * 4 bytes.
void HostSurface::UploadInput(const uint8_t* rgba) {
    // Image rows run top-down; GL rows run bottom-up.
    const size_t rowBytes = size_t(width_) * 4;
    std::vector<uint8_t> flipped(rowBytes * height_);
    for (FFUInt32 y = 0; y < height_; ++y)
        std::memcpy(&flipped[size_t(height_ - 1 - y) * rowBytes], rgba + size_t(y) * rowBytes, rowBytes);
    // With no unpack buffer bound the pointer below is client memory; row length 0 means rows of
    // exactly width_ pixels.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inputTexture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                    flipped.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void HostSurface::PrepareFrame() {
    // Distinct draw and read bindings let CheckHostState notice a plugin that rebinds through
    // GL_FRAMEBUFFER, which sets both at once.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFbo_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(kSentinel[0] / 255.0f, kSentinel[1] / 255.0f, kSentinel[2] / 255.0f, kSentinel[3] / 255.0f);
    // Scissor off and all channels writable, so the clear fills the whole target, margins
    // included, with the sentinel; the viewport does not limit a clear.
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(GLint(kMarginLeft), GLint(kMarginBottom), GLsizei(width_), GLsizei(height_));
    // The loop leaves unit 14 active; the lines after it make unit 0 active again with nothing
    // bound.
    for (int i = 0; i < 2; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE13 + i));
        glBindTexture(GL_TEXTURE_2D, unitTextures_[i]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Leaves no error pending, so any error CheckHostState finds was raised during code 17.
    while (glGetError() != GL_NO_ERROR) {
    }
}

FFUInt32 HostSurface::Process(const PluginLibrary& library, FFInstanceID instance, bool withInput) {
    PrepareFrame();
    // texture and textures live on this stack frame, so the pointers in frame are valid only for
    // the call below; the other fields of frame stay zero.
    FFGLTextureStruct texture = InputTexture();
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{};
    frame.numInputTextures = withInput ? 1 : 0;
    frame.inputTextures = withInput ? textures : nullptr;
    frame.HostFBO = hostFbo_;
    // The plugin draws into hostFbo_, which PrepareFrame bound for drawing.
    const FFUInt32 answer = library.CallPointer(FF_PROCESS_OPENGL, &frame, instance).UIntValue;
    // Finished before the next frame, as a host's buffer swap bounds the
    // frames in flight: a driver that queues work (zink) would otherwise
    // hold every frame of the run in memory.
    glFinish();
    return answer;
}

std::string HostSurface::CheckHostState() const {
    std::ostringstream report;
    // PrepareFrame leaves no error pending, so any error now is the plugin's.
    if (const GLenum glError = glGetError(); glError != GL_NO_ERROR) {
        report << "GL error 0x" << std::hex << glError << std::dec << " left pending\n";
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    Expect(report, "draw framebuffer", GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(hostFbo_));
    Expect(report, "read framebuffer", GetInt(GL_READ_FRAMEBUFFER_BINDING), GLint(readFbo_));
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != GLint(kMarginLeft) || viewport[1] != GLint(kMarginBottom) || viewport[2] != GLint(width_) ||
        viewport[3] != GLint(height_)) {
        report << "viewport is (" << viewport[0] << ", " << viewport[1] << ", " << viewport[2] << ", " << viewport[3]
               << ") (host set (" << kMarginLeft << ", " << kMarginBottom << ", " << width_ << ", " << height_
               << "))\n";
    }
    // Kept to make this unit active again after the unit loop below changes it.
    const GLint activeUnit = GetInt(GL_ACTIVE_TEXTURE);
    Expect(report, "active texture unit", activeUnit - GL_TEXTURE0, 0);
    Expect(report, "current program", GetInt(GL_CURRENT_PROGRAM), 0);
    Expect(report, "vertex array", GetInt(GL_VERTEX_ARRAY_BINDING), 0);
    Expect(report, "array buffer", GetInt(GL_ARRAY_BUFFER_BINDING), 0);
    Expect(report, "pixel pack buffer", GetInt(GL_PIXEL_PACK_BUFFER_BINDING), 0);
    Expect(report, "pixel unpack buffer", GetInt(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
    // glIsEnabled answers a GLboolean, compared with GL_FALSE.
    Expect(report, "blending", glIsEnabled(GL_BLEND), GL_FALSE);
    Expect(report, "depth test", glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    Expect(report, "scissor test", glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) report << "colour write mask is not all on\n";
    GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The clear colour comes back as floats; each is compared with its sentinel byte / 255 within
    // 1e-6.
    for (int c = 0; c < 4; ++c)
        if (std::fabs(clear[c] - kSentinel[c] / 255.0f) > 1e-6f) {
            report << "clear colour changed\n";
            break;
        }

    // Reading unit bindings and texture parameters needs binding changes of our
    // own; put them back afterwards.
    // The host's textures on units 13 and 14; nothing on the other units.
    for (GLint unit = 0; unit < 32; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        const GLint expected = unit == 13 ? GLint(unitTextures_[0]) : unit == 14 ? GLint(unitTextures_[1]) : 0;
        const std::string what = "texture on unit " + std::to_string(unit);
        Expect(report, what.c_str(), GetInt(GL_TEXTURE_BINDING_2D), expected);
    }
    glActiveTexture(GLenum(activeUnit));
    // The binding on the unit the plugin left active; the input texture is bound over it to read
    // its parameters and then it is put back.
    const GLint bound = GetInt(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, inputTexture_);
    // The values MakeHostTexture set for the input texture in Create: linear filtering, clamped
    // both ways.
    const struct {
        GLenum name;
        const char* what;
        GLint expected;
    } parameters[] = {{GL_TEXTURE_MIN_FILTER, "input texture min filter", GL_LINEAR},
                      {GL_TEXTURE_MAG_FILTER, "input texture mag filter", GL_LINEAR},
                      {GL_TEXTURE_WRAP_S, "input texture wrap s", GL_CLAMP_TO_EDGE},
                      {GL_TEXTURE_WRAP_T, "input texture wrap t", GL_CLAMP_TO_EDGE}};
    for (const auto& parameter : parameters) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, parameter.name, &value);
        Expect(report, parameter.what, value, parameter.expected);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));

    std::string text = report.str();
    // Drops the last newline, so the answer is empty only when there is no difference and lines
    // are joined by newlines.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Reads a rectangle of the host framebuffer, rows bottom-up, leaving the
// read binding and pack state as they were.
std::vector<uint8_t> HostSurface::ReadHostPixels(int x, int y, int w, int h) const {
    // Both bindings are saved so that reading leaves the frame's state as it was for
    // CheckHostState.
    const GLint previousRead = GetInt(GL_READ_FRAMEBUFFER_BINDING);
    const GLint previousPack = GetInt(GL_PIXEL_PACK_BUFFER_BINDING);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hostFbo_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // w * h * 4 bytes; pack alignment 4 and row length 0 give tightly packed RGBA8 rows.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(previousPack));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return pixels;
}

void HostSurface::ReadOutput(std::vector<uint8_t>* rgba) const {
    const size_t rowBytes = size_t(width_) * 4;
    // Only the viewport area, which starts at the margins, is read.
    const std::vector<uint8_t> bottomUp =
        ReadHostPixels(GLint(kMarginLeft), GLint(kMarginBottom), GLsizei(width_), GLsizei(height_));
    // Resized to width_ * height_ * 4 bytes, then the rows are flipped back to top-down order.
    rgba->resize(bottomUp.size());
    for (FFUInt32 y = 0; y < height_; ++y)
        std::memcpy(&(*rgba)[size_t(y) * rowBytes], &bottomUp[size_t(height_ - 1 - y) * rowBytes], rowBytes);
}

bool HostSurface::MarginsUntouched() const {
    const FFUInt32 fullWidth = width_ + kMarginLeft + kMarginRight;
    const FFUInt32 fullHeight = height_ + kMarginBottom + kMarginTop;
    // The whole target: with the margins, for a 640x480 picture this is 648x489 pixels.
    const std::vector<uint8_t> pixels = ReadHostPixels(0, 0, GLsizei(fullWidth), GLsizei(fullHeight));
    for (FFUInt32 y = 0; y < fullHeight; ++y) {
        const bool rowInside = y >= kMarginBottom && y < kMarginBottom + height_;
        for (FFUInt32 x = 0; x < fullWidth; ++x) {
            // Skips the viewport, x from kMarginLeft and y from kMarginBottom over width_ x
            // height_ pixels.
            if (rowInside && x >= kMarginLeft && x < kMarginLeft + width_) continue;
            if (std::memcmp(&pixels[(size_t(y) * fullWidth + x) * 4], kSentinel, 4) != 0) return false;
        }
    }
    return true;
}

bool HostSurface::CheckFrame(const std::string& frameName, std::string* error) const {
    // State is checked first, so a state difference is reported even when the margins were also
    // drawn on.
    const std::string changed = CheckHostState();
    if (!changed.empty()) {
        *error = frameName + ": plugin left host state changed:\n" + changed;
        return false;
    }
    if (!MarginsUntouched()) {
        *error = frameName + ": plugin drew outside the host viewport";
        return false;
    }
    return true;
}

}  // namespace fxhost
