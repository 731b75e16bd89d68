// Lines of text over the picture, drawn by the host with GL objects of its
// own after the plugin's frame: stb_easy_font's glyph quads in white on a
// translucent black panel in the window's top-left corner. A tab in a line
// puts the rest of it in a column.
#pragma once

#include <string>
#include <vector>

namespace fxhost {

// The layout, in window pixels from the top-left corner; text is drawn at
// an integer scale of the font's units, so every glyph covers whole pixels.
constexpr int kOverlayInset = 8;      // the panel from the window's corner
constexpr int kOverlayPadding = 6;    // the text from the panel's edge
constexpr int kOverlayLineUnits = 12;  // a line's height in font units
constexpr float kOverlayPanelAlpha = 0.6f;
// A line's text after a tab starts in a column, this many font units right
// of the widest text before a tab (the font's widths vary, so spaces cannot
// line values up).
constexpr int kOverlayColumnGap = 12;
// The font's scale for a window: 1 up to 719 pixels high, 2 from 720, 3 from 1080.
int OverlayScale(int windowHeight);
// The top-left corner of line `line`'s text.
void OverlayLineOrigin(int line, int scale, int* x, int* y);

// A glyph quad of a line of text, in font units from the line's origin.
struct GlyphQuad {
    float x0, y0, x1, y1;
};
// The quads stb_easy_font makes for `text`.
std::vector<GlyphQuad> GlyphQuads(const std::string& text);

class TextOverlay {
public:
    bool Create(std::string* error);  // needs the context current
    void Release();                   // safe when empty, safe twice

    // Draws into the framebuffer bound, over the whole window; leaves its
    // program, vertex array and buffer bound and blending on.
    void Draw(const std::vector<std::string>& lines, int windowWidth, int windowHeight);

private:
    unsigned program_ = 0, vertexArray_ = 0, buffer_ = 0;
    int windowLocation_ = -1;
    std::vector<float> vertices_;
};

}  // namespace fxhost
