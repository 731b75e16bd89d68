// The window's picture and the stretched input.
#include "Presenter.h"

#include "HostProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace fxhost {

namespace {

// Draws a quad with no vertex attributes. gl_VertexID 0 to 3 give the corners (0,0), (1,0), (0,1),
// (1,1), which as a triangle strip fill rect. uv equals the corner.
const char* const kVertexSource = R"(#version 410 core
uniform vec4 rect;  // corners in clip space: x0, y0, x1, y1
out vec2 uv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    uv = corner;
    gl_Position = vec4(mix(rect.xy, rect.zw, corner), 0.0, 1.0);
}
)";

// Premultiplied over the background: colour + (1 - alpha) * background.
const char* const kFragmentSource = R"(#version 410 core
uniform sampler2D picture;
uniform vec4 region;  // the picture's origin and size in the texture's coordinates
uniform int checkerboard;
uniform float checkerSide;
in vec2 uv;
out vec4 colour;
void main() {
    vec4 c = texture(picture, region.xy + uv * region.zw);
    vec2 square = floor(gl_FragCoord.xy / checkerSide);
    float grey = mod(square.x + square.y, 2.0) < 1.0 ? 0.4 : 0.6;
    vec3 background = checkerboard != 0 ? vec3(grey) : vec3(0.0);
    colour = vec4(c.rgb + (1.0 - c.a) * background, 1.0);
}
)";

}  // namespace

// Finds the largest rectangle with the picture's aspect ratio that fits the window, centred.
// Example: a 1280x720 picture in a 1000x1000 window gives scale min(0.78125, 1.389) = 0.78125, so
// 1000x563 (562.5 rounds up), placed at x 0 and y (1000-563)/2 = 218. Any non-positive size
// returns the rect unchanged.
PictureRect FitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
    PictureRect rect;
    if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return rect;
    const double scale = std::min(double(windowWidth) / pictureWidth, double(windowHeight) / pictureHeight);
    // The floor of 1 keeps at least one pixel when the scale is tiny.
    rect.width = std::max(1, int(std::lround(pictureWidth * scale)));
    rect.height = std::max(1, int(std::lround(pictureHeight * scale)));
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

bool Presenter::Create(std::string* error) {
    // Releasing first lets Create be called again without leaking the old program and vertex
    // array.
    Release();
    program_ = BuildHostProgram(kVertexSource, kFragmentSource, "the player's picture", error);
    if (!program_) return false;
    rectLocation_ = glGetUniformLocation(program_, "rect");
    regionLocation_ = glGetUniformLocation(program_, "region");
    checkerLocation_ = glGetUniformLocation(program_, "checkerboard");
    pictureLocation_ = glGetUniformLocation(program_, "picture");
    // checkerSide never changes, so it is set once. The program must be bound to set it.
    glUseProgram(program_);
    glUniform1f(glGetUniformLocation(program_, "checkerSide"), float(kCheckerSide));
    glUseProgram(0);
    glGenVertexArrays(1, &vertexArray_);  // core profiles draw with one bound
    return true;
}

void Presenter::Release() {
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    // Zeroing lets a second Release, or Draw after a failed Create, find nothing to delete.
    program_ = vertexArray_ = 0;
}

void Presenter::Draw(const HostSurface& surface, int windowWidth, int windowHeight, bool checkerboard) {
    // Draws into the default framebuffer and first resets state the plugin may have left:
    // blending, scissor, depth test and colour mask. Otherwise the picture could be clipped or
    // blended.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // The black clear shows as bars around the fitted picture.
    glClear(GL_COLOR_BUFFER_BIT);

    const int width = int(surface.Width()), height = int(surface.Height());
    const PictureRect rect = FitPicture(width, height, windowWidth, windowHeight);
    // The host texture is the picture plus its margins. region selects only the width-by-height
    // picture inside it, starting kMarginLeft and kMarginBottom in, so uv 0 to 1 never samples the
    // margins.
    const float hostWidth = float(width + int(HostSurface::kMarginLeft + HostSurface::kMarginRight));
    const float hostHeight = float(height + int(HostSurface::kMarginBottom + HostSurface::kMarginTop));
    // Maps window pixels to clip space: 0 becomes -1 and windowWidth becomes +1. With a width of
    // 1000, x 500 becomes 0.
    const auto clipX = [windowWidth](int x) { return 2.0f * float(x) / float(windowWidth) - 1.0f; };
    const auto clipY = [windowHeight](int y) { return 2.0f * float(y) / float(windowHeight) - 1.0f; };
    glUseProgram(program_);
    glUniform4f(rectLocation_, clipX(rect.x), clipY(rect.y), clipX(rect.x + rect.width), clipY(rect.y + rect.height));
    glUniform4f(regionLocation_, float(HostSurface::kMarginLeft) / hostWidth,
                float(HostSurface::kMarginBottom) / hostHeight, float(width) / hostWidth, float(height) / hostHeight);
    glUniform1i(checkerLocation_, checkerboard ? 1 : 0);
    glUniform1i(pictureLocation_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, surface.HostTexture());
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The caller's framebuffer and texture bindings are saved here and restored below, so drawing
// state outside is unchanged.
void InputStretch::Upload(const HostSurface& surface, const uint8_t* rgba, FFUInt32 width, FFUInt32 height) {
    GLint drawFbo = 0, readFbo = 0, bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const FFGLTextureStruct input = surface.InputTexture();
    // The staging texture and its framebuffer are rebuilt only when the frame's size changes.
    if (!texture_ || width != width_ || height != height_) {
        Release();
        texture_ = MakeHostTexture(GL_RGBA8, GLsizei(width), GLsizei(height), GL_LINEAR, GL_UNSIGNED_BYTE, nullptr);
        sourceFbo_ = MakeHostFramebuffer(texture_);
        width_ = width;
        height_ = height;
    }
    // The framebuffer is rebuilt whenever the surface's input texture changes handle.
    if (target_ != input.Handle) {
        if (targetFbo_) glDeleteFramebuffers(1, &targetFbo_);
        targetFbo_ = MakeHostFramebuffer(input.Handle);
        target_ = input.Handle;
    }
    // No unpack buffer, so rgba is read as a client pointer. Alignment 4 with row length 0 reads
    // tightly packed RGBA rows, since 4-byte pixels always meet that alignment.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    // Rows arrive top-down: the blit turns them over.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sourceFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFbo_);
    glDisable(GL_SCISSOR_TEST);
    // Giving the source rows from height down to 0 flips them. The destination is the whole input
    // texture, so the frame is stretched to its size whatever the aspect ratio, with linear
    // filtering.
    glBlitFramebuffer(0, GLint(height), GLint(width), 0, 0, 0, GLint(input.Width), GLint(input.Height),
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
}

void InputStretch::Release() {
    if (sourceFbo_) glDeleteFramebuffers(1, &sourceFbo_);
    if (targetFbo_) glDeleteFramebuffers(1, &targetFbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    // Zeroing the handles and size makes the next Upload rebuild everything.
    texture_ = sourceFbo_ = targetFbo_ = target_ = 0;
    width_ = height_ = 0;
}

}  // namespace fxhost
