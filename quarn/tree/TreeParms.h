#pragma once
// C3dTreeParms: the parameter set a tree is grown from: segment and branch counts, branch angles
// and widths, randomness, leaf arrangement, the crown outline (a shape curve in the unit square),
// the random seed and the leaf shape. Tree descriptions embed one, the tree lab compares working
// copies, and the generator draws its random counts through it. Its persistent form is a flat
// 680-byte record in the machine's byte order.

#include <cstdint>

#include "quarn/tree/TreeCurve.h"

class CLeafMeshSet;

class C3dTreeParms {
public:
    static constexpr int32_t kTag = 25;
    static constexpr uint32_t kRecordSize = 680;
    static constexpr uint32_t kLeafNameSize = 256;
    static constexpr uint32_t kShapeNameSize = 200;
    static constexpr double kHalfPi = 1.5707963267948966;
    static constexpr double kQuarterPi = 0.7853981633974483;

    C3dTreeParms();
    C3dTreeParms(const C3dTreeParms& other);
    C3dTreeParms& operator=(const C3dTreeParms& other) { return Assign(other); }
    // Drops the reference to the leaf mesh set (deleting it with its last holder).
    virtual ~C3dTreeParms();

    // Every field in declaration order; the leaf mesh set is shared (counted before the old one
    // is dropped, so that assigning a set to itself is safe).
    C3dTreeParms& Assign(const C3dTreeParms& source);
    static C3dTreeParms& Assign(C3dTreeParms& destination, const C3dTreeParms& source)
    {
        return destination.Assign(source);
    }
    // Every field but the leaf mesh set, numbers and names exactly.
    static bool IsEqual(const C3dTreeParms& a, const C3dTreeParms& b);
    void SetLeafMeshSet(CLeafMeshSet* set);
    CLeafMeshSet* LeafMeshSet() const { return leafMeshSet_; }

    // Draws of the global seeded generator, one number each (u in [0, 1) from its low 23 bits).
    int32_t DrawSegmentCount() const;
    int32_t DrawBranchCount() const;
    double DrawBranchingWidth() const;
    // The same for a given u.
    int32_t SegmentCountAt(float u) const;
    int32_t BranchCountAt(float u) const;
    double BranchingWidthAt(float u) const;

    // Takes the curve through the four points into destination's crown when its eleven samples
    // (t = 0, 0.1, ... 1) lie in the unit square; false (destination unchanged) otherwise.
    static bool SetShapeFromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2, const C3dVector& p3,
                                   C3dTreeParms& destination);
    // The distance from the trunk point (0, h) along direction a to the crown outline; 0 when h
    // lies outside the crown's height or no segment of the outline is crossed.
    double ShapeDistance(double h, double a) const;
    static double SegmentRayCrossing(double h, double a, const C3dVector& q, const C3dVector& r);

    // The zero-terminated text into the name, cut to the field (its last byte stays 0); answers
    // the source position just past its terminator.
    const char* SetLeafName(const char* text);
    const char* SetShapeName(const char* text);
    void ResetTag() { tag = kTag; }

    // The 680-byte record at block + offset, offset advanced; false (nothing written) when the
    // block is too short.
    bool WriteRecord(uint8_t* block, uint32_t size, uint32_t& offset) const;
    static constexpr uint32_t RecordSize() { return kRecordSize; }

    int32_t tag = kTag;
    int32_t maxBranchesPerSegment = 3;
    int32_t minBranchesPerSegment = 3;
    int32_t minSegments = 0;
    int32_t maxSegments = 0;
    int32_t leavesPerTwig = 0;
    double minBranchAngle = kQuarterPi;
    double maxBranchAngle = kQuarterPi;
    double branchStartWidth = 1.0;
    double branchEndWidth = 0.0;
    double minBranchingWidth = 0.05;
    double maxBranchingWidth = 0.0;
    double randomness = 0.1;
    double segmentDistribution = 0.5;
    double leafSize = 0.0;
    int32_t leafFormation = 0;
    double rotation = kHalfPi;
    double gravity = 0.1;
    STreeCurve shapeCurve;
    int32_t seed = 0;
    char leafName[kLeafNameSize] = {};
    char shapeName[kShapeNameSize] = {};
    int32_t shapeIdentity = 0;
    int32_t shapeVersion = 0;

private:
    CLeafMeshSet* leafMeshSet_ = nullptr;
};

// The four control points of the crown; true.
bool GetShapeCurvePoints(const C3dTreeParms& parms, C3dVector& p0, C3dVector& p1, C3dVector& p2, C3dVector& p3);
