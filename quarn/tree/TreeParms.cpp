/*
 * Fills, copies, compares and serialises the parameters of a tree and turns them into numbers for
 * the generator. The Draw methods take u from the shared generator CRandom::gs and hand it to the
 * matching At method, which interpolates between minimum and maximum. The crown is a curve in the
 * unit square: SetShapeFromPoints samples it before letting it in, and ShapeDistance cuts it into
 * chords for SegmentRayCrossing. The leaf mesh set is a counted reference, exchanged through
 * SetLeafMeshSet and given up in the destructor.
 */
#include "quarn/tree/TreeParms.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/Random.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// The size includes the terminator, so at most size - 1 characters are kept, yet the answer steps
// over the whole text: 300 characters for the 256-byte leaf name keep 255 and answer text + 301. A
// null text empties the field and answers null.
const char* TreeParmsCopyName(char* field, uint32_t size, const char* text)
{
    if (!text) {
        field[0] = 0;
        return nullptr;
    }
    const size_t n = std::strlen(text);
    const size_t kept = n < size - 1 ? n : size - 1;
    std::memcpy(field, text, kept);
    field[kept] = 0;
    return text + n + 1;
}

// Copied as bytes because the record is packed: its doubles at 100 and 108 do not start on a
// multiple of 8.
template <typename T> void TreeParmsPut(uint8_t* at, const T& value) { std::memcpy(at, &value, sizeof value); }

// The name's bytes up to its terminator (bounded by the field: a full field still ends in 0).
void TreeParmsPutName(uint8_t* at, const char* name, uint32_t size)
{
    const size_t n = strnlen(name, size - 1);
    std::memcpy(at, name, n);
    at[n] = 0;
}

} // namespace

C3dTreeParms::C3dTreeParms()
{
    std::memcpy(shapeName, "Default", 8);
    shapeCurve.Clear();
    STreeCurve::FromPoints(C3dVector(0.0, 0.333333, 0.0), C3dVector(0.75, 0.333333, 0.0),
                           C3dVector(0.75, 0.5, 0.0), C3dVector(0.0, 1.0, 0.0), shapeCurve);
}

C3dTreeParms::C3dTreeParms(const C3dTreeParms& other)
{
    shapeCurve.Clear();
    Assign(other);
}

C3dTreeParms::~C3dTreeParms() { CLeafMeshSet::Release(leafMeshSet_); }

C3dTreeParms& C3dTreeParms::Assign(const C3dTreeParms& source)
{
    if (&source == this)
        return *this;
    tag = source.tag;
    maxBranchesPerSegment = source.maxBranchesPerSegment;
    minBranchesPerSegment = source.minBranchesPerSegment;
    minSegments = source.minSegments;
    maxSegments = source.maxSegments;
    leavesPerTwig = source.leavesPerTwig;
    minBranchAngle = source.minBranchAngle;
    maxBranchAngle = source.maxBranchAngle;
    branchStartWidth = source.branchStartWidth;
    branchEndWidth = source.branchEndWidth;
    minBranchingWidth = source.minBranchingWidth;
    maxBranchingWidth = source.maxBranchingWidth;
    randomness = source.randomness;
    segmentDistribution = source.segmentDistribution;
    leafSize = source.leafSize;
    leafFormation = source.leafFormation;
    rotation = source.rotation;
    gravity = source.gravity;
    STreeCurve::Copy(shapeCurve, source.shapeCurve);
    seed = source.seed;
    std::memcpy(leafName, source.leafName, sizeof leafName);
    // Forced to 0 so that the copy ends inside its field even when the public array was filled
    // without a terminator.
    leafName[kLeafNameSize - 1] = 0;
    std::memcpy(shapeName, source.shapeName, sizeof shapeName);
    shapeName[kShapeNameSize - 1] = 0;
    shapeIdentity = source.shapeIdentity;
    shapeVersion = source.shapeVersion;
    SetLeafMeshSet(source.leafMeshSet_);
    return *this;
}

