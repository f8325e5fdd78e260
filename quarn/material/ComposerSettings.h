#pragma once
// Settings the material composer applies to objects: the flagged-light state bit and the mode
// of an object's triangle cache.

#include <cstdint>

class C3dObject;
struct STriangleCache;

// Sets the object's flagged-light state bit (0x800000) when value is not 0, else clears it.
void SetObjectFlaggedLight(C3dObject* object, int32_t value);

// A mode other than the cache's current one becomes its mode (1 for 6 and above) and clears
// both built flags, so that the cache is built again.
void SetTriangleCacheMode(STriangleCache& cache, int32_t mode);
