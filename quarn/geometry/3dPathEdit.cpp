// Path editing beyond single vertices: vertex access for the grab handles, copies, a path
// made from an object's motion, and the running frame of the drawn ribbon.

#include <algorithm>
#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/FollowFrame.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/math/34Matrix.h"

// Changes a path's vertices as a whole or through a grabbed one, and carries the result to the
// bounds, the origin and the followers. Vertex edits go through Table_(true) where the table may
// be shared with a key, and set current.index to -1 because the cached control points were
// computed from the old vertices. AcquireVertex leaves the table held and hands out a pointer into
// it, so a ReleaseVertex must follow. For the ribbon, ResetRibbonFrame comes first and
// AdvanceRibbonFrame then continues from the frame it left.
int32_t C3dPath::AcquireVertex(const SVertexRequest& request, SVertexAnswer& out)
{
    if (request.mode != kPathVertexMode)
        return C3dObject::AcquireVertex(request, out);
    if (!vertices)
        return kErrOutOfMemory;
    // A table shared with an animation key is copied first: the key keeps its vertices.
    if (!Table_(true))
        return kErrOutOfMemory;
    if (request.index < 0 || uint32_t(request.index) >= vertices->Count())
        return kErrInvalidParameter;
    if (!vertices->Hold())
        return kErrOutOfMemory;
    // The pointer leads into the vector's storage, so it is good only until vertices are added or
    // the table is replaced.
    out = SVertexAnswer{1, this, request.mode, request.index, &vertices->vertices[size_t(request.index)].location};
    return kNoErr;
}

int32_t C3dPath::ReleaseVertex(const SVertexRequest& request, bool changed)
{
    if (request.mode != kPathVertexMode)
        return C3dObject::ReleaseVertex(request, changed);
    if (vertices && vertices->IsHeld()) {
        if (!vertices->Release(changed))
            return kErrOutOfMemory;
        // Dropped even when changed is false, as the caller could write through the pointer while
        // it had the vertex.
        current.index = -1;
    }
    return kNoErr;
}

int32_t C3dPath::CopyValuesTo(C3dBase* other) const
{
    auto* target = dynamic_cast<C3dPath*>(other);
    if (!target)
        return C3dObject::CopyValuesTo(other);
    target->SetDefaults();
    target->pathFlags = pathFlags;
    // Without a source table the target is left with defaults and the path flags, and the base
    // values are not copied.
    if (!vertices)
        return kErrGeneric;
    if (!target->Table_(true))
        return kErrOutOfMemory;
    // Copying the vector may throw when memory runs out; callers expect a result code instead.
    try {
        target->vertices->CopyFrom(*vertices.Get());
    } catch (...) {
        return kErrOutOfMemory;
    }
    target->current.index = -1;
    target->UpdateBounds();
    return C3dObject::CopyValuesTo(other);
}

int32_t C3dPath::BuildFromTrajectory(const w3dLocationTimeline& keys, const C34Matrix* parentWorld)
{
    uint32_t n = keys.KeyCount();
    // Five looping keys give 4 vertices and 4 segments, the last one leading back to the first
    // vertex; three looping keys stay an open path of 3 vertices and 2 segments.
    const bool closed = keys.RepeatMode() == 1 && n > 3;
    SetPathFlags(kClosed, closed);
    if (closed)
        --n;
    auto& timeline = const_cast<w3dLocationTimeline&>(keys);
    for (uint32_t k = 0; k < n; ++k) {
        const auto* key = timeline.KeyAt(int32_t(k));
        C3dLocation where = key->value;
        if (parentWorld)
            parentWorld->TransformPoint(key->value.position, where.position);
        if (int32_t err = AppendVertexAt(where))
            return err;
        CPathVertex& v = vertices->vertices.back();
        // Set on the stored vertex itself, so the key's values hold whatever AppendVertexAt made
        // of them.
        v.location.tension = key->value.tension;
        v.location.continuity = key->value.continuity;
        v.location.bias = key->value.bias;
        // Replaces the whole flags word, so no handle counts as explicit and a curved segment
        // takes its shape from the three values above.
        v.flags = GetKeyframeMode(*key) == 2 ? uint32_t(CPathVertex::kCurved) : 0u;
    }
    current.index = -1;
    UpdateBounds();
    if (!vertices)
        return kNoErr;
    C3dVector centre = bounds.min + bounds.max;
    centre.ScaleBy(0.5);
    for (CPathVertex& v : vertices->vertices)
        v.location.position = v.location.position - centre;
    C3dObjectTransform& t = GetTransform();
    t.mainMatrix.m[3][0] += centre.x;
    t.mainMatrix.m[3][1] += centre.y;
    t.mainMatrix.m[3][2] += centre.z;
    t.MainMatrixToParts();
    t.validBits = 0;
    return NotifyChanged(NextSerial(), 7);
}

void C3dPath::ResetRibbonFrame(float firstTwist)
{
    current.index = -1;
    ComputeSegment(0);
    // The curve leaves its first control point towards the second, so this is the direction at t =
    // 0.
    C3dVector axis = current.points[1] - current.points[0];
    axis.Normalize();
    ribbonFrame = w3dCQuatL();
    ribbonFrame.SetFromVector(axis, firstTwist);
    current.index = -1;
}

