/*
 * Replicates the selected objects in series, where each copy is made from the one before it and
 * moved, turned and scaled by one step. Run collects the sources, clears the selection, runs a
 * series for each and posts the copies as one action. Within a series the copy is turned and
 * scaled first; then it either moves along its own axes or, when the source follows a path,
 * advances along the path's parameter. The path branch remembers the last direction, so each turn
 * covers just the bend since the previous copy.
 */
#include "quarn/edit/ReplicateObjects.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/Selection.h"

namespace {

constexpr uint32_t kReplicateFreeChannels = 28;  // position, orientation, scale
constexpr uint32_t kReplicatePathChannels = 26;  // path parameter, orientation, scale
// Limits for the accumulated scale, which grows or shrinks geometrically along a series.
constexpr double kReplicateMinScale = 1e-6;
constexpr double kReplicateMaxScale = 10000.0;
// Distance in path parameter between the two points from which a direction is taken.
constexpr double kReplicateProbe = 0.001;

bool ReplicateInstanceable(const C3dObject* o)
{
    const uint32_t type = o->TypeCode();
    return type == FourCC("tmsh") || type == FourCC("tmin") || type == FourCC("tree") || type == FourCC("trin");
}

// Gives a unit axis of the frame, so that the object's scale does not stretch a translation
// measured along it.
C3dVector ReplicateRow(const C34Matrix& m, int r)
{
    C3dVector v(m.m[r][0], m.m[r][1], m.m[r][2]);
    v.Normalize();
    return v;
}

// The angles of a direction about Z, X and Y as the path series measures them.
C3dVector ReplicateDirectionAngles(const C3dVector& d)
{
    // The arc cosine covers only half a turn, so the other component supplies the sign: y = 1, z =
    // 1 gives 45 degrees, y = 1, z = -1 gives -45. The clamp stops rounding from leaving the arc
    // cosine's range, and a zero length gives angle 0.
    auto angle = [](double a, double b, double take, double sign) {
        const double length = std::sqrt(a * a + b * b);
        const double c = length > 0.0 ? std::clamp(take / length, -1.0, 1.0) : 1.0;
        return sign < 0.0 ? -std::acos(c) : std::acos(c);
    };
    return C3dVector(angle(d.y, d.z, d.y, d.z),   // about X: (0, y, z), its y
                     angle(d.x, d.z, d.z, d.x),   // about Y: (x, 0, z), its z
                     angle(d.x, d.y, d.x, d.y));  // about Z: (x, y, 0), its x
}

// The remembered direction of a path series and its angles (x about X, y about Y, z about Z).
struct SReplicatePathTurn {
    C3dVector direction;
    C3dVector angles;
};

class CReplicator {
public:
    CReplicator(C3dDocument& document, const SReplicateRun& run) : document_(document), run_(run) {}

    int32_t Run(C3dObject*& last);

private:
    int32_t Series_(C3dObject* source, CProgress& progress);
    C3dObject* MakeCopy_(C3dObject* previous, bool& skipped);
    // The rotation and the scale of the step: the copy's frame turned, its parts scaled.
    void TurnAndScale_(C3dObject* copy, const STransformComponents& step, C34Matrix& m, STransformComponents& c);
    int32_t FreeStep_(C3dObject* copy, C3dObject* previous, C3dObject* source, STransformComponents& step,
                      C34Matrix& m, STransformComponents& c);
    int32_t PathStep_(C3dObject* copy, C3dObject* previous, C3dPath& path, const STransformComponents& step,
                      bool first, C34Matrix& m, STransformComponents& c);
    // The world point of the path at a parameter.
    C3dVector PathPoint_(C3dPath& path, float t);

