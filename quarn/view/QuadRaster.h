#pragma once
// Software rasteriser of textured quadrilaterals. ProjectTextureQuad projects four corners to
// the screen and ScanConvertQuad walks the quad's rows, handing each row's span to a span
// routine that reads a 16-bit texture table and writes 32-bit pixels of a destination. What
// the routines draw into is one program-wide raster state, set up by the renderer's drawing
// code before it rasterises.
//
// Positions are 16.16 fixed point. Every pixel write lies inside the clip rectangle, which is
// itself cut to the destination; texture reads are wrapped by the table's masks and checked
// against its size once per quad.

#include <cstdint>

struct SQuadRasterState;

// One corner of the quad: x and y in 16.16 fixed point, a word the rasteriser does not read,
// then the depth and the two texture coordinates interpolated along the edges.
struct SQuadVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t word = 0;
    double depth = 1.0;
    double u = 0.0;
    double v = 0.0;
};

// A span routine: x start and x end, y (16.16), the depth, a word, and the texture coordinates
// at both ends. Answers 0.
using QuadSpanProc = int32_t (*)(SQuadRasterState& state, int32_t xStart, int32_t xEnd, int32_t y, double depth,
                                 int32_t word, double uStart, double uEnd, double vStart, double vEnd);

struct SQuadRasterState {
    static constexpr uint32_t kTableEntries = 1024;

    // Clip rectangle in destination pixels, right and bottom excluded.
    int32_t clipLeft = 0;
    int32_t clipTop = 0;
    int32_t clipRight = 0;
    int32_t clipBottom = 0;
    // Destination: rows of 32-bit pixels, rowLength pixels apart, width x height of them.
    uint32_t* pixels = nullptr;
    int32_t rowLength = 0;
    int32_t destWidth = 0;
    int32_t destHeight = 0;
    // Texture table: 16-bit entries, rows textureRowLength entries apart; a texel is read at
    // row (v >> 16) & rowMask and column (u >> 16) & columnMask. textureEntries is the table's
    // size.
    const uint16_t* texture = nullptr;
    uint32_t textureEntries = 0;
    uint32_t textureRowLength = 0;
    uint32_t columnMask = 0;
    uint32_t rowMask = 0;
    // Shading: the colours of the table-colour span by shade, the least shade it uses, the
    // shading parameter and the scale value the threshold is derived from, and the size that
    // textures are scaled to in modes 0 and 1.
    uint32_t shadingTable[256] = {};
    uint8_t minimumShade = 0;
    int32_t shadingParameter = 0;
    double scale = 1.0;
    int32_t textureSize = 0;
    // Blend factor of the blending span (0: unchanged, 255 or more: black).
    int32_t blendFactor = 0;
    // Derived by ScanConvertQuad: the shade threshold (50 to 200) and two shift words.
    int32_t threshold = 50;
    int32_t shiftA = 5;
    int32_t shiftB = 2;
    // Work tables of the renderer's span routines, reset for every quad.
    int32_t depthTable[kTableEntries] = {};
    int32_t countTable[kTableEntries] = {};
    // The renderer's span routines for a non-zero shading parameter: [0] mode 0, [1] modes 1
    // and 2. Without one such spans are not drawn.
    QuadSpanProc shadedSpans[2] = {nullptr, nullptr};

    // Draws into a width x height grid of rows rowLength pixels apart; the clip rectangle
    // becomes the whole grid.
    void SetDestination(uint32_t* rows, int32_t width, int32_t height, int32_t rowPixels);
    // A width x height texture (powers of two), rows width entries apart.
    void SetTexture(const uint16_t* table, uint32_t width, uint32_t height);
};

// The program-wide raster state.
extern SQuadRasterState gQuadRaster;

// Rasterises the quad (four vertices in order around it) in mode 0, 1 or 2 into the raster
// state. Texture coordinates 0 to 1 span the texture's columns and rows; in mode 2 the texture
// covers the quad once, in modes 0 and 1 once every textureSize x 1.5 (at most 192) or
// textureSize x 1.75 rows of the quad's height. Answers 1, or 0 when the state has no
// destination or no usable texture table.
int32_t ScanConvertQuad(const SQuadVertex quad[4], int32_t mode, SQuadRasterState& state = gQuadRaster);

// The span routines of a zero shading parameter: blending towards black (mode 2) and storing
// colours of the shading table (modes 0 and 1).
int32_t BlendSpan(SQuadRasterState& state, int32_t xStart, int32_t xEnd, int32_t y, double depth, int32_t word,
                  double uStart, double uEnd, double vStart, double vEnd);
int32_t TableColourSpan(SQuadRasterState& state, int32_t xStart, int32_t xEnd, int32_t y, double depth,
                        int32_t word, double uStart, double uEnd, double vStart, double vEnd);

// A quad corner as given to ProjectTextureQuad: view x, y and the homogeneous w.
struct SQuadCorner {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
};

// Projects the four corners (scale 5 x scale / w, 0 for w = 0, then the offsets) to 16.16
// screen positions, gives them the texture coordinates of an n x n texture and depth 1, and
// rasterises the quad in the mode. True when the rasteriser answered non-zero.
bool ProjectTextureQuad(const SQuadCorner corners[4], double xOffset, double yOffset, int32_t n, int32_t mode,
                        double scale, SQuadRasterState& state = gQuadRaster);
// The vertices ProjectTextureQuad hands to the rasteriser.
void ProjectQuadVertices(const SQuadCorner corners[4], double xOffset, double yOffset, int32_t n, double scale,
                         SQuadVertex out[4]);
