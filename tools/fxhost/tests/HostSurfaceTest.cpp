// The host side of a frame on real GL: input texture layout and orientation,
// output read-back, margin and host-state checks.
#include "HostSurface.h"
#include "TestSupport.h"

#include <cstring>
#include <functional>

namespace fxhost {
namespace {

// The ASSERT_GTs below require the texture to be strictly larger than this size, so padding always
// exists on both axes.
constexpr FFUInt32 kWidth = 160, kHeight = 90;
constexpr uint8_t kBody[4] = {0, 0, 128, 255};
constexpr uint8_t kTopLeft[4] = {255, 0, 0, 255};
constexpr uint8_t kBottomRight[4] = {255, 255, 0, 255};
// Marker squares are 4x4 pixels.
constexpr int kMark = 4;  // marker squares, in pixels

// Draws the input texture into the bound framebuffer and viewport the way a
// plugin should: texture coordinates scaled to the picture part.
const char* const kVertex = R"(#version 410 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 2), float((gl_VertexID >> 1) * 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
})";
// gl_VertexID 0, 1 and 2 give corners (0,0), (2,0) and (0,2), a triangle at clip positions
// (-1,-1), (3,-1) and (-1,3) that covers the viewport while uv runs from 0 to 1 across it.
// Multiplying uv by maxUV maps that range onto the picture part of the padded texture.
const char* const kFragment = R"(#version 410 core
in vec2 uv;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
out vec4 colour;
void main() { colour = texture(inputTexture, uv * maxUV); })";

GLuint Compile(GLenum stage, const char* text) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

bool Equal(const uint8_t* pixel, const uint8_t colour[4]) { return std::memcmp(pixel, colour, 4) == 0; }

// A picture with a marked top-left and bottom-right corner, rows top-down.
std::vector<uint8_t> MarkedPicture() {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (FFUInt32 y = 0; y < kHeight; ++y) {
        for (FFUInt32 x = 0; x < kWidth; ++x) {
            const uint8_t* colour = kBody;
            if (x < kMark && y < kMark) colour = kTopLeft;
            // The bottom-right marker covers x 156 to 159 and y 86 to 89, and y counts from the
            // top.
            if (x >= kWidth - kMark && y >= kHeight - kMark) colour = kBottomRight;
            std::memcpy(&rgba[(size_t(y) * kWidth + x) * 4], colour, 4);
        }
    }
    return rgba;
}

