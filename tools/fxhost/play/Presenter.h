// The player's picture on the window: the viewport region of the host
// framebuffer, premultiplied, composited over black or a checkerboard into
// the window's own framebuffer, as large as fits with its aspect kept (1:1
// when the window has the output's size).
#pragma once

#include "HostSurface.h"

#include <string>

namespace fxhost {

// Where the picture lands in a window: its lower-left corner and size, in
// window pixels (GL's bottom-up rows).
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureRect FitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

// Side of the checkerboard's squares, in window pixels.
constexpr int kCheckerSide = 16;

class Presenter {
public:
    bool Create(std::string* error);  // needs the context current
    void Release();                   // safe when empty, safe twice

    // Draws into framebuffer 0 with the viewport over the whole window;
    // leaves its program, vertex array and texture bound.
    void Draw(const HostSurface& surface, int windowWidth, int windowHeight, bool checkerboard);

private:
    FFGLuint program_ = 0, vertexArray_ = 0;
    int rectLocation_ = -1, regionLocation_ = -1, checkerLocation_ = -1, pictureLocation_ = -1;
};

// The input texture filled from frames of another size: the frame goes into
// a texture of its own and is stretched into the host's input texture on the
// GPU, linearly filtered.
class InputStretch {
public:
    // Uploads `rgba` (width x height, rows top-down) and stretches it over
    // the picture region of the surface's input texture. Restores the
    // framebuffer and texture bindings it changed.
    void Upload(const HostSurface& surface, const uint8_t* rgba, FFUInt32 width, FFUInt32 height);
    void Release();  // safe when empty, safe twice

private:
    FFGLuint texture_ = 0, sourceFbo_ = 0, targetFbo_ = 0, target_ = 0;
    FFUInt32 width_ = 0, height_ = 0;
};

}  // namespace fxhost
