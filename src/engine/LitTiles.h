// Which 16 x 16 pixel tiles of the main pass need which form of the lit
// looks' program, found on the GPU from the fields, and the stencil marks
// that let the main pass run each form only there.
//
// The 3D look's rim tube, its costliest term, lies only where the wide
// mask is in a band around its contour level. The volume look changes a
// pixel only where the mask field's r + g / 2 is above 0.02. The 3D look
// lights every pixel, but where its gradients read 0, the wide mask is at
// most 0.45 and its drop shadow does not reach, it lights a flat field. A
// tile is classed by every field (and look-field) texel that a filtered
// read at any of its pixels can touch: 2, the rim tube may show (the whole
// program); 1, another term may (the program without the tube); 0, none
// does (the flat form). Each form gives the whole program's result where
// it is drawn. The classification is a pass of one fragment per tile; the
// marks are one instanced draw of tile quads that counts each tile's class
// into the stencil, the quads of the flat tiles collapsed.
#pragma once

#include <GL/glew.h>

#include "RenderTarget.h"
#include "ScreenQuad.h"
#include "ShaderProgram.h"

class LitTiles {
public:
    static constexpr GLuint kTileSize = 16;

    // The lit looks the frame's program has on, and how far they read.
    struct Terms {
        // The volume look: its reads lie within this many uv units of the
        // pixel (the generic displacement); negative when the volume look
        // is off.
        float volumeReach = -1.0f;
        // The 3D look: the wide mask's band where the rim tube may show (low
        // above high when it has none), and the wide mask below which it
        // lights a flat field.
        bool look3D = false;
        float rimLow = 1.0f, rimHigh = 0.0f;
        float flatWideMask = 0.45f;
        // Every tile lit: the reference the classification is compared against.
        bool allLit = false;
    };

    // The 3D look's terms at "Studio_3D" `amount` (the wrapper's relief,
    // edge and shadow scale with it); none for a value that does not turn
    // the look on, every tile for one that is not finite.
    static void Set3DLook(Terms& terms, float amount);

    // At GL set-up; false when a program does not build.
    bool Build();
    void Release();

    // Classifies the tiles of a draw of `width` x `height` pixels from
    // `maskField`. False when the tile target cannot be made.
    bool Classify(const Terms& terms, GLuint maskField, GLuint lookGrad, GLuint lookRelief, GLuint width,
                  GLuint height, const ffglex::ScreenQuad& quad);
    // With the framebuffer to mark bound, its stencil cleared to 0 and the
    // viewport over the draw: the stencil of every tile becomes its class.
    // Colour writes are off meanwhile.
    void Mark(const ffglex::ScreenQuad& quad);

    // The last classification, the class / 2 in red (tiles x rows); 0 while absent.
    GLuint TileTexture() const { return tiles.GetTextureId(); }
    GLuint Columns() const { return columns; }
    GLuint Rows() const { return rows; }

private:
    ffglex::ShaderProgram classifyProgram;
    ffglex::ShaderProgram markProgram;
    ffglex::RenderTarget tiles;
    GLuint columns = 0, rows = 0;
    GLuint drawWidth = 0, drawHeight = 0;
};
