/*
 * Turns a table of vertices into cubic or straight segments and evaluates points, tangents,
 * follower orientations and bounds on them. ComputeSegmentInto does the geometry; ComputeSegment
 * keeps its latest result in current, keyed by segment index, and an index of -1 marks it stale.
 * Code that changes vertices must therefore reset that index before bounds or segments are asked
 * for again. A path parameter counts segments: its whole part picks the segment and the rest is
 * the position within it.
 */
#include "quarn/geometry/3dPath.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/FollowFrame.h"
#include "quarn/anim/LerpVector.h"

namespace {

// The segment index and the parameter within it of path parameter t, clamped to the path.
void PathSegmentOf(int32_t segments, float t, int32_t& index, float& u)
{
    // With 3 segments t = 1.25 gives index 1 and u = 0.25, while t = 3 gives index 2 and u = 1, so
    // the path's end belongs to the last segment. At least one segment is needed; callers check
    // that first.
    const float p = std::clamp(t, 0.0f, float(segments));
    index = std::min(int32_t(p), segments - 1);
    u = p - float(index);
}

// The follower frame on a segment at u; false where the segment has no tangent there.
bool PathFollowerFrame(const SPathSegment& segment, float u, bool banking, w3dCQuatL& out)
{
    // Coincident points can leave no direction. The negated test refuses a NaN length as well, and
    // out is then not written.
    C3dVector tangent;
    segment.TangentAt(u, tangent);
    if (!(tangent.Length() > 0.0))
        return false;
    FollowerFrameAt(tangent, segment.startTwist, segment.endTwist, u, banking, out);
    return true;
}

// The automatic handle weight that takes the place of 1/6 in a Kochanek-Bartels tangent.
constexpr double kPathHandleWeight = 0.19;

void PathPointPlusWeighted(const C3dVector& p, double a, const C3dVector& u, double e, const C3dVector& v,
                           C3dVector& out)
{
    out.Set(p.x + a * u.x + e * v.x, p.y + a * u.y + e * v.y, p.z + a * u.z + e * v.z);
}

// t is not limited to 0..1: ComputeSegmentInto passes 1 + continuity, which goes beyond b when
// continuity is positive.
void PathLerp(const C3dVector& a, const C3dVector& b, double t, C3dVector& out)
{
    out.Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// The box starts inverted so that the first finite point sets both corners; a zero box would
// wrongly pull in the origin.
SBoundingBox PathEmptyBox()
{
    const double inf = std::numeric_limits<double>::infinity();
    return SBoundingBox{C3dVector(inf, inf, inf), C3dVector(-inf, -inf, -inf)};
}

} // namespace

// Handles, flags and the tension values are copied along with the position; only twist and sixth
// are cleared. GetVertex and InsertVertices both go through here, so neither passes those two on.
void CopyPathVertexPosition(const CPathVertex& from, CPathVertex& to)
{
    to = from;
    to.location.twist = 0.0f;
    to.location.sixth = 0;
}

// A curved segment is found by repeated interpolation, four points to three, two and one. With x
// values 0, 0, 3, 3 and t = 0.25 the steps give 0, 0.75, 3, then 0.1875 and 1.3125, then 0.46875.
// A straight one ignores the inner points and would give 0.75.
void SPathSegment::PointAt(float t, C3dVector& out) const
{
    const double u = t;
    if (!curved) {
        PathLerp(points[0], points[3], u, out);
        return;
    }
    C3dVector a, b, c, d, e;
    PathLerp(points[0], points[1], u, a);
    PathLerp(points[1], points[2], u, b);
    PathLerp(points[2], points[3], u, c);
    PathLerp(a, b, u, d);
    PathLerp(b, c, u, e);
    PathLerp(d, e, u, out);
}

// The difference of the last two interpolated points has the direction of the curve's derivative;
// its length is lost in the normalisation, so the result says nothing about speed. At t = 0 it
// comes down to points[1] - points[0], which vanishes for a zero-length handle.
void SPathSegment::TangentAt(float t, C3dVector& out) const
{
    if (curved) {
        const double u = t;
        C3dVector a, b, c, e, f;
        LerpVector(points[0], points[1], u, a);
        LerpVector(points[1], points[2], u, b);
        LerpVector(points[2], points[3], u, c);
        LerpVector(a, b, u, e);
        LerpVector(b, c, u, f);
        C3dVector::Subtract(f, e, out);
    } else {
        C3dVector::Subtract(points[3], points[0], out);
    }
    out.Normalize();
}

void C3dPath::SetDefaults()
{
    // No segment has index -1, so the first ComputeSegment is bound to do its work.
    current.index = -1;
    pendingHitParameter = 0.0;
    pendingHitValid = 0;
}

// Code that writes vertices has to call this with true and take its references to the vertices
// afterwards, since the table may have been replaced by a private copy. Null means that the table
// could not be made or copied or, with false, that there may be none.
CPathVertexTable* C3dPath::Table_(bool create)
{
    // A table shared with an animation key is copied before the path changes it.
    if (create && (vertices.Ensure() != kNoErr || vertices.MakePrivate() != kNoErr))
        return nullptr;
    return vertices.Get();
}

// Tables match when they hold the same records in the same order, byte for byte, with no tolerance
// on the values. Store must fill the whole record, as the buffers start uninitialised.
bool CPathVertexTable::SameContents(const CPathVertexTable& other) const
{
    if (vertices.size() != other.vertices.size())
        return false;
    for (size_t i = 0; i < vertices.size(); ++i) {
        uint8_t a[CPathVertex::kRecordBytes], b[CPathVertex::kRecordBytes];
        vertices[i].Store(a, false);
        other.vertices[i].Store(b, false);
        if (std::memcmp(a, b, sizeof a) != 0)
            return false;
    }
    return true;
}

int32_t C3dPath::SegmentCount() const
{
    // Four vertices make 3 segments when open and 4 when closed, where the last vertex joins the
    // first. The result is -1 without a table and can be 0, so callers test for less than 1.
    if (!vertices)
        return -1;
    const int32_t n = int32_t(vertices->Count());
    return (pathFlags & kClosed) ? n : n - 1;
}

// A closed path wraps round and an open one marks a missing neighbour with -1. For four vertices,
// i = 3 on a closed path gives 2, 0 and 1; i = 2 on an open path gives 1, 3 and -1.
void C3dPath::GetSegmentNeighbours(int32_t i, int32_t& prev, int32_t& next, int32_t& next2) const
{
    const int32_t n = int32_t(VertexCount());
    if (pathFlags & kClosed) {
        prev = i == 0 ? n - 1 : i - 1;
        next = i + 1 == n ? 0 : i + 1;
        next2 = i < n - 2 ? i + 2 : i + 2 - n;
    } else {
        prev = i - 1;
        next = i + 1 == n ? -1 : i + 1;
        next2 = i + 2 == n ? -1 : i + 2;
    }
}

void C3dPath::ComputeSegmentInto(int32_t i, SPathSegment& out) const
{
    out.index = i;
    const int32_t n = int32_t(VertexCount());
    int32_t prev, next, next2;
    GetSegmentNeighbours(i, prev, next, next2);
    // Indices outside the table (a segment asked of a path that has none) leave a point segment.
    if (i < 0 || i >= n || next < 0 || next >= n) {
        out.curved = false;
        for (C3dVector& p : out.points)
            p = i >= 0 && i < n ? vertices->vertices[size_t(i)].location.position : C3dVector();
        return;
    }
    const std::vector<CPathVertex>& vs = vertices->vertices;
    const CPathVertex& v = vs[size_t(i)];
    const CPathVertex& w = vs[size_t(next)];
    C3dVector* P = out.points;
    P[0] = v.location.position;
    P[3] = w.location.position;
    // sixth is an integer field that carries the bits of a float, so it is reinterpreted, not
    // converted.
    out.startRoll = std::bit_cast<float>(v.location.sixth);
    out.endSixth = std::bit_cast<float>(w.location.sixth);
    out.startTwist = v.location.twist;
    out.endTwist = w.location.twist;
    out.curved = v.HasFlag(CPathVertex::kCurved);

    // These record which inner points are settled. Explicit handles come first and are never
    // overwritten by the automatic ones below; they are offsets from their vertex and so move with
    // it.
    bool set1 = false, set2 = false;
    if (v.HasFlag(CPathVertex::kExplicitOut)) {
        P[1] = P[0] + v.outHandle;
        set1 = true;
    }
    if (w.HasFlag(CPathVertex::kExplicitIn)) {
        P[2] = P[3] + w.inHandle;
        set2 = true;
    }
    if (set1 && set2)
        return;

    // Automatic tangents need a third vertex to lean on; with only two, the chord rule at the end
    // applies.
    if (out.curved && n > 2) {
        // The handle blends the incoming and outgoing chords. With tension, continuity and bias 0
        // and x values 0, 1, 3 for the previous, first and last point, it is 1 + 0.19 * 1 + 0.19 *
        // 2 = 1.57. A tension of 1 makes both weights zero and puts the handle on the vertex.
        if (!set1 && prev >= 0) {
            const C3dLocation& l = v.location;
            const float a = float(kPathHandleWeight * (1 - l.tension) * (1 + l.continuity) * (1 + l.bias));
            const float e = float(kPathHandleWeight * (1 - l.tension) * (1 - l.continuity) * (1 - l.bias));
            PathPointPlusWeighted(P[0], a, P[0] - vs[size_t(prev)].location.position, e, P[3] - P[0], P[1]);
            set1 = true;
        }
        // The mirror case at the far end: both vectors point backwards along the path and
        // continuity enters with the opposite sign.
        if (!set2 && next2 >= 0) {
            const C3dLocation& l = w.location;
            const float a = float(kPathHandleWeight * (1 - l.tension) * (1 - l.continuity) * (1 + l.bias));
            const float e = float(kPathHandleWeight * (1 - l.tension) * (1 + l.continuity) * (1 - l.bias));
            PathPointPlusWeighted(P[3], a, P[0] - P[3], e, P[3] - vs[size_t(next2)].location.position, P[2]);
            set2 = true;
        }
        // With no previous vertex, P[1] is aimed at P[2], so this must come after P[2] is settled.
        // With continuity and tension 0 it lies 0.19 of the way from P[0] to P[2]. The last
        // segment does the reverse from P[1]; with three or more vertices an open path never lacks
        // both neighbours.
        if (!set1) {  // first segment of an open path
            C3dVector q;
            PathLerp(P[3], P[2], 1.0 + v.location.continuity, q);
            PathLerp(P[0], q, kPathHandleWeight + v.location.tension, P[1]);
            set1 = true;
        }
        if (!set2) {  // last segment of an open path
            C3dVector q;
            PathLerp(P[0], P[1], 1.0 + w.location.continuity, q);
            PathLerp(P[3], q, kPathHandleWeight + w.location.tension, P[2]);
        }
        return;
    }
    // The inner points fall on the chord: from 0 to 10 they are 1.9 and 8.1.
    if (!set1)
        PathLerp(P[0], P[3], kPathHandleWeight, P[1]);
    if (!set2)
        PathLerp(P[3], P[0], kPathHandleWeight, P[2]);
}

// Returns at once if the segment is already held, without looking at the vertices, so a change to
// them goes unnoticed until current.index is reset. The ribbon values and the curved flag are
// refreshed only along with the segment.
int32_t C3dPath::ComputeSegment(int32_t i)
{
    if (i == current.index)
        return kNoErr;
    ComputeSegmentInto(i, current);
    ribbonRoll = current.startRoll;
    twistStep = (current.endTwist - current.startTwist) * 0.05f;
    SetPathFlags(kCurvedSegment, current.curved);
    return kNoErr;
}

// Reads whichever segment ComputeSegment loaded last; the caller must load the wanted one first.
int32_t C3dPath::SegmentPoint(float t, C3dVector& out) const
{
    current.PointAt(t, out);
    return kNoErr;
}

void C3dPath::SegmentTangent(float t, C3dLocation& out) const
{
    C3dVector d;
    current.TangentAt(t, d);
    // The location's position carries a unit direction here, not a place.
    out.FromPosition(d);
}

// Samples each segment at its start and in 20 steps of 0.05, so the box is that of the samples. It
// goes through ComputeSegment and leaves the last segment loaded in current.
void C3dPath::UpdateBounds()
{
    bounds = PathEmptyBox();
    if (!vertices) {
        bounds = SBoundingBox{};
        return;
    }
    const int32_t segments = SegmentCount();
    for (int32_t i = 0; i < segments; ++i) {
        ComputeSegment(i);
        ExtendBoundsByPoint(current.points[0], bounds);
        for (double s = 0.05f;; s += 0.05f) {
            C3dVector p;
            // The running sum can pass 1 slightly; the limit makes the last sample fall on the
            // segment's end.
            current.PointAt(float(std::min(s, 1.0)), p);
            ExtendBoundsByPoint(p, bounds);
            if (s >= 1.0)
                break;
        }
    }
}

void C3dPath::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    box = PathEmptyBox();
    if (!vertices) {
        box = SBoundingBox{};
        return;
    }
    const int32_t segments = SegmentCount();
    // A local segment leaves the loaded one alone, as a const method must. The steps are coarser
    // than in UpdateBounds, 5 to a segment, and each sample is transformed before it widens the
    // box.
    SPathSegment seg;
    for (int32_t i = 0; i < segments; ++i) {
        ComputeSegmentInto(i, seg);
        C3dVector w;
        ExtendBoundsByPoint(m.TransformPoint(seg.points[0], w), box);
        for (double s = 0.2f;; s += 0.2f) {
            C3dVector p;
            seg.PointAt(float(std::min(s, 1.0)), p);
            ExtendBoundsByPoint(m.TransformPoint(p, w), box);
            if (s >= 1.0)
                break;
        }
    }
}

