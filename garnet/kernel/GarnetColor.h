#pragma once
// Colour conversions around the preview's data (hexadecimal text, packed integers, OpenGL
// float colours, hue-saturation-value), clipping a segment against an axis limit, and small
// helpers for frusta, face normals and spherical texture coordinates.

#include <cstdint>

class COptVertex;

// Hexadecimal text (read as an unsigned number; text that is not hexadecimal reads as 0) into
// bytes r, g, b, a: one grey byte, grey and alpha, RGB, or RGBA.
void unpackColor1(const char* hexText, unsigned char rgba[4]);
void unpackColor2(const char* hexText, unsigned char rgba[4]);
void unpackColor3(const char* hexText, unsigned char rgba[4]);
void unpackColor4(const char* hexText, unsigned char rgba[4]);

// 8-bit channels (red in bits 16-23) or 4-bit channels (red in bits 8-11); alpha 1.
void vertToGlColor(int32_t packed, float rgba[4]);
void nffToGlColor6(int32_t packed, float rgba[4]);
void nffToGlColor3(int32_t packed, float rgba[4]);
// Truncated, not rounded; alpha is ignored.
void glToNffColor6(int32_t* packed, const float rgba[4]);
void glToNffColor3(int32_t* packed, const float rgba[4]);
void glColorToVert(int32_t& packed, const float rgba[4]);

// Hue as a fraction of the full circle; all three in [0, 1].
void RGBtoHSV(const float in[3], float out[3]);
void HSVtoRGB(const float in[3], float out[3]);

// Keep the part of p-q whose coordinate on axis is not above (Max) or not below (Min) limit:
// 0 unchanged, 2 wholly outside, 17 p moved, 257 q moved.
uint32_t ClipLineMax(float p[3], float q[3], uint32_t axis, const float& limit);
uint32_t ClipLineMin(float p[3], float q[3], uint32_t axis, const float& limit);

// Left, right, bottom, top of the symmetric frustum at the near plane.
void computeFrustumExtents(float fieldOfView, float aspect, float zNear, float out[4]);
// The unit normal (a - b) x (b - c); three points on a line give the zero vector.
void computeNormalizedVector(const float a[3], const float b[3], const float c[3], float n[3]);
// Spherical coordinates of a direction; a zero direction gives (0, 0).
void posToUV(const float direction[3], float uv[2]);
// Does nothing.
void constructTorusVertices(COptVertex* vertices, float major, float minor);
