// The lit looks' field-rate inputs. The volume look and the 3D look light
// the picture with gradients of the mask field, and the 3D look's rim tube
// reads it around each pixel: nine filtered reads of a four-channel float
// field per output pixel. Here they are computed once per field texel, into
// three targets of the field's size that the main program reads with one
// filtered fetch each (the rim tube's target twice).
//
// The gradients are differences of taps a whole number of texels apart, so
// interpolating them is interpolating the taps: the main program reads the
// same values it computed from its own taps. The wide mask's taps 1.5
// texels to either side (the contour gradient and the rim tube's slope)
// are the mask shifted by whole texels, read half a texel off the pixel:
// the same values again. The drop shadow's taps lie a fraction of a texel
// off the grid and go through smoothstep; interpolated after it they moved
// the shadow's edge visibly at 4K, so the main program reads them itself.
#pragma once

#include <GL/glew.h>

#include "MultiOutputFramebuffer.h"
#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

class LookField {
public:
    static constexpr int kTargets = 3;
    // Texels of margin on every side of the field (see LookField.cpp).
    static constexpr GLuint kMargin = 1;

    // At GL set-up: starts building the program, then waits for it; false
    // when it does not build.
    bool Start();
    bool Finish();

    // The three targets for fields of this size, made when absent or of
    // another size; false (holding none) when one cannot be made.
    bool Ensure(GLuint fieldWidth, GLuint fieldHeight);
    // Draws the three targets from `maskField` (fieldWidth x fieldHeight,
    // the targets made or re-made at that size). false when the program or a
    // target is missing; the textures then answer 0.
    bool Run(GLuint maskField, GLuint fieldWidth, GLuint fieldHeight, const ffglex::ScreenQuad& quad);

    // 0: gradients of the body shape and of the coverage (xy, zw); 1: the
    // relief gradient inside the person (xy, before its mask); 2: the wide
    // mask one texel right, two left, one up and two down. 0 while absent.
    GLuint Texture(int index) const;

    // Program and targets; safe when empty and twice.
    void Release();

private:
    void ReleaseTargets();

    ffglex::ShaderProgram program;
    bool failed = false;
    ffglex::RenderTarget targets[kTargets];
    ffglex::MultiOutputFramebuffer outputs;
};