int32_t C3dPath::NotifyChanged(uint32_t serial, uint32_t what)
{
    // This has to precede UpdateBounds, which would otherwise reuse the loaded segment with its
    // old vertices.
    current.index = -1;
    UpdateBounds();
    return C3dObject::NotifyChanged(serial, what);
}

// Freezes automatic handles: the handle a segment computes is stored as an offset from its vertex,
// and the derive flag is exchanged for the explicit one, so later computations read the stored
// value. An incoming handle comes from the previous segment's P[2], an outgoing one from the
// vertex's own segment's P[1].
int32_t C3dPath::ResolveDerivedHandles()
{
    if (!vertices)
        return kErrNotFound;
    if (!Table_(true))
        return kErrOutOfMemory;
    std::vector<CPathVertex>& vs = vertices->vertices;
    const int32_t n = int32_t(vs.size());
    for (int32_t i = 0; i < n - 1; ++i) {
        int32_t prev, next, next2;
        GetSegmentNeighbours(i, prev, next, next2);
        if (vs[size_t(i)].HasFlag(CPathVertex::kDeriveIn) && prev >= 0) {
            ComputeSegment(prev);
            vs[size_t(i)].inHandle = current.points[2] - current.points[3];
            vs[size_t(i)].flags = (vs[size_t(i)].flags & ~uint32_t(CPathVertex::kDeriveIn)) | CPathVertex::kExplicitIn;
        }
        if (vs[size_t(i)].HasFlag(CPathVertex::kDeriveOut) && next2 >= 0) {
            ComputeSegment(i);
            vs[size_t(i)].outHandle = current.points[1] - current.points[0];
            vs[size_t(i)].flags =
                (vs[size_t(i)].flags & ~uint32_t(CPathVertex::kDeriveOut)) | CPathVertex::kExplicitOut;
        }
        // A handle just made explicit changes the segments around it.
        current.index = -1;
    }
    return kNoErr;
}

