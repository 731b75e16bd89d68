/*
 * Splits a draw into tiles, works out for each tile whether a lit look can change its pixels, then
 * marks the tiles in the stencil. Set3DLook turns the 3D look's amount into the Terms bands.
 * Classify writes one RGBA8 texel per tile from the mask and look fields: 0 for flat, 0.5 for lit,
 * 1 for lit with the rim tube. Mark reads that target on the GPU and adds 1 to the stencil under
 * each lit tile and 1 more under each rim tile. Mark uses the grid and draw size that Classify
 * last stored, and Release empties both.
 */
#include "LitTiles.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "PassInputs.h"
#include "PassShaders.h"
#include "ScopedBindings.h"

namespace {

// One fragment per tile of the draw. The constants are the 3D look's (the
// library's make3DPM and rim tube): its drop shadow reads the wide mask at
// these offsets with these thresholds.
const char* const kTileClassifyFS = R"(#version 410 core
uniform sampler2D maskField;
uniform sampler2D lookGrad;
uniform sampler2D lookRelief;
uniform vec2 drawSize;
uniform float volumeReach;
uniform float look3D;
uniform vec2 rimBand;
uniform float flatWideMask;
uniform float allLit;
out vec4 lit;

const float kTile = 16.0;
// Rounding in the filtered reads of the main program: a threshold is met
// a little early rather than missed.
const float kSlack = 1e-4;

// The texels of a texture of `size` that a filtered read anywhere in
// [p0, p1] can touch, also for reads a rounding step off.
void touched( vec2 p0, vec2 p1, ivec2 size, out ivec2 lo, out ivec2 hi )
{
	vec2 a = p0 * vec2( size ) - 0.5 - 1e-3;
	vec2 b = p1 * vec2( size ) - 0.5 + 1e-3;
	lo = clamp( ivec2( floor( a ) ), ivec2( 0 ), size - 1 );
	hi = clamp( ivec2( floor( b ) ) + 1, ivec2( 0 ), size - 1 );
}

// The largest wide-mask value the field reads in uv [u0, u1] can touch (a
// read clamps to the picture).
float widest( vec2 u0, vec2 u1, ivec2 size )
{
	ivec2 lo, hi;
	touched( clamp( u0, 0.0, 1.0 ), clamp( u1, 0.0, 1.0 ), size, lo, hi );
	float b = 0.0;
	for( int y = lo.y; y <= hi.y; y++ )
		for( int x = lo.x; x <= hi.x; x++ ) b = max( b, texelFetch( maskField, ivec2( x, y ), 0 ).b );
	return b;
}

// Any look-field texel under uv [u0, u1] with a gradient other than 0.
bool sloped( sampler2D look, vec2 u0, vec2 u1, vec2 fieldTexel )
{
	ivec2 size = textureSize( look, 0 ), lo, hi;
	vec2 p0 = ( clamp( u0, 0.0, 1.0 ) + fieldTexel ) / ( 1.0 + 2.0 * fieldTexel );
	vec2 p1 = ( clamp( u1, 0.0, 1.0 ) + fieldTexel ) / ( 1.0 + 2.0 * fieldTexel );
	touched( p0, p1, size, lo, hi );
	bool any = false;
	for( int y = lo.y; y <= hi.y; y++ )
		for( int x = lo.x; x <= hi.x; x++ ) any = any || texelFetch( look, ivec2( x, y ), 0 ).xy != vec2( 0.0 );
	return any;
}

void main()
{
	ivec2 size = textureSize( maskField, 0 );
	vec2 fieldTexel = 1.0 / vec2( size );
	vec2 tile = floor( gl_FragCoord.xy );
	// The tile's first and last pixel centres, in uv.
	vec2 u0 = ( tile * kTile + 0.5 ) / drawSize;
	vec2 u1 = ( min( ( tile + 1.0 ) * kTile, drawSize ) - 0.5 ) / drawSize;
	bool on = allLit > 0.5;

	// The field at the pixel (for the volume look where the effect's
	// displaced coordinate puts it).
	float reach = max( volumeReach, 0.0 );
	ivec2 lo, hi;
	touched( clamp( u0 - reach, 0.0, 1.0 ), clamp( u1 + reach, 0.0, 1.0 ), size, lo, hi );
	vec3 most = vec3( 0.0 );  // r + g / 2, b, r
	float least = 1e30;       // b
	for( int y = lo.y; y <= hi.y; y++ )
		for( int x = lo.x; x <= hi.x; x++ )
		{
			vec4 F = texelFetch( maskField, ivec2( x, y ), 0 );
			most = max( most, vec3( F.r + F.g * 0.5, F.b, F.r ) );
			least = min( least, F.b );
		}
	bool rim = on || ( look3D > 0.5 && rimBand.x <= rimBand.y && most.y > rimBand.x - kSlack &&
	                   least < rimBand.y + kSlack );
	on = on || ( volumeReach >= 0.0 && most.x > 0.02 - kSlack );

	if( look3D > 0.5 )
	{
		// Occlusion starts at the wide mask's limit; the relief needs the
		// gradients 0 (the luma's only inside the person); the drop
		// shadow's two taps lie a step away.
		on = on || most.y > flatWideMask - kSlack;
		on = on || sloped( lookGrad, u0, u1, fieldTexel );
		on = on || ( most.z > 0.2 - kSlack && sloped( lookRelief, u0, u1, fieldTexel ) );
		vec2 d1 = vec2( -0.02, 0.032 ), d2 = vec2( -0.004, 0.006 );
		on = on || widest( u0 + d1, u1 + d1, size ) > 0.05 - kSlack;
		on = on || widest( u0 + d2, u1 + d2, size ) > 0.3 - kSlack;
	}
	lit = vec4( rim ? 1.0 : on ? 0.5 : 0.0 );
}
)";