    C3dDocument& document_;
    const SReplicateRun& run_;
    // Owned here until Run releases it to the undo manager.
    std::unique_ptr<CCreateAction> action_;
    C3dObject* last_ = nullptr;
    // Set on the first step of a path series and replaced after each turned step.
    SReplicatePathTurn turn_;
};

// The path answers in its own space; directions are compared in the space its frame maps to, so
// both ends of a difference must come through here.
C3dVector CReplicator::PathPoint_(C3dPath& path, float t)
{
    C3dVector local, world;
    path.PositionAt(t, local);
    path.FrameMatrix().TransformPoint(local, world);
    return world;
}

C3dObject* CReplicator::MakeCopy_(C3dObject* previous, bool& skipped)
{
    skipped = false;
    // Once a series holds an instance, its later copies are instances too.
    if (run_.instances || (previous->StateFlags() & C3dObject::kIsInstance)) {
        if (!ReplicateInstanceable(previous)) {
            skipped = true;
            return nullptr;
        }
        return previous->CreateInstance(document_.Database(), true);
    }
    return previous->Duplicate(document_.Database(), true, true, true, true, false);
}

void CReplicator::TurnAndScale_(C3dObject* copy, const STransformComponents& step, C34Matrix& m, STransformComponents& c)
{
    const C34Matrix frame = copy->FrameMatrix();
    m = frame;
    // The position is taken out for the rotation and put back afterwards, so the copy turns about
    // its own origin.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0;
    RotateMatrixByQuaternion(m, step.Rotation);
    for (int k = 0; k < 3; ++k)
        m.m[3][k] = frame.m[3][k];
    copy->SetFrameMatrix(m);
    m.Decompose(c);
    // The copy starts with its predecessor's scale, so the factors multiply: a step of 2 from a
    // source of scale 1 gives 2, 4, 8. The new scale is in c, not in m.
    c.Scale = C3dVector(c.Scale.x * step.Scale.x, c.Scale.y * step.Scale.y, c.Scale.z * step.Scale.z);
    SanitizeComponents(c, kReplicateMinScale, kReplicateMaxScale);
}

// Moves the copy along its own axes, already turned by this step, so a constant step with a
// rotation bends the series into an arc. With a first axis of (0, 0, 1), a step of (2, 0, 0) moves
// the copy by 2 along Z.
int32_t CReplicator::FreeStep_(C3dObject* copy, C3dObject* previous, C3dObject* source, STransformComponents& step,
                               C34Matrix& m, STransformComponents& c)
{
    copy->SetPendingKeyFlags(kReplicateFreeChannels);
    const C3dVector a = ReplicateRow(m, 0), b = ReplicateRow(m, 1), z = ReplicateRow(m, 2);
    const C3dVector& w = step.Position.position;
    C3dVector delta(w.x * a.x + w.y * b.x + w.z * z.x, w.x * a.y + w.y * b.y + w.z * z.y,
                    w.x * a.z + w.y * b.z + w.z * z.z);
    if (run_.scaleTranslation) {
        delta = C3dVector(delta.x * c.Scale.x, delta.y * c.Scale.y, delta.z * c.Scale.z);
        // Alters the series' step itself, so the change carries over to the next copy: 10 with a
        // scale of 0.5 goes on as 5, then 2.5.
        step.Position.position = C3dVector(w.x * step.Scale.x, w.y * step.Scale.y, w.z * step.Scale.z);
    }
    c.Position.position = c.Position.position + delta;
    BuildTransformMatrix(m, c);
    copy->SetFrameMatrix(m);
    // Linking comes after the frame is set. Each copy hangs from the one before it, which makes
    // the series a chain.
    if (run_.linking)
        return copy->LinkToParent(previous, source->Parent() == nullptr, previous->FollowsPath());
    return kNoErr;
}

int32_t CReplicator::PathStep_(C3dObject* copy, C3dObject* previous, C3dPath& path, const STransformComponents& step,
                               bool first, C34Matrix& m, STransformComponents& c)
{
    copy->SetPendingKeyFlags(kReplicatePathChannels);
    // Along a path only the x of the step's translation counts; y and z are not used.
    const double wx = step.Position.position.x;
    // Continues from the predecessor's parameter: 0.25 adds 2.56, so a copy after 1.0 sits at
    // 3.56.
    const float t = float(wx * 1024.0 / 100.0 + previous->PathParameter());
    // Beyond either end of the path there is no direction to follow: the copy gets its parameter
    // but no turn.
    if (run_.shift && t >= 0.0f && t <= float(path.SegmentCount())) {
        if (path.HoldVertexTable() != kNoErr)
            return kErrOutOfMemory;
        // The sign turns the probes into the direction of travel, so a series running backwards
        // also measures the way it moves.
        const float sign = wx < 0.0 ? -1.0f : 1.0f;
        // The source has no remembered direction, so the first step looks ahead from it; the steps
        // themselves look back from their own point.
        if (first) {
            const float t0 = previous->PathParameter();
            C3dVector d = PathPoint_(path, t0 + float(kReplicateProbe) * sign) - PathPoint_(path, t0);
            d.Normalize();
            turn_.direction = d;
            turn_.angles = ReplicateDirectionAngles(d);
        }
        // Taken from the stretch just travelled: at 3.56 going forwards, from 3.559 to 3.56.
        C3dVector d = PathPoint_(path, t) - PathPoint_(path, t - float(kReplicateProbe) * sign);
        d.Normalize();
        const C3dVector n = ReplicateDirectionAngles(d);
        const C3dVector& r = turn_.direction;
        const C3dVector& p = turn_.angles;
        C34Matrix q;
        const double xy = std::sqrt(r.x * r.x + r.y * r.y), yz = std::sqrt(r.y * r.y + r.z * r.z),
                     xz = std::sqrt(r.x * r.x + r.z * r.z);
        auto arc = [](double v, double length, double sign) {
            const double l = std::acos(std::clamp(length > 0.0 ? v / length : 1.0, -1.0, 1.0));
            return sign < 0.0 ? -l : l;
        };
        // Two turns bring the remembered direction onto the new one. The first can only reach a
        // component no longer than the remembered direction's length in that plane, hence the
        // three cases. For unit directions the squares of the three lengths add up to 2 and those
        // of d to 1, so one case fits. From (1, 0, 0) to (0, 1, 0): l is 90 degrees, RotateZ gets
        // -90 and RotateX 0.
        if (std::fabs(d.x) <= xy) {
            const double l = arc(d.x, xy, d.y);
            q.RotateZ(p.z - l);
            q.RotateX(std::atan2(r.z, std::sin(l) * xy) - n.x);
        } else if (std::fabs(d.y) <= yz) {
            const double l = arc(d.y, yz, d.z);
            q.RotateX(p.x - l);
            q.RotateY(-(std::atan2(r.x, std::sin(l) * yz) - n.y));
        } else if (std::fabs(d.z) <= xz) {
            const double l = arc(d.z, xz, d.x);
            q.RotateY(-(p.y - l));
            q.RotateZ(std::atan2(r.y, std::sin(l) * xz) - n.z);
        }
        // Saved because the product below would turn the position along with the axes.
        const double keep[3] = {m.m[3][0], m.m[3][1], m.m[3][2]};
        C34Matrix turned;
        MatrixProduct(m, q, turned);
        m = turned;
        for (int k = 0; k < 3; ++k)
            m.m[3][k] = keep[k];
        m.Decompose(c);
        // The new direction is the base of the next step, which therefore turns by the difference
        // alone.
        turn_.direction = d;
        turn_.angles = n;
        // Pairs with the hold above; a return added in between would have to release the table
        // too.
        path.ReleaseVertexTable();
    }
    copy->SetPathParameter(t);
    copy->SetFrameMatrix(m);
    C3dObjectTransform& tb = copy->GetTransform();
    // The parts are split from the new matrix first, then the path's position and orientation
    // overwrite them, and the rebuild carries them back into the matrix. The order cannot be
    // changed without losing one or the other.
    tb.MainMatrixToParts();
    C3dVector point;
    if (path.PositionAt(t, point) == kNoErr)
        tb.mainComponents.Position.position = point;
    // An object that orients itself along the path takes its rotation from there, in place of the
    // turn worked out above.
    if (copy->Flags() & C3dObject::kOrientAlongPath) {
        w3dCQuatL along = tb.mainComponents.Rotation;
        if (C3dPath::OrientationAt(&path, t, &along, true) == kNoErr)
            tb.mainComponents.Rotation = along;
    }
    copy->RebuildTransformMatrix();
    copy->MarkDirty();
    return kNoErr;
}

int32_t CReplicator::Series_(C3dObject* source, CProgress& progress)
{
    C3dPath* path = nullptr;
    if (source->Flags() & C3dObject::kFollowPath) {
        path = source->Parent() && source->Parent()->TypeCode() == FourCC("path") ? dynamic_cast<C3dPath*>(source->Parent())
                                                                                    : nullptr;
        // A source marked as following a path without having one for a parent loses the mark, and
        // its series runs freely.
        if (!path)
            C3dObject::SetObjectFlags(C3dObject::kFollowPath, source, false);
    }
    // A copy of the step, because FreeStep_ may scale it; the next source starts again from the
    // run's own values.
    STransformComponents step = run_.step;
    C3dObject* previous = source;
    for (int32_t k = 0; k < run_.quantity; ++k) {
        // A stop is no error, and the copies made so far are still posted.
        if (run_.interrupted && run_.interrupted())
            return kNoErr;
        bool skipped = false;
        C3dObject* copy = MakeCopy_(previous, skipped);
        if (skipped)
            continue;
        if (!copy)
            return kErrOutOfMemory;
        C34Matrix m;
        STransformComponents c;
        TurnAndScale_(copy, step, m, c);
        const int32_t err = path ? PathStep_(copy, previous, *path, step, k == 0, m, c)
                                 : FreeStep_(copy, previous, source, step, m, c);
        // The copy is the document's now: recorded before an error ends the command.
        copy->NotifyChanged(C3dObject::NextSerial(), 7);
        if (!action_->AddObject(copy, true))
            return kErrOutOfMemory;
        if (err)
            return err;
        // With animation on, the channels marked by the step are recorded as keys at the current
        // time; otherwise the marks are dropped.
        if (document_.AnimationMode()) {
            const double t = document_.CurrentKeyTime();
            uint8_t changed = 0;
            if (int32_t keyed = copy->AutoRecordKeys(&t, &changed, 0, 1))
                return keyed;
        } else {
            copy->SetPendingKeyFlags(0);
        }
        C3dObject::SetObjectFlags(C3dObject::kSelected, copy, true);
        // This makes the steps add up: the next copy starts from this one, not from the source.
        previous = copy;
        last_ = copy;
        progress.Advance(nullptr, 1);
    }
    return kNoErr;
}

int32_t CReplicator::Run(C3dObject*& last)
{
    last = nullptr;
    action_.reset(new (std::nothrow) CCreateAction(document_.Database()));
    if (!action_)
        return kErrOutOfMemory;
    std::vector<C3dObject*> sources;
    C3dObjectTable& selection = document_.SelectionTable();
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        C3dObject* o = *selection[i];
        // An object below a selected ancestor is left out, and one that is listed twice counts
        // once.
        if (o && !C3dObject::HasSelectedAncestor(o) && std::find(sources.begin(), sources.end(), o) == sources.end())
            sources.push_back(o);
    }
    // Emptied only after the sources are copied out of the table, because Series_ selects the new
    // copies.
    ClearSelection(document_.Selection());
    CProgress progress(uint32_t(sources.size()) * uint32_t(std::max(run_.quantity, 0)), "", 0);
    int32_t result = kNoErr;
    // The first error ends the remaining series too.
    for (C3dObject* source : sources)
        if ((result = Series_(source, progress)) != kNoErr)
            break;
    // Posted even after an error, so the copies already recorded can be undone; the error of the
    // series is the one reported.
    const int32_t posted = document_.UndoManager().PostAction(action_.release());
    last = last_;
    return result ? result : posted;
}

} // namespace

int32_t ReplicateSelection(C3dDocument& document, const SReplicateRun& run, C3dObject*& last)
{
    CReplicator replicator(document, run);
    return replicator.Run(last);
}
