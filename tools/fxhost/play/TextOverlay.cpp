// The overlay's text: stb_easy_font's quads as triangles.
#include "TextOverlay.h"

#include "HostProgram.h"

#include <GL/glew.h>

#include <algorithm>

#include <stb_easy_font.h>

namespace fxhost {

namespace {

// Window pixels from the top-left corner to clip space.
const char* const kVertexSource = R"(#version 410 core
uniform vec2 window;
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colourIn;
out vec4 tint;
void main() {
    tint = colourIn;
    gl_Position = vec4(2.0 * position.x / window.x - 1.0, 1.0 - 2.0 * position.y / window.y, 0.0, 1.0);
}
)";

// The fragment shader passes each vertex's colour through unchanged, so the panel and the text
// differ only by vertex colour.
const char* const kFragmentSource = R"(#version 410 core
in vec4 tint;
out vec4 colour;
void main() { colour = tint; }
)";

// stb_easy_font's vertex: x, y, z and four colour bytes.
struct FontVertex {
    // This layout must match stb_easy_font's 16-byte vertex: three floats, then four colour bytes.
    float x, y, z;
    unsigned char colour[4];
};
// Room for one line: stb_easy_font uses about 270 bytes a character.
constexpr int kLineVertexBytes = 270 * 512;

// Each quad becomes two triangles, (x0,y0)(x1,y0)(x1,y1) and (x0,y0)(x1,y1)(x0,y1). Each vertex is
// two position floats followed by the four colour floats, which makes 36 floats a quad, matching
// the stride set in Create.
void AddQuad(std::vector<float>* vertices, float x0, float y0, float x1, float y1, const float colour[4]) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& corner : corners) {
        vertices->insert(vertices->end(), {corner[0], corner[1]});
        vertices->insert(vertices->end(), colour, colour + 4);
    }
}

}  // namespace

// Integer division picks the step: 719 gives 1, 720 gives 2, 1080 gives 3, and 2160 gives 6,
// clamped to 3. Heights under 360 give 0, clamped to 1.
int OverlayScale(int windowHeight) { return std::clamp(windowHeight / 360, 1, 3); }

void OverlayLineOrigin(int line, int scale, int* x, int* y) {
    *x = kOverlayInset + kOverlayPadding;
    *y = kOverlayInset + kOverlayPadding + line * kOverlayLineUnits * scale;
}

std::vector<GlyphQuad> GlyphQuads(const std::string& text) {
    // A single static buffer is shared by every call, sized for 512 characters.
    static std::vector<FontVertex> buffer(kLineVertexBytes / sizeof(FontVertex));
    // Text is cut to 500 characters, under the 512 the buffer has room for.
    std::string line = text.substr(0, std::min<size_t>(text.size(), 500));
    // The return value is the number of quads written, each made of four consecutive vertices in
    // `buffer`.
    const int quads = stb_easy_font_print(0.0f, 0.0f, line.data(), nullptr, buffer.data(),
                                          int(buffer.size() * sizeof(FontVertex)));
    std::vector<GlyphQuad> out;
    for (int q = 0; q < quads; ++q) {
        // Vertices 0 and 2 are opposite corners; min and max order them so that x0 <= x1 and y0 <=
        // y1.
        const FontVertex* v = &buffer[size_t(q) * 4];
        out.push_back({std::min(v[0].x, v[2].x), std::min(v[0].y, v[2].y), std::max(v[0].x, v[2].x),
                       std::max(v[0].y, v[2].y)});
    }
    return out;
}

bool TextOverlay::Create(std::string* error) {
    // Objects from an earlier Create are deleted first, so calling Create again does not leave
    // them behind.
    Release();
    program_ = BuildHostProgram(kVertexSource, kFragmentSource, "the player's overlay", error);
    if (!program_) return false;
    windowLocation_ = glGetUniformLocation(program_, "window");
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // The stride matches AddQuad's vertex of six floats: position at offset 0, colour at offset 2
    // floats.
    const GLsizei stride = 6 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void TextOverlay::Release() {
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    // Zeroing the names lets a second Release do nothing.
    program_ = vertexArray_ = buffer_ = 0;
}

void TextOverlay::Draw(const std::vector<std::string>& lines, int windowWidth, int windowHeight) {
    // An empty list or a window with no area draws nothing and leaves the GL state as it was.
    if (lines.empty() || windowWidth <= 0 || windowHeight <= 0) return;
    const int scale = OverlayScale(windowHeight);
    const float panel[4] = {0.0f, 0.0f, 0.0f, kOverlayPanelAlpha};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    vertices_.clear();
    // Each line's text before and after its tab, and the column the text
    // after tabs starts in.
    struct Line {
        std::vector<GlyphQuad> before, after;
    };
    std::vector<Line> laid;
    // One column is shared by every line: the right edge of the widest text before a tab plus the
    // gap, never less than the gap.
    float column = 0.0f;
    for (const std::string& text : lines) {
        // Only the first tab splits a line; any later tab stays in the text after it. A line
        // without a tab has no `after` part.
        const size_t tab = text.find('\t');
        laid.push_back({GlyphQuads(text.substr(0, tab)),
                        tab == std::string::npos ? std::vector<GlyphQuad>() : GlyphQuads(text.substr(tab + 1))});
        if (tab == std::string::npos) continue;
        // Only lines that contain a tab set the column. For example, text before a tab ending at
        // x1 40 makes the column 52.
        for (const GlyphQuad& quad : laid.back().before) column = std::max(column, quad.x1 + kOverlayColumnGap);
        column = std::max(column, float(kOverlayColumnGap));
    }
    float widest = 0.0f;
    for (Line& line : laid) {
        for (GlyphQuad& quad : line.after) {
            // The after-tab quads move right by the column, in font units, before they are scaled.
            quad.x0 += column;
            quad.x1 += column;
        }
        for (const std::vector<GlyphQuad>* part : {&line.before, &line.after})
            for (const GlyphQuad& quad : *part) widest = std::max(widest, quad.x1);
    }
    // The panel first, as wide as the widest line.
    const float inset = float(kOverlayInset);
    // The panel is 2 × padding plus the scaled text size. For example, 3 lines at scale 2 give a
    // height of 12 + 72 = 84, spanning y 8 to 92.
    AddQuad(&vertices_, inset, inset, inset + 2.0f * kOverlayPadding + widest * float(scale),
            inset + 2.0f * kOverlayPadding + float(lines.size() * kOverlayLineUnits * scale), panel);
    for (size_t i = 0; i < laid.size(); ++i) {
        int x = 0, y = 0;
        // Glyphs are scaled by the integer scale about the line's origin, so their edges fall on
        // whole pixels.
        OverlayLineOrigin(int(i), scale, &x, &y);
        for (const std::vector<GlyphQuad>* part : {&laid[i].before, &laid[i].after})
            for (const GlyphQuad& quad : *part)
                AddQuad(&vertices_, float(x) + quad.x0 * float(scale), float(y) + quad.y0 * float(scale),
                        float(x) + quad.x1 * float(scale), float(y) + quad.y1 * float(scale), white);
    }
    glViewport(0, 0, windowWidth, windowHeight);
    glEnable(GL_BLEND);
    // Source-alpha blending lets the 0.6-alpha panel darken the picture under it, while the white
    // text covers it fully.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(windowLocation_, float(windowWidth), float(windowHeight));
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // The vertices are uploaded again on every draw. The vertex count is the number of floats
    // divided by the six floats a vertex.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(float)), vertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size() / 6));
}

}  // namespace fxhost