// There is no tolerance, so a NaN makes a set unequal even to itself. Names count up to their
// terminator; bytes behind it may differ.
bool C3dTreeParms::IsEqual(const C3dTreeParms& a, const C3dTreeParms& b)
{
    if (a.tag != b.tag || a.maxBranchesPerSegment != b.maxBranchesPerSegment ||
        a.minBranchesPerSegment != b.minBranchesPerSegment || a.minSegments != b.minSegments ||
        a.maxSegments != b.maxSegments || a.leavesPerTwig != b.leavesPerTwig)
        return false;
    const double da2[9] = {a.minBranchAngle, a.maxBranchAngle, a.branchStartWidth, a.branchEndWidth,
                           a.minBranchingWidth, a.maxBranchingWidth, a.randomness, a.segmentDistribution, a.leafSize};
    const double db2[9] = {b.minBranchAngle, b.maxBranchAngle, b.branchStartWidth, b.branchEndWidth,
                           b.minBranchingWidth, b.maxBranchingWidth, b.randomness, b.segmentDistribution, b.leafSize};
    for (int i = 0; i < 9; ++i)
        if (da2[i] != db2[i])
            return false;
    if (a.leafFormation != b.leafFormation || a.rotation != b.rotation || a.gravity != b.gravity)
        return false;
    for (int i = 0; i < 4; ++i)
        if (a.shapeCurve.p[i].x != b.shapeCurve.p[i].x || a.shapeCurve.p[i].y != b.shapeCurve.p[i].y ||
            a.shapeCurve.p[i].z != b.shapeCurve.p[i].z)
            return false;
    return a.seed == b.seed && std::strncmp(a.leafName, b.leafName, kLeafNameSize) == 0 &&
           std::strncmp(a.shapeName, b.shapeName, kShapeNameSize) == 0 && a.shapeIdentity == b.shapeIdentity &&
           a.shapeVersion == b.shapeVersion;
}

void C3dTreeParms::SetLeafMeshSet(CLeafMeshSet* set)
{
    if (set)
        set->AddReference();
    CLeafMeshSet::Release(leafMeshSet_);
    leafMeshSet_ = set;
}

// Runs from the maximum down: u = 0 gives maxSegments, u near 1 gives minSegments. The 0.5 makes
// the cut to int round non-negative counts: 2 to 6 segments at u = 0.25 give 6 - 1 + 0.5 = 5.5, so
// 5.
int32_t C3dTreeParms::SegmentCountAt(float u) const
{
    return int32_t(double(maxSegments) + double(minSegments - maxSegments) * double(u) + 0.5);
}

// Runs from the minimum up, opposite to SegmentCountAt: 2 to 5 branches at u = 0.5 give 2 + 1.5 +
// 0.5 = 4.
int32_t C3dTreeParms::BranchCountAt(float u) const
{
    return int32_t(double(minBranchesPerSegment) + double(maxBranchesPerSegment - minBranchesPerSegment) * double(u) +
                   0.5);
}

double C3dTreeParms::BranchingWidthAt(float u) const
{
    return minBranchingWidth + (maxBranchingWidth - minBranchingWidth) * double(u);
}

// The generator is shared, so adding, dropping or reordering draws changes the values that later
// draws get.
int32_t C3dTreeParms::DrawSegmentCount() const { return SegmentCountAt(CRandom::real_(CRandom::gs)); }
int32_t C3dTreeParms::DrawBranchCount() const { return BranchCountAt(CRandom::real_(CRandom::gs)); }
double C3dTreeParms::DrawBranchingWidth() const { return BranchingWidthAt(CRandom::real_(CRandom::gs)); }

bool C3dTreeParms::SetShapeFromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2,
                                      const C3dVector& p3, C3dTreeParms& destination)
{
    STreeCurve curve;
    STreeCurve::FromPoints(p0, p1, p2, p3, curve);
    for (int i = 0; i <= 10; ++i) {
        C3dVector q;
        STreeCurve::Evaluate(double(i) / 10.0, curve, q);
        // Written as a negated range test so that a NaN coordinate is refused too; z is not looked
        // at.
        if (!(q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0))
            return false;
    }
    STreeCurve::Copy(destination.shapeCurve, curve);
    return true;
}

