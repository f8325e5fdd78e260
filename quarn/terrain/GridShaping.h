#pragma once
// The elevation panel's shaping operations: edge falloffs, raised edges, blobs, cross ridges,
// noise, posterizing and mosaic, each steered by a two-dimensional drag from a start point to
// the current point (pixel positions, y growing downward).

#include <cstdint>

enum EGridShape : int32_t {
    kShapeRoundEdges = 0,  // "elev round edges"
    kShapeRaiseEdges = 1,  // "elev 2 raise edges"
    kShapeSquareEdges = 2, // "elev square edges"
    kShapeBlob = 3,        // "elev 2 blob maker"
    kShapeBubble = 4,      // "elev 2 bubble ridge"
    kShapeMosaic = 5,      // "elev 2 posterize" with Option
    kShapeNoise = 6,       // "elev basic noise"
    kShapePosterize = 7,   // "elev 2 posterize"
    kShapeCrossRidge = 8,  // "elev 2 cross ridge"
    kShapeCrossRidge2 = 9  // "elev 2 cross ridge2"
};

struct SShapePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Copies source into destination and reshapes it by the code. Sides other than powers of two
// from 8 to 4096 do nothing at all. The noise code draws once per cell from the calling
// thread's 15-bit generator.
void ShapeGrid(int32_t code, SShapePoint start, SShapePoint current, const uint16_t* source, uint16_t* destination,
               int32_t n);

// The square root of t^2 + u^2 rounded down; -1 above 30000.
int32_t ShapeDistance(int64_t t, int64_t u);
