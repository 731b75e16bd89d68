// Scoped bindings, the screen quad and render targets on real GL.
#include "GLTestSupport.h"
#include "RenderTarget.h"
#include "ScopedBindings.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

namespace {

using ffglex::RenderTarget;
using ffglex::ScreenQuad;

// The -1 start makes a query that writes nothing distinguishable from a real binding of 0.
GLint Get(GLenum what) {
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

class GLFacilities : public fxtest::GLTest {};

// A host's own draw and read framebuffers, bound while the object lives.
struct HostFramebuffers {
    // Two separate names, so a restore that treats draw and read as one binding would be detected.
    GLuint draw = 0, read = 0;
    HostFramebuffers() {
        glGenFramebuffers(1, &draw);
        glGenFramebuffers(1, &read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    }
    // Binds 0 to both targets before deleting, so the context is not left pointing at deleted
    // names.
    ~HostFramebuffers() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &draw);
        glDeleteFramebuffers(1, &read);
    }
    bool StillBound() const {
        return Get(GL_DRAW_FRAMEBUFFER_BINDING) == static_cast<GLint>(draw) &&
               Get(GL_READ_FRAMEBUFFER_BINDING) == static_cast<GLint>(read);
    }
};

TEST_F(GLFacilities, NestedFramebufferBindingsRestoreDrawAndRead) {
    GLuint fbos[4] = {};
    glGenFramebuffers(4, fbos);
    // Draw and read start on different framebuffers, so the test can check that each is restored
    // separately.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[1]);
    {
        // Binds `fbos[2]` to both draw and read, as the checks after the inner scope show.
        ScopedFramebufferBinding outer(fbos[2]);
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[2]));
        {
            ScopedFramebufferBinding inner(fbos[3]);
            EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[3]));
        }
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[2]));
        EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[2]));
        // Ending early restores the host's split pair: draw `fbos[0]`, read `fbos[1]`.
        outer.EndScope();
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[0]));
        EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[1]));
        // Disarmed: the end of scope must not undo a binding made since.
        glBindFramebuffer(GL_FRAMEBUFFER, fbos[3]);
    }
    // The later destructor left `fbos[3]` in place, so the scope undoes its binding only once.
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbos[3]));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(4, fbos);
}

