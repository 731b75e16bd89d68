// The shader library evaluated on the GPU: a probe effect writes one
// library result per pixel into a float target.
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "FXBase.h"
#include "GLTestSupport.h"
#include "RenderTarget.h"
#include "ScopedBindings.h"

namespace {

// One library check: a GLSL vec4 expression, its expected RGBA, and the tolerance for each
// component.
struct LibCase {
    const char* what;
    const char* expression;  // a vec4; `Zero` is a uniform holding 0 that the compiler cannot fold
    std::array<float, 4> expected;
    float tolerance;
};

// Probe effect: pixel i shows case i. The wrapper keeps fragColor a valid
// premultiplied colour, so the raw results leave through a second output.
class LibraryProbe : public FXBase {
public:
    // Generates a main() that branches on the pixel column. Column i runs case i's expression.
    // Columns without a case keep -7.
    explicit LibraryProbe(const std::vector<LibCase>& cases) {
        AddParam(ffglqs::ParamRange::Create("Zero", 0.0f, {0.0f, 1.0f}));
        std::ostringstream body;
        body << "layout( location = 1 ) out vec4 probeColor;\n";
        body << "void main()\n{\n\tint i = int( gl_FragCoord.x );\n\tvec4 r = vec4( -7.0 );\n";
        // The case index is written into the shader as a literal, matching the column number.
        for (size_t i = 0; i < cases.size(); ++i)
            body << "\tif( i == " << i << " ) r = " << cases[i].expression << ";\n";
        // The raw result leaves through location 1. fragColor is set to zero so it stays a valid
        // premultiplied colour.
        body << "\tfragColor = vec4( 0.0 );\n\tprobeColor = r;\n}\n";
        // Kept in a member, so the string given to SetupEngine lasts as long as the probe.
        text = body.str();
        SetupEngine(text.c_str(), true, 0, 0);
    }
    void SetParam(const char* name, float value) { GetParam(name)->SetValue(value); }

private:
    std::string text;
};

// CPU reference of hash21, in the same float steps.
float Hash21(float x, float y) {
    // v - floor(v) matches GLSL fract, also for negative values.
    auto fract = [](float v) { return v - std::floor(v); };
    // p = fract(vec3(x, y, x) * 0.1031).
    float p[3] = {fract(x * 0.1031f), fract(y * 0.1031f), fract(x * 0.1031f)};
    // d is dot(p, p.yzx + 33.33), written out term by term.
    const float d = p[0] * (p[1] + 33.33f) + p[1] * (p[2] + 33.33f) + p[2] * (p[0] + 33.33f);
    for (float& v : p) v += d;
    // fract((p.x + p.y) * p.z). This is compared with the GPU within 5e-3.
    return fract((p[0] + p[1]) * p[2]);
}

// The input is a flat grey at alpha 0.5, so the mask field is flat too.
class CommonLib : public fxtest::GLTest {
protected:
    void SetUp() override {
        fxtest::GLTest::SetUp();
        // Premultiplied grey of straight luma 0.12 at alpha 0.5.
        const uint8_t texel[4] = {15, 15, 15, 128};
        // A 4x4 texture holds 16 texels.
        std::vector<uint8_t> pixels(16 * 4);
        for (size_t i = 0; i < 16; ++i) std::copy(texel, texel + 4, &pixels[i * 4]);
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Without this, the default filter would need mipmap levels the texture does not have,
        // which would leave it incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Releases the shared input texture after each test.
    void TearDown() override { glDeleteTextures(1, &input); }

    // Renders one frame of the probe and answers one RGBA per case, read
    // from the probe's second output.
    std::vector<float> Run(LibraryProbe& probe, size_t count) {
        // One pixel per case, on a single row.
        const GLsizei width = static_cast<GLsizei>(count);
        GLuint texture = 0, fbo = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // A 32-bit float target keeps results outside 0..1, such as -69.08, unclamped.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        ScopedFramebufferBinding fb(fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, texture, 0);
        // Location 0 (fragColor) is discarded. Location 1 (probeColor) goes to the float texture.
        const GLenum buffers[2] = {GL_NONE, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, buffers);
        glReadBuffer(GL_COLOR_ATTACHMENT1);
        // The input as a 4x4 texture that is also 4x4 in hardware.
        FFGLTextureStruct inputRecord{4, 4, 4, 4, input};
        FFGLTextureStruct* textures[1] = {&inputRecord};
        // One input, drawn into the probe framebuffer as the host target.
        ProcessOpenGLStruct process{1, textures, fbo};
        // A viewport one row high, so gl_FragCoord.x picks the case.
        glViewport(0, 0, width, 1);
        EXPECT_EQ(probe.ProcessOpenGL(&process), FF_SUCCESS);
        auto pixels = fxtest::ReadFloatPixels(0, 0, width, 1);
        // The previous framebuffer binding is restored before the framebuffer is deleted.
        fb.EndScope();
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        return pixels;
    }

    GLuint input = 0;
};

TEST_F(CommonLib, FunctionsMatchTheirDefinitions) {
    // CPU reference value for the hash21 case.
    const float h = Hash21(3.0f, 7.0f);
    const std::vector<LibCase> cases = {
        {"safePM clamps and keeps rgb under alpha", "safePM( vec4( 2.0, 0.5, -1.0, 0.8 ) + Zero )", {0.8f, 0.5f, 0.0f, 0.8f}, 1e-6f},
        {"safePM of NaN", "safePM( vec4( uintBitsToFloat( 0x7FC00000u + uint( Zero ) ), 0.5, 0.5, 0.5 ) )", {0, 0, 0, 0}, 0},
        {"safePM of infinity", "safePM( vec4( 0.5, uintBitsToFloat( 0x7F800000u + uint( Zero ) ), 0.5, 0.5 ) )", {0, 0, 0, 0}, 0},
        {"atan of the origin", "vec4( atan( Zero, Zero ), atan( 1.0 + Zero, 0.0 ), atan( 1.0 + Zero ), 0.0 )", {0.0f, 1.5707964f, 0.7853982f, 0.0f}, 1e-5f},
        {"normalize vec2 zero", "vec4( normalize( vec2( Zero ) ), 0.0, 0.0 )", {0, 0, 0, 0}, 0},
        {"normalize vec3 zero", "vec4( normalize( vec3( Zero ) ), 0.0 )", {0, 0, 1, 0}, 0},
        {"normalize vec4 zero", "normalize( vec4( Zero ) )", {0, 0, 0, 0}, 0},
        {"normalize non-zero", "vec4( normalize( vec2( 3.0, 4.0 ) + Zero ), 0.0, 0.0 )", {0.6f, 0.8f, 0, 0}, 1e-6f},
        {"smoothstep with equal edges is a step",
         "vec4( smoothstep( 0.5, 0.5, 0.4 + Zero ), smoothstep( 0.5, 0.5, 0.6 + Zero ), smoothstep( 0.5, 0.5, 0.5 + Zero ), smoothstep( 0.2, 0.6, 0.4 + Zero ) )",
         {0.0f, 1.0f, 1.0f, 0.5f}, 1e-6f},
        {"smoothstep per component", "smoothstep( vec4( 0.5 ), vec4( 0.5 ), vec4( 0.4, 0.6, 0.5, 0.7 ) + Zero )", {0, 1, 1, 1}, 0},
        {"pow, sqrt and logs outside their domain",
         "vec4( pow( -2.0 + Zero, 0.5 ), sqrt( -1.0 + Zero ), log( Zero ), log2( Zero ) )", {0.0f, 0.0f, -69.0776f, -99.6578f}, 1e-3f},
        {"grad4 in the middle stop", "vec4( grad4( 0.5 + Zero, vec3( 0.0 ), vec3( 1.0, 0.0, 0.0 ), vec3( 0.0, 1.0, 0.0 ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 )", {0.5f, 0.5f, 0.0f, 0.0f}, 1e-6f},
        {"grad4 clamps", "vec4( grad4( -1.0 + Zero, vec3( 0.2 ), vec3( 1.0 ), vec3( 1.0 ), vec3( 0.7 ) ).x, grad4( 2.0 + Zero, vec3( 0.2 ), vec3( 1.0 ), vec3( 1.0 ), vec3( 0.7 ) ).x, 0.0, 0.0 )", {0.2f, 0.7f, 0, 0}, 1e-6f},
        {"hex", "vec4( hex( 0xFF8000 + int( Zero ) ), 0.0 )", {1.0f, 128.0f / 255.0f, 0.0f, 0.0f}, 1e-6f},
        {"vol3D with amount 0 is exact",
         "vec4( all( equal( floatBitsToUint( vol3D( vec3( 0.3, 0.6, 0.9 ) + Zero, vec2( 0.5 ), Zero ) ), floatBitsToUint( vec3( 0.3, 0.6, 0.9 ) + Zero ) ) ) ? 1.0 : 0.0 )",
         {1, 1, 1, 1}, 0},
        {"vol3D on a flat field darkens by ambient occlusion only",
         "vec4( vol3D( vec3( 0.3, 0.6, 0.9 ) + Zero, vec2( 0.5 ), 1.0 ), 0.0 )", {0.29037f, 0.58074f, 0.87111f, 0.0f}, 2e-3f},
        {"outPM", "outPM( vec3( 2.0, 0.5, -1.0 ) + Zero, 0.5 )", {0.5f, 0.25f, 0.0f, 0.5f}, 1e-6f},
        {"over", "over( vec4( 0.2, 0.0, 0.0, 0.5 ), vec4( 0.0, 0.4, 0.0, 0.8 ) + Zero )", {0.2f, 0.2f, 0.0f, 0.9f}, 1e-6f},
        {"coordinates", "vec4( ASPECT(), PX(), toUV( toP( vec2( 0.25, 0.75 ) + Zero ) ) )", {16.0f / 9.0f, 1.0f / 900.0f, 0.25f, 0.75f}, 1e-6f},
        {"rot2 turns counter-clockwise", "vec4( rot2( PI * 0.5 + Zero ) * vec2( 1.0, 0.0 ), 0.0, 0.0 )", {0.0f, 1.0f, 0, 0}, 1e-6f},
        {"hash21 follows its recipe", "vec4( hash21( vec2( 3.0, 7.0 ) + Zero ), hash21( vec2( 3.0, 7.0 ) ), 0.0, 0.0 )", {h, h, 0, 0}, 5e-3f},
        {"hashes stay in 0..1", "vec4( hash11( 12.5 + Zero ), hash22( vec2( -4.0, 9.0 ) + Zero ), hash32( vec2( 1e4, -3.0 ) + Zero ).z )", {0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},
        {"snoise stays in range", "vec4( snoise( vec3( 0.3, 1.7, -2.2 ) + Zero ) * 0.5 + 0.5, fbm2( vec2( 0.3, 0.9 ) + Zero ), fbm3( vec3( 2.0 ) + Zero ), 0.5 )", {0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},
    };
    LibraryProbe probe(cases);
    // A 1600x900 viewport gives the "coordinates" case ASPECT 16/9 and PX 1/900.
    const FFGLViewportStruct viewport{0, 0, 1600, 900};
    ASSERT_EQ(probe.InitGL(&viewport), FF_SUCCESS);
    const std::vector<float> result = Run(probe, cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            const float got = result[i * 4 + static_cast<size_t>(c)];
            // Each component must be finite, not only close, so NaN or infinity fails even where
            // the tolerance is wide.
            EXPECT_TRUE(std::isfinite(got)) << cases[i].what;
            EXPECT_NEAR(got, cases[i].expected[static_cast<size_t>(c)], cases[i].tolerance)
                << cases[i].what << ", component " << c;
        }
    }
    probe.DeInitGL();
}

TEST_F(CommonLib, MaskAtAndBehindPerformerFollowScopeAndSource) {
    // The input is grey with straight luma 0.12 at alpha 0.5; the layer laid
    // behind the performer a premultiplied green.
    const std::vector<LibCase> cases = {
        {"maskAt", "vec4( maskAt( vec2( 0.5 ) + Zero ) )", {}, 0},
        {"behindPerformer", "behindPerformer( vec2( 0.5 ) + Zero, vec4( 0.0, 0.4, 0.0, 0.8 ) )", {}, 0}};
    LibraryProbe probe(cases);
    const FFGLViewportStruct viewport{0, 0, 64, 64};
    ASSERT_EQ(probe.InitGL(&viewport), FF_SUCCESS);
    // `share`: how much of the picture is the performer, which the layer
    // lies under: all of it with the alpha mask (its alpha is the mask) or
    // the full frame, the luma key's mask with the key.
    struct Frame {
        const char* what;
        float scope, source, key, mask, share;
    };
    const Frame frames[] = {
        {"full frame whatever the source", 0.0f, 1.0f, 0.9f, 1.0f, 1.0f},
        {"alpha", 1.0f, 0.0f, 0.12f, 128.0f / 255.0f, 1.0f},
        {"luma key at the key", 1.0f, 1.0f, 15.0f / 128.0f, 0.5f, 0.5f},
        {"luma key far above", 1.0f, 1.0f, 0.5f, 0.0f, 0.0f},
        {"luma key far below", 1.0f, 1.0f, 0.01f, 1.0f, 1.0f},
    };
    // The input texel as floats, premultiplied, in the same order as layer.
    const float c[4] = {15.0f / 255.0f, 15.0f / 255.0f, 15.0f / 255.0f, 128.0f / 255.0f};
    const float layer[4] = {0.0f, 0.4f, 0.0f, 0.8f};
    // The parameters are set before each run, so each Run renders under them.
    for (const Frame& f : frames) {
        probe.SetParam("Scope", f.scope);
        probe.SetParam("Mask_Source", f.source);
        probe.SetParam("Luma_Key", f.key);
        // Two pixels: the mask in the first, behindPerformer in the second.
        const std::vector<float> got = Run(probe, 2);
        EXPECT_NEAR(got[0], f.mask, 2e-3f) << f.what;
        // The performer over the layer over the background.
        for (size_t k = 0; k < 4; ++k) {
            // The layer over the part of the background outside the performer. For "luma key at
            // the key" (share 0.5), green is 0.4 + 0.0588 * 0.5 * 0.2 = 0.4059.
            const float middle = layer[k] + c[k] * (1.0f - f.share) * (1.0f - layer[3]);
            // The performer's share of the input over that middle. Continuing the example: 0.0294
            // + 0.4059 * (1 - 0.502 * 0.5) = 0.3334.
            EXPECT_NEAR(got[4 + k], c[k] * f.share + middle * (1.0f - c[3] * f.share), 2e-3f)
                << f.what << ", behindPerformer component " << k;
        }
    }
    probe.DeInitGL();
}

}  // namespace