class HostSurfaceTest : public test::GLTest {
protected:
    void SetUp() override {
        test::GLTest::SetUp();
        std::string error;
        // Every test starts from a 160x90 surface, and a failed creation aborts the test.
        ASSERT_TRUE(surface_.Create(kWidth, kHeight, &error)) << error;
    }
    void TearDown() override {
        // program_ and vao_ exist only once DrawPassThrough has run, so each is deleted only if
        // set.
        if (program_) glDeleteProgram(program_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        surface_.Release();
    }

    // Stands in for a well-behaved plugin: draws, then restores the host state.
    void DrawPassThrough() {
        if (!program_) {
            // The program is built on first use. The shaders can be deleted after linking because
            // the program keeps the linked code.
            program_ = glCreateProgram();
            const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertex), fragment = Compile(GL_FRAGMENT_SHADER, kFragment);
            glAttachShader(program_, vertex);
            glAttachShader(program_, fragment);
            glLinkProgram(program_);
            glDeleteShader(vertex);
            glDeleteShader(fragment);
            glGenVertexArrays(1, &vao_);
        }
        const FFGLTextureStruct input = surface_.InputTexture();
        glUseProgram(program_);
        // The sampler reads unit 0, while the texture below is bound on whichever unit is active.
        glUniform1i(glGetUniformLocation(program_, "inputTexture"), 0);
        // maxUV is the picture's share of the texture. For a texture 256 wide it would be 160 /
        // 256 = 0.625 across, so sampling stops at the picture's edge.
        glUniform2f(glGetUniformLocation(program_, "maxUV"), float(input.Width) / float(input.HardwareWidth),
                    float(input.Height) / float(input.HardwareHeight));
        glBindTexture(GL_TEXTURE_2D, input.Handle);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Unbinding everything afterwards restores the state CheckHostState compares against.
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

    HostSurface surface_;
    GLuint program_ = 0, vao_ = 0;
};

TEST_F(HostSurfaceTest, InputIsUprightInGLWithLoudPaddingAroundIt) {
    const FFGLTextureStruct input = surface_.InputTexture();
    ASSERT_EQ(input.Width, kWidth);
    ASSERT_EQ(input.Height, kHeight);
    ASSERT_GT(input.HardwareWidth, kWidth);
    ASSERT_GT(input.HardwareHeight, kHeight);
    // UploadInput takes rows top-down, at the picture's own size.
    surface_.UploadInput(MarkedPicture().data());

    // GL's row 0 is the bottom: the image's top-left corner is texel (0, height - 1).
    const int top = int(kHeight) - 1, right = int(kWidth) - 1;
    EXPECT_TRUE(Equal(test::ReadTexture(input.Handle, 0, top, 1, 1).data(), kTopLeft));
    EXPECT_TRUE(Equal(test::ReadTexture(input.Handle, right, 0, 1, 1).data(), kBottomRight));
    EXPECT_TRUE(Equal(test::ReadTexture(input.Handle, 0, 0, 1, 1).data(), kBody));
    // Everything beyond the picture is padding.
    const struct {
        int x, y;
    } padding[] = {{int(kWidth), 0}, {0, int(kHeight)}, {int(input.HardwareWidth) - 1, int(input.HardwareHeight) - 1}};
    for (const auto& texel : padding)
        EXPECT_TRUE(Equal(test::ReadTexture(input.Handle, texel.x, texel.y, 1, 1).data(), HostSurface::kPadding))
            << "texel " << texel.x << ", " << texel.y;
}

TEST_F(HostSurfaceTest, PassThroughComesBackUprightWithoutPadding) {
    surface_.UploadInput(MarkedPicture().data());
    surface_.PrepareFrame();
    DrawPassThrough();
    std::vector<uint8_t> output;
    surface_.ReadOutput(&output);
    ASSERT_EQ(output.size(), size_t(kWidth) * kHeight * 4);
    // The read-back comes top-down like MarkedPicture, so (1,1) falls inside the top-left marker.
    const auto at = [&](FFUInt32 x, FFUInt32 y) { return &output[(size_t(y) * kWidth + x) * 4]; };
    // Inside the markers, away from their filtered edges.
    EXPECT_TRUE(Equal(at(1, 1), kTopLeft));
    EXPECT_TRUE(Equal(at(kWidth - 2, kHeight - 2), kBottomRight));
    EXPECT_TRUE(Equal(at(kWidth / 2, kHeight / 2), kBody));
    size_t paddingPixels = 0;
    // Counts pixels with green above 128 and red below 128. None of the picture's colours, or any
    // blend between neighbouring ones, fits that test, so each hit is sampled padding.
    for (size_t i = 0; i < output.size(); i += 4) paddingPixels += output[i + 1] > 128 && output[i] < 128;
    EXPECT_EQ(paddingPixels, 0u) << "the pass-through sampled the padding";
    EXPECT_TRUE(surface_.MarginsUntouched());
    EXPECT_EQ(surface_.CheckHostState(), "");
}

TEST_F(HostSurfaceTest, MarginCheckSeesAnyPixelOutsideTheViewport) {
    const FFGLViewportStruct v = surface_.Viewport();
    // right and top are the first column and row just past the viewport. The whole target extends
    // beyond them by the right and top margins.
    const GLint right = GLint(v.x + v.width), top = GLint(v.y + v.height);
    const struct {
        const char* name;
        GLint x, y, width, height;
        bool untouched;
    } cases[] = {
        {"exactly the viewport", GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height), true},
        {"the whole target", 0, 0, right + GLint(HostSurface::kMarginRight), top + GLint(HostSurface::kMarginTop),
         false},
        {"viewport at the origin", 0, 0, GLsizei(v.width), GLsizei(v.height), false},
        {"one pixel left", GLint(v.x) - 1, GLint(v.y), 1, 1, false},
        {"one pixel right", right, GLint(v.y), 1, 1, false},
        {"one pixel below", GLint(v.x), GLint(v.y) - 1, 1, 1, false},
        {"one pixel above", right - 1, top, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from PrepareFrame and clears only the scissored rectangle. Any cleared
        // pixel outside the viewport must make MarginsUntouched false.
        surface_.PrepareFrame();
        glEnable(GL_SCISSOR_TEST);
        glScissor(c.x, c.y, c.width, c.height);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        EXPECT_EQ(surface_.MarginsUntouched(), c.untouched);
    }
}

TEST_F(HostSurfaceTest, HostStateCheckIsQuietWhenNothingChangedAndChangesNothing) {
    surface_.PrepareFrame();
    EXPECT_EQ(surface_.CheckHostState(), "");
    // The check peeks at unit 13/14 and the input texture; it must put back
    // the active unit and its binding.
    GLuint texture = 0;
    // A texture of the test's own, bound on unit 0, shows whether the check puts back the active
    // unit and the binding it found.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    surface_.CheckHostState();
    GLint bound = 0, unit = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(GLuint(bound), texture);
    EXPECT_EQ(unit, GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(surface_.CheckHostState(), "");
}

// Each case changes one piece of state after PrepareFrame and expects its name in the report.
// texture, vao and buffer are captured by reference so the cleanup below can delete whatever a
// case created.
TEST_F(HostSurfaceTest, HostStateCheckReportsEachKindOfLeftoverState) {
    GLuint texture = 0, vao = 0, buffer = 0;
    const struct {
        const char* reported;
        std::function<void()> change;
    } cases[] = {
        {"draw framebuffer", [] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }},
        // Restoring "the framebuffer" with GL_FRAMEBUFFER loses the host's read binding.
        {"read framebuffer", [&] { glBindFramebuffer(GL_FRAMEBUFFER, surface_.HostFramebuffer()); }},
        {"viewport", [] { glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight)); }},
        {"active texture unit", [] { glActiveTexture(GL_TEXTURE3); }},
        {"texture on unit 13",
         [] {
             // Binding 0 on unit 13 must be reported, so the check compares unit 13 against what
             // PrepareFrame left bound there.
             glActiveTexture(GL_TEXTURE13);
             glBindTexture(GL_TEXTURE_2D, 0);
             glActiveTexture(GL_TEXTURE0);
         }},
        {"texture on unit 14",
         [&] {
             glGenTextures(1, &texture);
             glActiveTexture(GL_TEXTURE14);
             glBindTexture(GL_TEXTURE_2D, texture);
             glActiveTexture(GL_TEXTURE0);
         }},
        {"texture on unit 5",
         [&] {
             glGenTextures(1, &texture);
             glActiveTexture(GL_TEXTURE5);
             glBindTexture(GL_TEXTURE_2D, texture);
             glActiveTexture(GL_TEXTURE0);
         }},
        {"clear colour", [] { glClearColor(0.0f, 0.0f, 0.0f, 0.0f); }},
        {"current program",
         [&] {
             // DrawPassThrough unbinds its program itself, so binding it again afterwards is the
             // leftover state.
             DrawPassThrough();
             glUseProgram(program_);
         }},
        {"vertex array",
         [&] {
             glGenVertexArrays(1, &vao);
             glBindVertexArray(vao);
         }},
        {"array buffer",
         [&] {
             glGenBuffers(1, &buffer);
             glBindBuffer(GL_ARRAY_BUFFER, buffer);
         }},
        {"pixel pack buffer",
         [&] {
             glGenBuffers(1, &buffer);
             glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
         }},
        {"blending", [] { glEnable(GL_BLEND); }},
        {"depth test", [] { glEnable(GL_DEPTH_TEST); }},
        {"scissor test", [] { glEnable(GL_SCISSOR_TEST); }},
        {"colour write mask", [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); }},
        {"input texture min filter",
         [&] {
             glBindTexture(GL_TEXTURE_2D, surface_.InputTexture().Handle);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             glBindTexture(GL_TEXTURE_2D, 0);
         }},
        {"GL error", [] { glEnable(GLenum(0x1234)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        surface_.PrepareFrame();
        // The "GL error" case expects its call to leave an error that the check reports.
        c.change();
        const std::string report = surface_.CheckHostState();
        EXPECT_NE(report.find(c.reported), std::string::npos) << "report: " << report;

        // Undo what PrepareFrame does not reset.
        glBindTexture(GL_TEXTURE_2D, surface_.InputTexture().Handle);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindVertexArray(0);
        // GL ignores the name 0 in these deletes, so cases that created nothing go through the
        // same cleanup.
        glDeleteTextures(1, &texture);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &buffer);
        // Zeroing the names keeps a later case from deleting a name that was already deleted.
        texture = vao = buffer = 0;
    }
}