// A missing table is reported as kErrOutOfMemory and an index past the end as
// kErrInvalidParameter; out is left alone in both cases.
int32_t C3dPath::GetVertex(uint32_t i, CPathVertex& out) const
{
    if (!vertices)
        return kErrOutOfMemory;
    if (i >= vertices->Count())
        return kErrInvalidParameter;
    CopyPathVertexPosition(vertices->vertices[i], out);
    return kNoErr;
}

// Adds n copies of fill, or default vertices when it is null, before position at; a position past
// the end appends. An exception from the vector becomes false. The loaded segment is marked stale,
// but the bounds are left to the caller.
bool C3dPath::InsertVertices(uint32_t n, uint32_t at, const CPathVertex* fill)
{
    CPathVertexTable* table = Table_(true);
    if (!table)
        return false;
    std::vector<CPathVertex>& vs = table->vertices;
    at = std::min<uint32_t>(at, uint32_t(vs.size()));
    CPathVertex stored;
    if (fill)
        CopyPathVertexPosition(*fill, stored);
    try {
        vs.insert(vs.begin() + at, n, stored);
    } catch (...) {
        return false;
    }
    current.index = -1;
    return true;
}

// Inserts before index i and replaces nothing: with three vertices and i = 1 the old vertex 1
// becomes vertex 2. Both -1 and the vertex count append.
int32_t C3dPath::SetVertex(const CPathVertex& v, int32_t i)
{
    const int32_t count = int32_t(VertexCount());
    if (i < -1 || i > count)
        return kErrInvalidParameter;
    if (!InsertVertices(1, i == -1 ? uint32_t(count) : uint32_t(i), &v))
        return kErrOutOfMemory;
    UpdateBounds();
    return kNoErr;
}