// Two instances per tile; the quad's corners at attribute 0 span the tile.
// The first counts a class above 0, the second a class of 2, into the
// stencil; a quad with nothing to count collapses outside the view, so the
// flat tiles, usually most, cost no marks.
const char* const kTileMarkVS = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
uniform sampler2D tiles;
uniform float columns;
uniform float rows;
uniform vec2 tileClip;
void main()
{
	int n = int( columns );
	int tiles2 = n * int( rows );
	int i = gl_InstanceID % tiles2;
	ivec2 t = ivec2( i % n, i / n );
	int tileClass = int( texelFetch( tiles, t, 0 ).r * 2.0 + 0.5 );
	bool counts = tileClass > ( gl_InstanceID < tiles2 ? 0 : 1 );
	vec2 corner = vPosition.xy * 0.5 + 0.5;
	vec2 p = min( ( vec2( t ) + corner ) * tileClip - 1.0, vec2( 1.0 ) );
	gl_Position = counts ? vec4( p, 0.0, 1.0 ) : vec4( 2.0, 2.0, 0.0, 1.0 );
}
)";

// Colour writes are masked off while Mark draws with this, so only the stencil changes.
const char* const kTileMarkFS = R"(#version 410 core
out vec4 colour;
void main() { colour = vec4( 0.0 ); }
)";

}  // namespace

// A non-finite amount either lights every tile (+inf) or changes nothing (NaN and -inf).
void LitTiles::Set3DLook(Terms& terms, float amount) {
    if (!std::isfinite(amount)) {
        terms.allLit = amount > 0.0f;  // NaN leaves the look off, as the wrapper does
        return;
    }
    // Amounts of 0.001 and below, negatives included, leave the look off.
    if (!(amount > 0.001f)) return;
    terms.look3D = true;
    // The wrapper's edge is "Studio_3D" x 0.6; the tube's half width
    // 0.05 + 0.14 x edge around the level 0.5 + 0.35 x 0.2, widened by the
    // noise by at most 0.31 of itself. Occlusion starts above 0.45.
    const float edge = amount * 0.6f;
    // An amount up to about 0.00167 turns the look on but leaves the rim band and the flat limit
    // as Terms held them.
    if (edge > 0.001f) {
        // The band sits around 0.57, widened by 1.35 for the noise. Amount 1 gives edge 0.6 and
        // half width (0.05 + 0.084) x 1.35 = 0.1809. That makes rimLow 0.3891, rimHigh 0.7509 and
        // flatWideMask 0.3891, which is under the 0.45 cap.
        const float level = 0.5f + 0.35f * 0.2f, halfWidth = (0.05f + 0.14f * edge) * 1.35f;
        terms.rimLow = level - halfWidth;
        terms.rimHigh = level + halfWidth;
        terms.flatWideMask = std::min(0.45f, terms.rimLow);
    }
}

