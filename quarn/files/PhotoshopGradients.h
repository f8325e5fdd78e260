#pragma once
// Gradients of Photoshop gradient files (".grd", version 3), which light gels take. All numbers
// are big-endian:
//   "8BGR", version (16 bits, 3), gradient count (16 bits), then each gradient: its name (a
//   length byte and the characters), the colour stop count (16 bits) and stops of 20 bytes
//   {location / 4096, midpoint / 100 (32 bits each), colour model, three components (16 bits
//   each), 4 bytes}, the transparency stop count and stops of 10 bytes {location, midpoint,
//   opacity / 255}, then 6 bytes.
// Colour models: 0 RGB, 1 HSB (hue over 360 degrees); any other gives white.

#include <cstdint>
#include <vector>

class C3dGradient;
class CFileSp;

// One new gradient (the caller's) per gradient of the file, appended to table after it was
// emptied: 0; -43 when the file cannot be opened, -36 when its first four bytes cannot be read,
// 2 for another signature or version or for stops that lie beyond the file, 9 without memory,
// 220 when the file cannot be read. On an error the table holds no gradient.
int32_t ReadPhotoshopGradients(std::vector<C3dGradient*>& table, const CFileSp& file);
// Deletes every gradient of the table and empties it.
void FreeGradientTable(std::vector<C3dGradient*>& table);
// A colour model's colour from its three 16-bit components, 0..1.
void PhotoshopStopColour(uint32_t model, uint32_t c1, uint32_t c2, uint32_t c3, float (&rgb)[3]);