int32_t C3dPath::AppendVertexAt(const C3dLocation& where)
{
    // Only the position of the given location is used; its twist, tension and the like are not
    // taken over.
    const CPathVertex v(where.position);
    if (!InsertVertices(1, VertexCount(), &v))
        return kErrOutOfMemory;
    UpdateBounds();
    return kNoErr;
}

int32_t C3dPath::HoldVertexTable()
{
    return vertices && vertices->Hold() ? kNoErr : kErrOutOfMemory;
}

int32_t C3dPath::ReleaseVertexTable()
{
    return vertices && vertices->Release(true) ? kNoErr : kErrOutOfMemory;
}

int32_t C3dPath::AddChild(C3dObject* child)
{
    // A follower loses its position keys (channel 2), any other child its path-parameter keys
    // (channel 1).
    const bool follows = child && (child->Flags() & kFollowPath);
    if (child && child->Timelines().HasTimeline(follows ? 2 : 1))
        child->Timelines().SetTimeline(follows ? 2 : 1, nullptr);
    if (follows) {
        // A pending hit places one follower only; clearing the flag keeps the next child from
        // landing on the same spot.
        if (pendingHitValid) {
            child->SetPathParameter(float(pendingHitParameter));
            pendingHitValid = 0;
        } else {
            // SegmentCount can be -1, which would turn the range upside down. With 3 segments a
            // parameter of 7.5 becomes 3.
            const float top = float(std::max(SegmentCount(), 0));
            child->SetPathParameter(std::clamp(child->PathParameter(), 0.0f, top));
        }
    }
    return C3dObject::AddChild(child);
}

