#pragma once
// C3dPath: the path object, a chain of straight and curved (cubic) segments that other objects
// follow. What is here is the least the scene code asks of it: the identity answers and the
// current segment with its unit tangent. The vertex table, evaluation along the whole path and
// editing grow this class.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "quarn/math/3dLocation.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/3dObject.h"

class C3dPath : public C3dObject {
public:
    // Segment flag bits.
    enum : uint8_t { kCurvedSegment = 0x2 };

    explicit C3dPath(C3dObjectUICreator companionCreator = nullptr) : C3dObject(companionCreator) {}

    uint32_t TypeCode() const override { return FourCC("path"); }
    const char* ResourceTypeName() const override { return "C3dPath"; }

    // The unit tangent of the current segment at t, as a location made from a position. A
    // straight segment's tangent is P3 - P0 at every t; a curved one's is the direction of the
    // cubic's derivative at t (de Casteljau). A segment without direction gives non-finite
    // components.
    void SegmentTangent(float t, C3dLocation& out) const;

    // The current segment: its four control points and its flag byte.
    C3dVector segment[4];
    uint8_t segmentFlags = 0;
};

// The application's path: its companion (given by the application's database) edits the path's
// vertices in the views.
class CQuarn3dPath : public C3dPath {
public:
    explicit CQuarn3dPath(C3dObjectUICreator companionCreator) : C3dPath(companionCreator) {}
};