// The mark program is compiled only if the classify program compiled.
bool LitTiles::Build() {
    return classifyProgram.Compile(kPassVS, kTileClassifyFS) && markProgram.Compile(kTileMarkVS, kTileMarkFS);
}

void LitTiles::Release() {
    classifyProgram.Release();
    markProgram.Release();
    tiles.Release();
    // Zero columns and rows make Mark do nothing until Classify allocates again.
    columns = rows = 0;
    drawWidth = drawHeight = 0;
}

bool LitTiles::Classify(const Terms& terms, GLuint maskField, GLuint lookGrad, GLuint lookRelief, GLuint width,
                        GLuint height, const ffglex::ScreenQuad& quad) {
    // Ceiling division, so a partial tile at the right or top edge still gets a texel: with
    // 16-pixel tiles, 1920 x 1080 gives 120 x 68.
    const GLuint wantColumns = (width + kTileSize - 1) / kTileSize, wantRows = (height + kTileSize - 1) / kTileSize;
    // The target is rebuilt only when the grid size changes or there is no framebuffer. If the
    // rebuild fails, the grid stays at 0 and false is returned, so Mark skips.
    if (tiles.GetWidth() != wantColumns || tiles.GetHeight() != wantRows || tiles.GetFramebufferId() == 0) {
        tiles.Release();
        columns = rows = 0;
        if (!tiles.Initialise(wantColumns, wantRows, GL_RGBA8)) return false;
        columns = wantColumns;
        rows = wantRows;
    }
    // Kept for Mark, which sizes the tile quads from the draw, not from the grid.
    drawWidth = width;
    drawHeight = height;
    ffglex::ScopedFramebufferBinding framebuffer(tiles.GetFramebufferId());
    // The viewport is the grid's, one fragment per tile, and is not put back here.
    glViewport(0, 0, static_cast<GLsizei>(columns), static_cast<GLsizei>(rows));
    ffglex::ScopedProgramBinding use(classifyProgram.GetProgramId());
    classifyProgram.SetVec2("drawSize", static_cast<float>(width), static_cast<float>(height));
    classifyProgram.SetFloat("volumeReach", terms.volumeReach);
    classifyProgram.SetFloat("look3D", terms.look3D ? 1.0f : 0.0f);
    classifyProgram.SetVec2("rimBand", terms.rimLow, terms.rimHigh);
    classifyProgram.SetFloat("flatWideMask", terms.flatWideMask);
    classifyProgram.SetFloat("allLit", terms.allLit ? 1.0f : 0.0f);
    // Units 0 to 2, bound by the sampler names in the classify shader.
    const ffglex::PassInput inputs[] = {
        {"maskField", 0, maskField}, {"lookGrad", 1, lookGrad}, {"lookRelief", 2, lookRelief}};
    ffglex::BindPassInputs(classifyProgram, std::begin(inputs), std::end(inputs));
    quad.Draw();
    ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
    return true;
}

void LitTiles::Mark(const ffglex::ScreenQuad& quad) {
    if (columns == 0 || rows == 0) return;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    // Every fragment passes the stencil, and each one that passes depth adds 1, saturating at 255.
    // A pixel under a rim tile ends 2 above its start, and one under a lit tile ends 1 above.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glStencilMask(0xFF);
    {
        ffglex::ScopedProgramBinding use(markProgram.GetProgramId());
        // The clip-space size of one tile is 2 x kTileSize over the draw size, so 16-pixel tiles
        // over 1920 pixels span 1/60 each. The shader's min caps the last partial tile at the
        // edge.
        markProgram.SetVec2("tileClip", 2.0f * kTileSize / static_cast<float>(drawWidth),
                            2.0f * kTileSize / static_cast<float>(drawHeight));
        markProgram.SetFloat("columns", static_cast<float>(columns));
        markProgram.SetFloat("rows", static_cast<float>(rows));
        const ffglex::PassInput inputs[] = {{"tiles", 0, tiles.GetTextureId()}};
        ffglex::BindPassInputs(markProgram, std::begin(inputs), std::end(inputs));
        // Two instances per tile: the first columns x rows instances count tiles above class 0,
        // and the second run over the same tiles for class 2.
        quad.DrawInstanced(static_cast<GLsizei>(2 * columns * rows));
        ffglex::UnbindPassInputs(std::begin(inputs), std::end(inputs));
    }
    // Colour writes are restored; the stencil test, function and operation stay set for the draws
    // that follow.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