bool C3dPath::AdvanceRibbonFrame(w3dCQuatL& frame, float t, C3dLocation& side)
{
    // The start of the path takes the frame prepared by ResetRibbonFrame, whatever the caller
    // passed in; elsewhere the caller's frame is carried on.
    if (current.index == 0 && std::fabs(t) < 1e-6f)
        frame = ribbonFrame;
    C3dVector T;
    current.TangentAt(t, T);
    // Chooses the roll from the angle ez handed in. The path's first point takes its own twist
    // plus ribbonRoll; the start of a later segment only undoes ez and remembers that in
    // ribbonRoll; other points add the twist step, so a step of 0.1 with ez 0.02 gives 0.08.
    const auto roll = [&](double ez) -> double {
        if (current.index == 0 && t == 0.0f)
            return current.startTwist + ribbonRoll;
        if (std::fabs(t) < 1e-6f) {
            ribbonRoll = float(-ez);
            return -ez;
        }
        return twistStep - ez;
    };
    C3dVector axis;
    const bool turned = FollowTangentFrame(frame, T, 1e-5, 1e-10, roll, axis);
    side.FromPosition(axis);
    return turned;
}

int32_t C3dPath::RecenterOnVertices()
{
    if (!vertices || vertices->Count() == 0)
        return kStatusHandled;
    SBoundingBox box;
    // Seeded with a vertex rather than zero, so the origin does not widen the box: vertices from x
    // = 5 to 9 give the centre 7, not 4.5.
    box.min = box.max = vertices->vertices[0].location.position;
    for (const CPathVertex& v : vertices->vertices)
        ExtendBoundsByPoint(v.location.position, box);
    C3dVector centre = box.min + box.max;
    centre.ScaleBy(0.5);
    if (!Table_(true))
        return kErrOutOfMemory;
    for (CPathVertex& v : vertices->vertices)
        v.location.position = v.location.position - centre;
    // The origin matrix takes the vertices to the object: its translation gains the centre as
    // the matrix turns it, so every vertex keeps its place.
    C3dObjectTransform& t = GetTransform();
    C3dVector shift;
    // With a matrix that doubles lengths and a centre at x = 3, the shift is 6: a vertex at 5
    // stood at 10 plus the translation, and now stands at 2 * 2 + 6, the same place.
    t.originMatrix.TransformVector(centre, shift);
    t.originMatrix.m[3][0] += shift.x;
    t.originMatrix.m[3][1] += shift.y;
    t.originMatrix.m[3][2] += shift.z;
    t.OriginMatrixToParts();
    current.index = -1;
    UpdateBounds();
    return kStatusHandled;
}

int32_t C3dPath::InsertVertexAtHit()
{
    if (!pendingHitValid)
        return kNoErr;
    // A path parameter counts segments, so a new vertex would make keyed parameters beyond it mean
    // other places. The hit is kept in this case.
    for (uint32_t c = 0, n = CountChildren(false); c < n; ++c) {
        const C3dObject* child = GetChild(c);
        if (child && (child->Flags() & kFollowPath) && child->Timelines().HasTimeline(1))
            return kNoErr;
    }
    const int32_t segments = SegmentCount();
    if (!Table_(false) || !Table_(true) || !vertices->Hold())
        return kErrOutOfMemory;
    if (segments >= 1) {
        // A hit at the very end of the last segment still belongs to that segment.
        const int32_t i = std::clamp(int32_t(pendingHitParameter), 0, segments - 1);
        current.index = -1;
        ComputeSegment(i);
        CPathVertex v;
        SegmentPoint(float(std::clamp(pendingHitParameter - i, 0.0, 1.0)), v.location.position);
        // The whole part of the parameter names the segment and the rest is t. With 4 segments,
        // 2.25 gives segment 2 at t = 0.25 and the new vertex index 3; 4.0 gives segment 3 at t =
        // 1 and index 4.
        if (!InsertVertices(1, uint32_t(i + 1), &v)) {
            vertices->Release(false);
            return kErrOutOfMemory;
        }
    }
    vertices->Release(true);
    current.index = -1;
    UpdateBounds();
    pendingHitValid = 0;
    pendingHitParameter = 0.0;
    return UpdateTrajectoryHandles();
}

int32_t C3dPath::UpdateFollowers(C3dPath* path)
{
    path->current.index = -1;
    for (uint32_t c = 0, n = path->CountChildren(false); c < n; ++c) {
        C3dObject* child = path->GetChild(c);
        if (!child || !(child->Flags() & kFollowPath))
            continue;
        C3dObjectTransform& transform = child->GetTransform();
        // The parts are refreshed from the matrix first, because the matrix is rebuilt from them
        // below and stale parts would undo other changes.
        transform.MainMatrixToParts();
        STransformComponents& main = transform.mainComponents;
        C3dVector p;
        if (int32_t err = path->PositionAt(child->PathParameter(), p))
            return err;
        main.Position.position = p;
        if (child->Flags() & kOrientAlongPath) {
            // Starts from the present rotation, which OrientationAt leaves alone where the path
            // has no tangent.
            w3dCQuatL q = main.Rotation;
            if (int32_t err = OrientationAt(path, child->PathParameter(), &q, true))
                return err;
            main.Rotation = q;
        }
        child->RebuildTransformMatrix();
        if (int32_t err = child->NotifyChanged(NextSerial(), 6))
            return err;
    }
    return kNoErr;
}