TEST_F(HostSurfaceTest, ReleaseDeletesEverythingAndIsSafeTwice) {
    const GLuint firstInput = surface_.InputTexture().Handle, firstFramebuffer = surface_.HostFramebuffer();
    // Creating again must release the first set: a leaked name stays alive.
    std::string error;
    // Creating again on a live surface means both the first and second sets of names must be gone
    // after Release.
    ASSERT_TRUE(surface_.Create(kWidth + 2, kHeight + 2, &error)) << error;
    const GLuint secondInput = surface_.InputTexture().Handle, secondFramebuffer = surface_.HostFramebuffer();
    surface_.Release();
    // The second Release must raise no GL error, which the final check confirms.
    surface_.Release();
    for (GLuint texture : {firstInput, secondInput}) EXPECT_FALSE(glIsTexture(texture)) << texture;
    for (GLuint framebuffer : {firstFramebuffer, secondFramebuffer})
        EXPECT_FALSE(glIsFramebuffer(framebuffer)) << framebuffer;
    // After Release the input handle reads 0.
    EXPECT_EQ(surface_.InputTexture().Handle, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HostSurfaceTest, CreateRefusesAnEmptyPicture) {
    std::string error;
    // A zero width is refused with a non-empty message.
    EXPECT_FALSE(surface_.Create(0, kHeight, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace fxhost
