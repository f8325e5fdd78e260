#pragma once
// The parameters a tree is grown from (C3dTreeParms), the cubic curves the growth bends and
// measures (STreeCurve), and the small arithmetic of growth: branch point heights, taper
// profiles, widths and angles at forks. The declarations live here, beside the tree data that
// embeds the parameters; the definitions are the tree code's (quarn/tree/TreeParms.cpp).

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

class CLeafMeshSet;

// A cubic Bezier curve of four control points, P0 at t = 0 to P3 at t = 1.
struct STreeCurve {
    C3dVector p[4];

    STreeCurve& Clear();
    static STreeCurve& FromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2, const C3dVector& p3,
                                  STreeCurve& out);
    static STreeCurve& Copy(STreeCurve& destination, const STreeCurve& source);
    // De Casteljau; t is not clamped.
    static C3dVector& Evaluate(double t, const STreeCurve& curve, C3dVector& out);
    C3dVector At(double t) const
    {
        C3dVector out;
        return Evaluate(t, *this, out);
    }
    // Every control point becomes ((P - pivot) x M) + pivot.
    static void TransformAbout(STreeCurve& curve, const C3dVector& pivot, const C34Matrix& m);
    // The same about the curve's own point at t (taken before any point moves).
    static void TransformAboutParameter(STreeCurve& curve, const C34Matrix& m, double t);
    // Arc length between two parameters in ten chords; 0 for t0 = t1.
    static double Length(const STreeCurve& curve, double t0, double t1);
};

// Copies m into out, every NaN or infinite entry replaced by the identity's (m is repaired
// too).
void SanitizeMatrix(C34Matrix& m, C34Matrix& out);
void CopyMatrix(C34Matrix& destination, const C34Matrix& source);
// Swaps the byte order of twelve consecutive doubles in place.
void FlipTwelveDoubles(double* record);

class C3dTreeParms {
public:
    static constexpr uint32_t kRecordSize = 680;
    static constexpr int32_t kTag = 25;

    C3dTreeParms();
    C3dTreeParms(const C3dTreeParms& source);
    C3dTreeParms& operator=(const C3dTreeParms& source) { return Assign(source); }
    // Drops the reference on the leaf mesh set.
    virtual ~C3dTreeParms();

    // Every field; the leaf mesh set is shared (the source's gains a holder before this one's
    // old set loses one). Safe on itself.
    C3dTreeParms& Assign(const C3dTreeParms& source);
    // Every field but the leaf mesh set.
    static bool IsEqual(const C3dTreeParms& a, const C3dTreeParms& b);
    void SetLeafMeshSet(CLeafMeshSet* set);
    CLeafMeshSet* LeafMeshSet() const { return leafMeshSet_; }

    // Random draws from the framework's global generator, one number each.
    int32_t DrawSegmentCount() const;
    int32_t DrawBranchCount() const;
    double DrawBranchingWidth() const;
    // Accepts the curve of the four points only when its samples at t = 0, 0.1, ... 1 lie in the
    // unit square; true when accepted.
    static bool SetShapeFromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2, const C3dVector& p3,
                                   C3dTreeParms& destination);
    bool SetShapeCurve(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2, const C3dVector& p3)
    {
        return SetShapeFromPoints(p0, p1, p2, p3, *this);
    }
    // The distance from the trunk point (0, height) along the angle to the crown outline; 0 when
    // the height lies outside the crown or no chord is met.
    double ShapeDistance(double height, double angle) const;
    // The child's length relative to its parent at a branch point of that height and angle.
    double ChildLength(double height, double angle) const { return ShapeDistance(height, angle); }
    // The widths of the parent (p) and the child (c) after a fork of a branch of width x.
    void SplitWidth(double x, double& parent, double& child) const;
    // The parent's turn and the child's angle at a fork of child width c and parent width p.
    void SplitAngle(double c, double p, double& turn, double& angle) const;

    // The flat record, in the machine's order, at data + offset (offset advances by 680). False
    // when the bytes do not hold it.
    bool WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const;
    // The record back, swapped when foreign; names forced to end within their fields; the
    // doubles of the curve taken as they are (a NaN stays a NaN: the shape check of the next
    // generation decides). False when the bytes do not hold it.
    bool ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset, bool foreign);
    static uint32_t RecordSize() { return kRecordSize; }
    // The shape curve's four points as one curve, and back.
    STreeCurve ShapeCurve() const
    {
        STreeCurve curve;
        curve.p[0] = branchV1, curve.p[1] = branchV2, curve.p[2] = branchV3, curve.p[3] = branchV4;
        return curve;
    }
    void SetShapePoints(const STreeCurve& curve)
    {
        branchV1 = curve.p[0], branchV2 = curve.p[1], branchV3 = curve.p[2], branchV4 = curve.p[3];
    }
    C3dVector* ShapePoint(int32_t i) { return i == 0 ? &branchV1 : i == 1 ? &branchV2 : i == 2 ? &branchV3 : &branchV4; }

    int32_t tag = kTag;  // the maximum branching level during generation
    int32_t MaxBranchesPerSegment = 3;
    int32_t MinBranchesPerSegment = 3;
    int32_t MinSegments = 0;
    int32_t MaxSegments = 0;
    int32_t leafCount = 0;
    double MinBranchAngle = 0.7853981633974483;
    double maxbranchangle = 0.7853981633974483;
    double branchstartwidth = 1.0;
    double branchendwidth = 0.0;
    double minbranchingwidth = 0.05;
    double maxbranchingwidth = 0.0;
    double randomness = 0.1;
    double segmentDistribution = 0.5;
    double leafSize = 0.0;
    int32_t LeafFormation = 0;
    double rotation = 1.5707963267948966;
    double gravity = 0.1;
    // The shape curve, a cubic Bezier in the (radius, height) plane: branchV1 at 0, branchV4 at 1.
    C3dVector branchV1;
    C3dVector branchV2;
    C3dVector branchV3;
    C3dVector branchV4;
    int32_t seed = 0;
    char leafName[256] = {};
    char shapeName[200] = {};
    int32_t shapeIdentity = 0;
    int32_t shapeVersion = 0;

private:
    CLeafMeshSet* leafMeshSet_ = nullptr;
};

// Heights of the branch points of a branch: count positions from start to end, bent by the
// exponent.
struct BranchPointDistribution {
    double exponent = 0.0;
    double start = 0.0;
    double end = 1.0;
    int32_t count = 0;
    double Position(int32_t i) const;
};

// A value that runs from a at step 0 to b at step n - 1, bent by the curvature exponent k.
struct STaperProfile {
    double k = 0.0;
    double a = 0.0;
    double b = 0.0;
    int32_t n = 0;
    double ValueAt(int32_t i) const;
    int32_t SetSteps(int32_t i) { return n = i + 1; }
};

// Growth rules of the generator over the parameters.
int32_t BranchCountForWidth(const C3dTreeParms& p, double x);
void SplitBranchWidth(const C3dTreeParms& p, double x, double& first, double& second);
void SplitBranchAngle(const C3dTreeParms& p, double w, double v, double& first, double& second);

// Copies the shape curve's control points P0 to P3 of the parameters into points; true.
inline bool GetShapeCurvePoints(const C3dTreeParms& parms, C3dVector (&points)[4])
{
    points[0] = parms.branchV1, points[1] = parms.branchV2, points[2] = parms.branchV3, points[3] = parms.branchV4;
    return true;
}
