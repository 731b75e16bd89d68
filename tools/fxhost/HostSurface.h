// The host's side of a frame: its framebuffer, the input texture it hands the
// plugin, the GL state it sets before code 17 and checks afterwards. All calls
// need the host's context current; the destructor makes no GL call.
#pragma once

#include "PluginLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fxhost {

// A 2D texture (clamped, `filter` both ways) and a framebuffer around one,
// for the host's own targets. The framebuffer is 0 when incomplete.
FFGLuint MakeHostTexture(unsigned internalFormat, int width, int height, int filter, unsigned type, const void* pixels);
FFGLuint MakeHostFramebuffer(FFGLuint texture);

class HostSurface {
public:
    // Margins of the host framebuffer around the viewport: odd sizes so that a
    // plugin assuming a viewport at the origin, or the whole target, shows up.
    static constexpr FFUInt32 kMarginLeft = 3, kMarginRight = 5, kMarginBottom = 2, kMarginTop = 7;
    // Sentinel in the host framebuffer outside the viewport, as RGBA8.
    static constexpr uint8_t kSentinel[4] = {0xDE, 0x21, 0x9A, 0xC3};
    // Fill of the input texture's unused padding.
    static constexpr uint8_t kPadding[4] = {0x00, 0xFF, 0x00, 0xFF};

    // Creates the host framebuffer, the input texture (hardware size larger
    // than the picture) and the host's own objects. false + error text.
    bool Create(FFUInt32 width, FFUInt32 height, std::string* error);
    void Release();  // deletes every GL object it made; safe when empty, safe twice

    FFUInt32 Width() const { return width_; }
    FFUInt32 Height() const { return height_; }
    FFGLViewportStruct Viewport() const;          // what code 18 receives
    FFGLTextureStruct InputTexture() const;       // the record code 17 receives
    FFGLuint HostFramebuffer() const { return hostFbo_; }
    // The texture behind the host framebuffer: the viewport plus the margins.
    FFGLuint HostTexture() const { return hostTexture_; }

    // width * height * 4 bytes, rows top-down, premultiplied. Image row 0 ends
    // up at the top of the picture (texture row height - 1).
    void UploadInput(const uint8_t* rgba);

    // The host's state for a frame: clears the host framebuffer to the sentinel,
    // binds it for drawing and a different framebuffer for reading, sets the
    // offset viewport, binds host textures on units 13 and 14, active unit 0,
    // no program, vertex array or buffers, blend/depth/scissor off.
    void PrepareFrame();
    // One host frame: PrepareFrame, then code 17 with the host framebuffer and
    // (when withInput) the input texture. Answers the result's low 32 bits.
    FFUInt32 Process(const PluginLibrary& library, FFInstanceID instance, bool withInput = true);

    // After Process: empty when the plugin left the state the host set and no
    // GL error pending, else one line per difference. Consumes pending errors.
    std::string CheckHostState() const;

    // The viewport region of the host framebuffer, rows top-down.
    void ReadOutput(std::vector<uint8_t>* rgba) const;
    // Every pixel outside the viewport still holds the sentinel.
    bool MarginsUntouched() const;
    // Both checks after a frame: false + "FRAME: plugin left host state
    // changed:" and the differences, or "FRAME: plugin drew outside the host
    // viewport".
    bool CheckFrame(const std::string& frameName, std::string* error) const;

private:
    std::vector<uint8_t> ReadHostPixels(int x, int y, int w, int h) const;

    FFUInt32 width_ = 0, height_ = 0;
    FFUInt32 hardwareWidth_ = 0, hardwareHeight_ = 0;
    FFGLuint hostTexture_ = 0, hostFbo_ = 0;
    FFGLuint readTexture_ = 0, readFbo_ = 0;
    FFGLuint inputTexture_ = 0;
    FFGLuint unitTextures_[2] = {0, 0};
};

}  // namespace fxhost