TEST_F(GLFacilities, ScopedBindingsUndoAtEndOfScopeOrOnceAtEndScope) {
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glGenBuffers(1, &buffer);
    {
        ScopedTextureUnit unit(5);
        // Declared after the unit guard, so it is destroyed while unit 5 is still active and
        // unbinds the texture there.
        ffglex::Scoped2DTextureBinding bound(texture);
        ffglex::ScopedVBOBinding vbo(buffer);
        EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
        EXPECT_EQ(Get(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
        EXPECT_EQ(Get(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
        vbo.EndScope();
        EXPECT_EQ(Get(GL_ARRAY_BUFFER_BINDING), 0);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);  // survives the disarmed end of scope
    }
    // The unit guard restores texture unit 0, which was active before the scope.
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // The texture must be checked on unit 5, where it was bound.
    glActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(Get(GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Get(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
}

TEST_F(GLFacilities, QuadPutsTextureOriginAtTheBottomLeft) {
    ffglex::ShaderProgram program;
    ASSERT_TRUE(program.Compile(R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
void main() { gl_Position = vPosition; uv = vUV; }
)",
                                R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4( uv, 0.0, 1.0 ); }
)"));
    RenderTarget target;
    ScreenQuad quad;
    ASSERT_TRUE(target.Initialise(16, 8, GL_RGBA32F));
    ASSERT_TRUE(quad.Initialise());
    {
        ScopedFramebufferBinding fb(target.GetFramebufferId());
        glViewport(0, 0, 16, 8);
        ScopedProgramBinding use(program.GetProgramId());
        quad.Draw();
        // The quad spans the viewport, so pixel centres sample UVs at half-texel offsets. For
        // example, the bottom-left centre gives 0.5/16 = 0.03125 and 0.5/8 = 0.0625.
        const auto bottomLeft = fxtest::ReadFloatPixels(0, 0, 1, 1);
        const auto topRight = fxtest::ReadFloatPixels(15, 7, 1, 1);
        EXPECT_NEAR(bottomLeft[0], 0.5f / 16, 1e-4);
        EXPECT_NEAR(bottomLeft[1], 0.5f / 8, 1e-4);
        EXPECT_NEAR(topRight[0], 1.0f - 0.5f / 16, 1e-4);
        EXPECT_NEAR(topRight[1], 1.0f - 0.5f / 8, 1e-4);
    }
    // Drawing leaves no vertex array bound for the host.
    EXPECT_EQ(Get(GL_VERTEX_ARRAY_BINDING), 0);
    quad.Release();
    // A second Release, followed by a Draw on the released quad, must raise no GL error.
    quad.Release();
    quad.Draw();  // absent: nothing happens
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    target.Release();
    program.Release();
}

// Returns name 0 for every array requested, so the quad's set-up has no vertex array to use.
void GLAPIENTRY NoVertexArrays(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}

TEST_F(GLFacilities, QuadWithoutAVertexArrayLeavesNothing) {
    const auto before = fxtest::GLCensus::Take();
    ScreenQuad quad;
    {
        fxtest::EntryPointSwap<PFNGLGENVERTEXARRAYSPROC> swap(__glewGenVertexArrays, NoVertexArrays);
        EXPECT_FALSE(quad.Initialise());
    }
    EXPECT_FALSE(quad.IsReady());
    // The failed Initialise leaves no buffer or other object behind.
    EXPECT_EQ(fxtest::GLCensus::Take(), before);
}

TEST_F(GLFacilities, RenderTargetFormats) {
    struct Case {
        GLenum format;
        GLint componentType;
        GLint bits;
    };
    const Case cases[] = {
        {GL_RGBA8, GL_UNSIGNED_NORMALIZED, 8},
        {GL_RGBA16F, GL_FLOAT, 16},
        {GL_RGBA32F, GL_FLOAT, 32},
    };
    for (const Case& c : cases) {
        RenderTarget target;
        // An odd, non-power-of-two size checks that the target keeps the size exactly as asked.
        ASSERT_TRUE(target.Initialise(7, 5, c.format));
        EXPECT_EQ(target.GetWidth(), 7u);
        EXPECT_EQ(target.GetHeight(), 5u);
        glBindTexture(GL_TEXTURE_2D, target.GetTextureId());
        GLint type = 0, bits = 0, minFilter = 0, wrapT = 0;
        // The red channel's type and bit count identify the internal format that GL actually
        // created.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, &type);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &bits);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(type, c.componentType);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
        const FFGLTextureStruct info = target.GetTextureInfo();
        // The reported hardware width equals the requested 7, with no padding.
        EXPECT_EQ(info.HardwareWidth, 7u);
        EXPECT_EQ(info.Handle, target.GetTextureId());
        target.Release();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLFacilities, RenderTargetCreateTwiceAndReleaseTwice) {
    HostFramebuffers host;
    RenderTarget target;
    ASSERT_TRUE(target.Initialise(8, 8, GL_RGBA16F));
    // Creating a target leaves the host's separate draw and read bindings as they were.
    EXPECT_TRUE(host.StillBound());
    const GLuint fbo = target.GetFramebufferId(), texture = target.GetTextureId();
    // Initialise on a live target fails and keeps its existing objects and size.
    EXPECT_FALSE(target.Initialise(16, 16, GL_RGBA8));
    EXPECT_EQ(target.GetFramebufferId(), fbo);
    EXPECT_EQ(target.GetTextureId(), texture);
    EXPECT_EQ(target.GetWidth(), 8u);

    target.Release();
    // Releasing twice is harmless, and the ids and size read as zero afterwards.
    target.Release();
    EXPECT_EQ(target.GetFramebufferId(), 0u);
    EXPECT_EQ(target.GetTextureId(), 0u);
    EXPECT_EQ(target.GetWidth(), 0u);
    EXPECT_EQ(target.GetHeight(), 0u);
    // The GL names themselves were deleted, not just forgotten.
    EXPECT_EQ(glIsFramebuffer(fbo), GL_FALSE);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}

GLenum GLAPIENTRY NeverComplete(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED; }
void GLAPIENTRY NoFramebuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}

TEST_F(GLFacilities, RenderTargetFailuresLeaveNothingAndRestoreBindings) {
    HostFramebuffers host;
    // Census taken with the host's framebuffers in place; each failed case must return to it.
    const auto before = fxtest::GLCensus::Take();

    struct Case {
        const char* what;
        // Captureless lambdas, so they convert to this plain function pointer.
        void (*apply)(RenderTarget&);
    };
    const Case cases[] = {
        {"incomplete framebuffer",
         [](RenderTarget& t) {
             // The swap ends when the lambda returns, before the checks in the loop.
             fxtest::EntryPointSwap<PFNGLCHECKFRAMEBUFFERSTATUSPROC> swap(__glewCheckFramebufferStatus,
                                                                          NeverComplete);
             EXPECT_FALSE(t.Initialise(8, 8, GL_RGBA8));
         }},
        {"no framebuffer name",
         [](RenderTarget& t) {
             fxtest::EntryPointSwap<PFNGLGENFRAMEBUFFERSPROC> swap(__glewGenFramebuffers, NoFramebuffers);
             EXPECT_FALSE(t.Initialise(8, 8, GL_RGBA8));
         }},
        {"larger than GL allows", [](RenderTarget& t) { EXPECT_FALSE(t.Initialise(1u << 20, 8, GL_RGBA8)); }},
    };
    for (const Case& c : cases) {
        RenderTarget target;
        c.apply(target);
        // After any failure, the target holds no names and no GL objects remain.
        EXPECT_EQ(target.GetFramebufferId(), 0u) << c.what;
        EXPECT_EQ(target.GetTextureId(), 0u) << c.what;
        EXPECT_EQ(fxtest::GLCensus::Take(), before) << c.what;
        EXPECT_TRUE(host.StillBound()) << c.what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        // A failed target can be created afterwards.
        EXPECT_TRUE(target.Initialise(4, 4, GL_RGBA8)) << c.what;
        target.Release();
    }
}

}  // namespace
