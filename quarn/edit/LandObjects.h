#pragma once
// Landing: each selected object (without a selected ancestor) is dropped straight down until
// its box rests on the nearest surface under the centre of its footprint, among the objects
// that are not selected; with nothing below it comes to rest on the ground level (y = 0).

#include <cstdint>

class C3dDocument;

// The number of objects moved; the objects' bounds are marked stale.
int32_t LandSelectedObjects(C3dDocument& document);