// Turns q and r about the trunk point (0, h) so that n runs along the ray and m across it; a is
// counted from straight up. Where m passes 0, n is the distance, negative behind the trunk point.
// With h = 0.5, a = pi/2, q = (0.8, 0.4) and r = (0.6, 0.6), m is 0.1 and -0.1, n is 0.8 and 0.6,
// and the answer is 0.7.
double C3dTreeParms::SegmentRayCrossing(double h, double a, const C3dVector& q, const C3dVector& r)
{
    const double s = std::sin(a), c = std::cos(a);
    const double m = c * q.x - s * (q.y - h), n = s * q.x + c * (q.y - h);
    const double m2 = c * r.x - s * (r.y - h), n2 = s * r.x + c * (r.y - h);
    if (m == 0.0)
        return n;
    if (m2 == 0.0)
        return n2;
    // Both ends lie on one side. Past this test the signs differ, so m - m2 cannot be 0.
    if ((m < 0.0) == (m2 < 0.0))
        return 0.0;
    return n + m / (m - m2) * (n2 - n);
}

// Five chords between t = 0, 0.2, ... 1 stand for the outline. The first one with a positive
// crossing, counted from the p[0] end, decides, even if a later one were nearer.
double C3dTreeParms::ShapeDistance(double h, double a) const
{
    if (h < shapeCurve.p[0].y || h > shapeCurve.p[3].y)
        return 0.0;
    C3dVector q;
    STreeCurve::Evaluate(0.0, shapeCurve, q);
    for (int i = 1; i <= 5; ++i) {
        C3dVector r;
        STreeCurve::Evaluate(double(i) / 5.0, shapeCurve, r);
        const double d = SegmentRayCrossing(h, a, q, r);
        if (d > 0.0)
            return d;
        q = r;
    }
    return 0.0;
}

const char* C3dTreeParms::SetLeafName(const char* text) { return TreeParmsCopyName(leafName, kLeafNameSize, text); }

const char* C3dTreeParms::SetShapeName(const char* text)
{
    return TreeParmsCopyName(shapeName, kShapeNameSize, text);
}

bool C3dTreeParms::WriteRecord(uint8_t* block, uint32_t size, uint32_t& offset) const
{
    // The offset is compared first so that the unsigned subtraction cannot wrap.
    if (!block || offset > size || size - offset < kRecordSize)
        return false;
    uint8_t* at = block + offset;
    const int32_t ints[6] = {tag, maxBranchesPerSegment, minBranchesPerSegment, minSegments, maxSegments,
                             leavesPerTwig};
    std::memcpy(at, ints, sizeof ints);
    const double doubles[9] = {minBranchAngle,    maxBranchAngle,    branchStartWidth,
                               branchEndWidth,    minBranchingWidth, maxBranchingWidth,
                               randomness,        segmentDistribution, leafSize};
    // Each offset is the sum of the sizes before it: 6 ints end at 24, 9 doubles at 96, the curve
    // fills 120 to 216, the names reach 672 and two ints end at 680. Resizing a field moves all
    // that follow and changes kRecordSize.
    std::memcpy(at + 24, doubles, sizeof doubles);
    TreeParmsPut(at + 96, leafFormation);
    TreeParmsPut(at + 100, rotation);
    TreeParmsPut(at + 108, gravity);
    TreeParmsPut(at + 116, seed);
    for (int i = 0; i < 4; ++i) {
        const double p[3] = {shapeCurve.p[i].x, shapeCurve.p[i].y, shapeCurve.p[i].z};
        std::memcpy(at + 120 + 24 * i, p, sizeof p);
    }
    TreeParmsPutName(at + 216, leafName, kLeafNameSize);
    TreeParmsPutName(at + 472, shapeName, kShapeNameSize);
    TreeParmsPut(at + 672, shapeIdentity);
    TreeParmsPut(at + 676, shapeVersion);
    offset += kRecordSize;
    return true;
}

bool GetShapeCurvePoints(const C3dTreeParms& parms, C3dVector& p0, C3dVector& p1, C3dVector& p2, C3dVector& p3)
{
    p0 = parms.shapeCurve.p[0];
    p1 = parms.shapeCurve.p[1];
    p2 = parms.shapeCurve.p[2];
    p3 = parms.shapeCurve.p[3];
    return true;
}