// Without a segment the result is the single vertex or, failing that, the origin; either is still
// taken through the origin matrix.
int32_t C3dPath::PositionAt(float t, C3dVector& out) const
{
    const int32_t segments = SegmentCount();
    if (segments < 1) {
        out.Clear();
        if (VertexCount() == 1)
            out = vertices->vertices[0].location.position;
    } else {
        int32_t i = 0;
        float u = 0.0f;
        PathSegmentOf(segments, t, i, u);
        SPathSegment seg;
        ComputeSegmentInto(i, seg);
        seg.PointAt(u, out);
    }
    const C3dVector local = out;
    const_cast<C3dPath*>(this)->GetTransform().originMatrix.TransformPoint(local, out);
    return kNoErr;
}

// Holds the table while it works and releases it before returning; a path without a table fails at
// the hold. It loads the segment into the path's own current, unlike the const overload. With no
// segment or no tangent, out stays unwritten although kNoErr is returned, so the caller should
// preset it.
int32_t C3dPath::OrientationAt(C3dPath* path, float t, w3dCQuatL* out, bool banking)
{
    if (path->HoldVertexTable() != kNoErr)
        return kErrOutOfMemory;
    const int32_t segments = path->SegmentCount();
    if (segments >= 1) {
        int32_t i = 0;
        float u = 0.0f;
        PathSegmentOf(segments, t, i, u);
        path->ComputeSegment(i);
        PathFollowerFrame(path->current, u, banking, *out);
    }
    path->vertices->Release(false);
    return kNoErr;
}

// Works on a local segment, takes no hold on the table and has banking on.
int32_t C3dPath::OrientationAt(float t, w3dCQuatL& out) const
{
    const int32_t segments = SegmentCount();
    if (segments < 1)
        return kNoErr;
    int32_t i = 0;
    float u = 0.0f;
    PathSegmentOf(segments, t, i, u);
    SPathSegment segment;
    ComputeSegmentInto(i, segment);
    PathFollowerFrame(segment, u, true, out);
    return kNoErr;
}

int32_t C3dPath::RemoveChild(C3dObject* child, bool dropEmptyTable)
{
    // The base class goes first, so a failed removal leaves the child's keys and flag as they
    // were.
    if (int32_t err = C3dObject::RemoveChild(child, dropEmptyTable))
        return err;
    if (child && (child->Flags() & kFollowPath) && child->Timelines().HasTimeline(1)) {
        child->Timelines().SetTimeline(1, nullptr);
        SetObjectFlags(kFollowPath, child, false);
    }
    return kNoErr;
}
