#pragma once
// The wireframe builder: fills the static wireframe tables of the primitives at the three
// wireframe resolutions of the preferences (the number of points around a circle at each of
// the curved shapes' three detail levels), and fills them again when the resolutions change.

#include <cstdint>

// Every class's table sets that exist are emptied and refilled; 0, or 9 when a point or an edge
// cannot be added. A resolution below 3 counts as 3.
int32_t BuildClassWireframes(int32_t first, int32_t second, int32_t third);

// The resolutions of the last BuildClassWireframes, per detail level (24 before the first).
uint32_t WireframeResolution(uint32_t level);

class CGeometryTables;
// The torus of ring radius ring and tube radius tube: n tube circles of n points round the ring,
// each closed, each point joined to the point of the same angle on the next circle (the last
// circle to the first). The tables are emptied first; 0, or 9 when a point or an edge cannot be
// added.
int32_t BuildTorusWireframe(CGeometryTables& tables, uint32_t n, double ring, double tube);

// The camera's glyph: its seven points and eight edges (C3dCamera::WireVertices and kWireEdges),
// the tables emptied first; 0, or 9 when a table cannot be held or grown.
int32_t BuildCameraWireModel(CGeometryTables& tables);
// The camera's glyph in the program's camera tables (built with the other wireframes at start);
// 0 when there are none yet.
int32_t BuildCameraWireModelGlobal();

// The parallel lights' outlines. Square: the box from (-1, -1, -1) to (1, 1, 1) (its top four
// corners first) and the direction line from the centre to (0, -2, 0): 10 points, 13 edges.
// Circular: hexagons of radius 1 at y = 1 and y = -1 joined corner to corner: 12 points, 18
// edges. The tables are emptied first; 0, or 9 when a table cannot be held or grown.
int32_t BuildSquareOutline(CGeometryTables& tables);
int32_t BuildCircularOutline(CGeometryTables& tables);
// Both into the program's parallel light tables (the circular one, for 'roun' lights, first);
// the first error.
int32_t BuildParallelLightOutlines();
