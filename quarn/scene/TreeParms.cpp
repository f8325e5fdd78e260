/*
 * Keeps a tree's growth settings as one value that can be copied, compared and stored in a
 * fixed-size record, and turns them into branch counts, widths, angles and positions. The Draw
 * methods take their numbers from the shared CRandom state, and BranchCountForWidth and
 * SplitBranchWidth build on them, so the number and order of calls decide which values come out.
 * The cubic shape curve bounds the crown, and ShapeDistance measures against it. A new setting has
 * to be added to Assign and IsEqual, and to the record code if it is stored.
 */
#include "quarn/scene/TreeParms.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/Random.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/RecordBytes.h"

namespace {

constexpr double kTreeParmsE = 2.718281828459045;

// A uniform value in [0, 1): the draw's low 23 bits as the mantissa of a float in [1, 2), less 1.
float TreeParmsUniform()
{
    const uint32_t w = CRandom::uint32_(CRandom::gs);
    return std::bit_cast<float>((w & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
}

C3dVector Lerp(const C3dVector& a, const C3dVector& b, double t)
{
    return C3dVector(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Copies a name into its field: the bytes up to the terminator, the rest of the field zero.
void CopyName(char* field, size_t size, const char* text)
{
    // Since at most size - 1 bytes are copied, the last zero survives as terminator: longer names
    // are cut, and a null text leaves an empty name.
    std::memset(field, 0, size);
    if (text)
        std::strncpy(field, text, size - 1);
}

} // namespace

// ---- Curves -----------------------------------------------------------------------------------

STreeCurve& STreeCurve::Clear()
{
    for (C3dVector& q : p)
        q = C3dVector(0, 0, 0);
    return *this;
}

STreeCurve& STreeCurve::FromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2, const C3dVector& p3,
                                   STreeCurve& out)
{
    out.p[0] = p0;
    out.p[1] = p1;
    out.p[2] = p2;
    out.p[3] = p3;
    return out;
}

STreeCurve& STreeCurve::Copy(STreeCurve& destination, const STreeCurve& source)
{
    destination = source;
    return destination;
}

C3dVector& STreeCurve::Evaluate(double t, const STreeCurve& c, C3dVector& out)
{
    // Repeated interpolation between neighbouring control points gives the cubic Bezier point: t =
    // 0 yields p[0] and t = 1 yields p[3], while p[1] and p[2] only pull the curve towards them.
    const C3dVector a = Lerp(c.p[0], c.p[1], t), b = Lerp(c.p[1], c.p[2], t), d = Lerp(c.p[2], c.p[3], t);
    out = Lerp(Lerp(a, b, t), Lerp(b, d, t), t);
    return out;
}

void STreeCurve::TransformAbout(STreeCurve& curve, const C3dVector& pivot, const C34Matrix& m)
{
    for (C3dVector& q : curve.p) {
        C3dVector moved;
        m.TransformPoint(C3dVector(q.x - pivot.x, q.y - pivot.y, q.z - pivot.z), moved);
        q = C3dVector(moved.x + pivot.x, moved.y + pivot.y, moved.z + pivot.z);
    }
}

void STreeCurve::TransformAboutParameter(STreeCurve& curve, const C34Matrix& m, double t)
{
    // The pivot is computed before any control point moves; it is the curve's own point at t,
    // about which the matrix then acts.
    const C3dVector pivot = curve.At(t);
    TransformAbout(curve, pivot, m);
}

double STreeCurve::Length(const STreeCurve& curve, double t0, double t1)
{
    // Adds up straight chords a tenth of the range long, so a bent curve measures slightly short.
    // An empty, reversed or NaN range fails the test below and gives 0.
    const double step = (t1 - t0) / 10.0;
    if (!(step > 0.0))
        return 0.0;
    C3dVector previous = curve.At(t0);
    double sum = 0.0;
    for (double t = t0 + step; t <= t1; t += step) {
        const C3dVector q = curve.At(t);
        sum += (q - previous).Length();
        previous = q;
    }
    return sum;
}

void SanitizeMatrix(C34Matrix& m, C34Matrix& out)
{
    double* e = &m.m[0][0];
    // Elements 0, 4 and 8 are the diagonal of the 3x3 part, so a bad entry takes the identity's
    // value for its place. The repair is made in m itself as well as in out.
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(e[i]))
            e[i] = (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0;
    out = m;
}

void CopyMatrix(C34Matrix& destination, const C34Matrix& source) { destination = source; }

void FlipTwelveDoubles(double* record)
{
    for (int i = 0; i < 12; ++i)
        record[i] = ByteFlip_(record[i]);
}

// ---- Parameters -------------------------------------------------------------------------------

C3dTreeParms::C3dTreeParms()
{
    CopyName(shapeName, sizeof shapeName, "Default");
    STreeCurve curve;
    // This outline bulges sideways between two points on the axis: at t = 0.5 it is at x = 0.5625,
    // y = 0.479.
    STreeCurve::FromPoints(C3dVector(0, 0.333333, 0), C3dVector(0.75, 0.333333, 0), C3dVector(0.75, 0.5, 0),
                           C3dVector(0, 1, 0), curve);
    SetShapePoints(curve);
}

C3dTreeParms::C3dTreeParms(const C3dTreeParms& source)
{
    Assign(source);
}

C3dTreeParms::~C3dTreeParms() { SetLeafMeshSet(nullptr); }

C3dTreeParms& C3dTreeParms::Assign(const C3dTreeParms& s)
{
    // Stopping here on self-assignment keeps memcpy from being given overlapping buffers and the
    // mesh set from being replaced by itself.
    if (&s == this)
        return *this;
    tag = s.tag;
    MaxBranchesPerSegment = s.MaxBranchesPerSegment;
    MinBranchesPerSegment = s.MinBranchesPerSegment;
    MinSegments = s.MinSegments;
    MaxSegments = s.MaxSegments;
    leafCount = s.leafCount;
    MinBranchAngle = s.MinBranchAngle;
    maxbranchangle = s.maxbranchangle;
    branchstartwidth = s.branchstartwidth;
    branchendwidth = s.branchendwidth;
    minbranchingwidth = s.minbranchingwidth;
    maxbranchingwidth = s.maxbranchingwidth;
    randomness = s.randomness;
    segmentDistribution = s.segmentDistribution;
    leafSize = s.leafSize;
    LeafFormation = s.LeafFormation;
    rotation = s.rotation;
    gravity = s.gravity;
    SetShapePoints(s.ShapeCurve());
    seed = s.seed;
    std::memcpy(leafName, s.leafName, sizeof leafName);
    std::memcpy(shapeName, s.shapeName, sizeof shapeName);
    shapeIdentity = s.shapeIdentity;
    shapeVersion = s.shapeVersion;
    // The mesh set goes through its setter, not a plain pointer copy, so that ReplaceLeafMeshSet
    // handles both the old set and the new one.
    SetLeafMeshSet(s.leafMeshSet_);
    return *this;
}

// Numbers are compared exactly, without tolerance, so a NaN setting makes even an object unequal
// to itself. The leaf mesh set takes no part; names count up to their terminator.
bool C3dTreeParms::IsEqual(const C3dTreeParms& a, const C3dTreeParms& b)
{
    if (a.tag != b.tag || a.MaxBranchesPerSegment != b.MaxBranchesPerSegment ||
        a.MinBranchesPerSegment != b.MinBranchesPerSegment || a.MinSegments != b.MinSegments ||
        a.MaxSegments != b.MaxSegments || a.leafCount != b.leafCount)
        return false;
    const double da[] = {a.MinBranchAngle, a.maxbranchangle, a.branchstartwidth, a.branchendwidth,
                         a.minbranchingwidth, a.maxbranchingwidth, a.randomness, a.segmentDistribution,
                         a.leafSize, a.rotation, a.gravity};
    const double db[] = {b.MinBranchAngle, b.maxbranchangle, b.branchstartwidth, b.branchendwidth,
                         b.minbranchingwidth, b.maxbranchingwidth, b.randomness, b.segmentDistribution,
                         b.leafSize, b.rotation, b.gravity};
    for (size_t i = 0; i < sizeof da / sizeof da[0]; ++i)
        if (da[i] != db[i])
            return false;
    if (a.LeafFormation != b.LeafFormation || a.seed != b.seed || a.shapeIdentity != b.shapeIdentity ||
        a.shapeVersion != b.shapeVersion)
        return false;
    const STreeCurve ca = a.ShapeCurve(), cb = b.ShapeCurve();
    for (int i = 0; i < 4; ++i)
        if (ca.p[i].x != cb.p[i].x || ca.p[i].y != cb.p[i].y || ca.p[i].z != cb.p[i].z)
            return false;
    return std::strncmp(a.leafName, b.leafName, sizeof a.leafName) == 0 &&
           std::strncmp(a.shapeName, b.shapeName, sizeof a.shapeName) == 0;
}

void C3dTreeParms::SetLeafMeshSet(CLeafMeshSet* set) { ReplaceLeafMeshSet(leafMeshSet_, set); }

int32_t C3dTreeParms::DrawSegmentCount() const
{
    const float u = TreeParmsUniform();
    // The draw runs downwards from MaxSegments, and the added 0.5 makes the truncation round. With
    // limits 4 and 8 and u = 0.75 the sum is 5.5, giving 5. The two end values come up about half
    // as often as those between.
    return int32_t(MaxSegments + (MinSegments - MaxSegments) * u + 0.5);
}

int32_t C3dTreeParms::DrawBranchCount() const
{
    const float u = TreeParmsUniform();
    return int32_t(MinBranchesPerSegment + (MaxBranchesPerSegment - MinBranchesPerSegment) * u + 0.5);
}

double C3dTreeParms::DrawBranchingWidth() const
{
    const float u = TreeParmsUniform();
    return minbranchingwidth + (maxbranchingwidth - minbranchingwidth) * u;
}

bool C3dTreeParms::SetShapeFromPoints(const C3dVector& p0, const C3dVector& p1, const C3dVector& p2,
                                      const C3dVector& p3, C3dTreeParms& destination)
{
    STreeCurve curve;
    STreeCurve::FromPoints(p0, p1, p2, p3, curve);
    // Tests sampled points of the curve, not the control points: with ends at x = 0, inner points
    // at x = 1.2 peak at 0.9 and pass. z is not tested, and destination stays untouched on
    // failure.
    for (double t = 0.0; t <= 1.0; t += 0.1) {
        const C3dVector q = curve.At(t);
        // Written so that a NaN fails as well.
        if (!(q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0))
            return false;
    }
    destination.SetShapePoints(curve);
    return true;
}

namespace {

// Where the direction at angle a from the vertical through (0, h) meets the chord q-r; 0 when
// it does not (or behind).
double SegmentRayCrossing(double h, double a, const C3dVector& q, const C3dVector& r)
{
    const double s = std::sin(a), c = std::cos(a);
    // m is the signed offset sideways from the ray and n the distance along it. Ends on opposite
    // sides mean a crossing, and n is interpolated to where m becomes 0: m = 0.1, n = 0.4 and m2 =
    // -0.2, n2 = 0.6 give 0.467.
    const double m = c * q.x - s * (q.y - h), n = s * q.x + c * (q.y - h);
    const double m2 = c * r.x - s * (r.y - h), n2 = s * r.x + c * (r.y - h);
    if (m == 0.0)
        return n;
    if (m2 == 0.0)
        return n2;
    if ((m < 0.0) == (m2 < 0.0))
        return 0.0;
    return n + m / (m - m2) * (n2 - n);
}

} // namespace

double C3dTreeParms::ShapeDistance(double h, double a) const
{
    if (h < branchV1.y || h > branchV4.y)
        return 0.0;
    const STreeCurve shape = ShapeCurve();
    C3dVector q = shape.At(0.0);
    // Chords are tried from the curve's start, and the first crossing ahead wins, even if a later
    // chord is nearer. A result of 0 means that no distance was found.
    for (double t = 0.2; t <= 1.0; t += 0.2) {
        const C3dVector r = shape.At(t);
        const double d = SegmentRayCrossing(h, a, q, r);
        if (d > 0.0)
            return d;
        q = r;
    }
    return 0.0;
}

void C3dTreeParms::SplitWidth(double x, double& parent, double& child) const
{
    SplitBranchWidth(*this, x, parent, child);
}

void C3dTreeParms::SplitAngle(double c, double p, double& turn, double& angle) const
{
    SplitBranchAngle(*this, c, p, turn, angle);
}

namespace {

// The record's fields in order, read or written through one walker so that the two agree.
template <class F>
void VisitTreeParmsRecord(C3dTreeParms& p, F&& field)
{
    // Each field's offset is the sum of the sizes before it, so changing an order or a type here
    // moves the later fields and makes stored records unreadable. The walk must end by byte 216,
    // where leafName begins.
    field(p.tag);
    field(p.MaxBranchesPerSegment);
    field(p.MinBranchesPerSegment);
    field(p.MinSegments);
    field(p.MaxSegments);
    field(p.leafCount);
    field(p.MinBranchAngle);
    field(p.maxbranchangle);
    field(p.branchstartwidth);
    field(p.branchendwidth);
    field(p.minbranchingwidth);
    field(p.maxbranchingwidth);
    field(p.randomness);
    field(p.segmentDistribution);
    field(p.leafSize);
    field(p.LeafFormation);
    field(p.rotation);
    field(p.gravity);
    field(p.seed);
    for (C3dVector* q : {&p.branchV1, &p.branchV2, &p.branchV3, &p.branchV4}) {
        field(q->x);
        field(q->y);
        field(q->z);
    }
}

} // namespace

bool C3dTreeParms::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    // Comparing offset with size first keeps the unsigned subtraction from wrapping: size 100 with
    // offset 120 would otherwise leave 4294967276 bytes.
    if (!data || offset > size || size - offset < kRecordSize)
        return false;
    uint8_t* at = data + offset;
    // The zero fill supplies the names' terminators, which are not copied below, and makes unused
    // bytes the same in every record.
    std::memset(at, 0, kRecordSize);
    uint32_t o = 0;
    // The walker takes a mutable object because reading shares it; this callback only copies out
    // of the fields, so the cast leads to no write.
    VisitTreeParmsRecord(const_cast<C3dTreeParms&>(*this), [&](auto& v) {
        std::memcpy(at + o, &v, sizeof v);
        o += sizeof v;
    });
    std::memcpy(at + 216, leafName, strnlen(leafName, sizeof leafName - 1));
    std::memcpy(at + 472, shapeName, strnlen(shapeName, sizeof shapeName - 1));
    std::memcpy(at + 672, &shapeIdentity, 4);
    std::memcpy(at + 676, &shapeVersion, 4);
    offset += kRecordSize;
    return true;
}

bool C3dTreeParms::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset, bool foreign)
{
    if (!data || offset > size || size - offset < kRecordSize)
        return false;
    const uint8_t* at = data + offset;
    uint32_t o = 0;
    VisitTreeParmsRecord(*this, [&](auto& v) {
        GetRecordField(at, kRecordSize, o, foreign, v);
        o += sizeof v;
    });
    std::memcpy(leafName, at + 216, sizeof leafName);
    // A stored name may fill its whole field, so the terminator is forced before the name is used
    // as a string.
    leafName[sizeof leafName - 1] = 0;
    std::memcpy(shapeName, at + 472, sizeof shapeName);
    shapeName[sizeof shapeName - 1] = 0;
    GetRecordField(at, kRecordSize, 672, foreign, shapeIdentity);
    GetRecordField(at, kRecordSize, 676, foreign, shapeVersion);
    offset += kRecordSize;
    return true;
}

// ---- Growth arithmetic ------------------------------------------------------------------------

double BranchPointDistribution::Position(int32_t i) const
{
    // With one point or none, the division by count - 1 below has no meaning.
    if (count <= 1)
        return start;
    double b = double(count - i - 1) / double(count - 1);
    // The warp leaves b = 1 and b = 0 where they are and, for a positive exponent, shrinks what
    // lies between, moving points towards end. For the middle of five points from 0 to 1, exponent
    // 0 gives 0.5 and exponent 1 about 0.697.
    if (exponent != 0.0)
        b = std::exp(std::pow(b, exponent)) / kTreeParmsE * b;
    return start + (1.0 - b) * (end - start);
}

double STaperProfile::ValueAt(int32_t i) const
{
    if (n <= 1)
        return a;
    // t falls from 1 at the first index to 0 at the last, so the value runs from a to b. With n =
    // 3, a = 6, b = 2 and k = 0, index 1 gives 4; k = 1 lowers it to about 3.21.
    double t = double(n - i - 1) / double(n - 1);
    if (k != 0.0)
        t = t * std::exp(std::pow(t, k)) / kTreeParmsE;
    return a + (1.0 - t) * (b - a);
}

int32_t BranchCountForWidth(const C3dTreeParms& p, double x)
{
    // r is 0 at three times the end width and 1 at three times the start width. With widths 1.0
    // and 0.2, x = 1.8 gives r = 0.5, and a draw of 5 becomes int(2.5) + 1 = 3.
    const double r = (x - 3.0 * p.branchendwidth) / (3.0 * (p.branchstartwidth - p.branchendwidth));
    const int32_t n = p.DrawBranchCount();
    const int32_t count = int32_t(r * n) + 1;
    return count < p.MinBranchesPerSegment ? p.MinBranchesPerSegment : count;
}

void SplitBranchWidth(const C3dTreeParms& p, double x, double& first, double& second)
{
    const double floor = 3.0 * p.branchendwidth;
    // Neither part drops below three times the end width; the comparison is ordered so that a NaN
    // also yields the floor.
    const auto atLeast = [floor](double q) { return floor < q ? q : floor; };
    const double a = p.DrawBranchingWidth();
    // A draw of 0.5 or more leads to a second, independent draw, so this call uses one or two
    // random numbers. Below 0.5, the squares of the two parts add up to the square of x before the
    // floor applies: a = 0.4 and x = 10 give 9.17 and 4.
    if (a >= 0.5) {
        first = atLeast(a * x);
        const double a2 = p.DrawBranchingWidth();
        second = atLeast(a2 * x);
    } else {
        first = atLeast(std::sqrt(1.0 - a * a) * x);
        second = atLeast(a * x);
    }
}

void SplitBranchAngle(const C3dTreeParms& p, double w, double v, double& first, double& second)
{
    const double r = w / (w + v);
    double s = 2.0 * w / (3.0 * (p.branchstartwidth - p.branchendwidth));
    if (s > 1.0)
        s = 1.0;
    // The larger w is, the closer the total angle comes to MinBranchAngle. With w = 1, v = 3, a
    // width difference of 1 and angles 10 to 40, s = 0.667 gives 20, split by r = 0.25 into 5 and
    // 15. Under a share of 0.2 first becomes 0, and second does not take up the difference.
    const double angle = p.MinBranchAngle + (p.maxbranchangle - p.MinBranchAngle) * (1.0 - s);
    first = r < 0.2 ? 0.0 : angle * r;
    second = angle * (1.0 - r);
}
