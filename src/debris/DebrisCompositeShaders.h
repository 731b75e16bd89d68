// Picture atlas and composite programs of the debris layer.
#pragma once

#include <string>

// Copies the effect output around each newborn piece into its 32x32 tile;
// every other tile is carried forward.
extern const char* const kDebrisAtlasFS;
// The composite written straight: every pixel visits all 96 pieces. Kept
// as the reference the binned form is tested against.
extern const std::string kDebrisCompositeFS;
// Per piece (96 x 2): where its coverage and its floor shadow can reach,
// from the state just simulated.
extern const char* const kDebrisBoundsFS;
// One texel per 16x16-pixel tile of the output: a 96-bit mask (24 bits in
// each float channel) of the pieces whose coverage or floor shadow can
// touch it.
extern const char* const kDebrisBinFS;
// The shipped composite draws in two steps: the effect output alone over the
// whole view (kDebrisBaseFS with kPassVS), then the tiles that have pieces
// (kDebrisTileVS, one instance per tile, with DebrisBinnedCompositeFS).
extern const char* const kDebrisTileVS;
// Without its version line: FX_SAME_SIZE (0 or 1) is defined before it.
extern const char* const kDebrisBaseFS;
std::string DebrisBaseFS(bool sameSize);
// The composite that ships, for one shape code (0..8): the same picture,
// visiting only the pieces of the pixel's tile, with the per-pixel effect
// reads taken once.
std::string DebrisBinnedCompositeFS(int shape);
constexpr int kDebrisShapeCount = 9;

// Output pixels per side of one binning tile.
constexpr int kDebrisTilePixels = 16;
