#pragma once
// What an object that follows its parent path asks of that path: the point and the
// orientation at a path parameter. Path objects implement it.

#include <cstdint>

#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"

class C3dPathGeometry {
public:
    virtual ~C3dPathGeometry() = default;
    // The path's point at t, taken through the path's origin matrix (the space that the
    // path's frame matrix maps to the world).
    virtual int32_t PositionAt(float t, C3dVector& out) const = 0;
    virtual int32_t OrientationAt(float t, w3dCQuatL& out) const = 0;
    // Vertices of the path's vertex table.
    virtual uint32_t VertexCount() const { return 0; }
};
