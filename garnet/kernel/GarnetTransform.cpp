/*
 * Keeps scale, pivot, rotation and translation as separate matrices, which Compute joins into
 * world_. The rotation is held three times, as a matrix, a quaternion and three turned axes, and
 * the methods that turn the object give all of them the same turn. World positions and
 * orientations come from ApplyHierarchyMatrices, which climbs the parent chain carrying a point
 * and a quaternion together; scaling climbs it separately in GetScaling.
 */
#include "garnet/kernel/GarnetTransform.h"

#include <cmath>

namespace {

// An absolute limit per component. Just below 1, neighbouring floats lie about 6e-8 apart, so
// there it admits a difference of one step but not two.
constexpr float kTransformTolerance = 1e-7f;

bool TransformNearlyEqual(const CVector& a, const CVector& b)
{
    return std::fabs(a.x - b.x) <= kTransformTolerance && std::fabs(a.y - b.y) <= kTransformTolerance &&
           std::fabs(a.z - b.z) <= kTransformTolerance;
}

} // namespace

CTransform::CTransform()
{
    for (int i = 0; i < 3; ++i)
        axes_[i] = worldAxis[i];
}

// A null or self pointer changes nothing. The object copy would overwrite parentQi_, so this
// object's own value is set aside and put back.
CTransform& CTransform::operator=(const CTransform* other)
{
    if (!other || other == this)
        return *this;
    const CQuaternion keep = parentQi_;
    *this = *other;
    parentQi_ = keep;
    return *this;
}

// ---- Placement ----

void CTransform::SetPosition(const float p[3]) { SetPosition(p[0], p[1], p[2]); }

void CTransform::SetPosition(float x, float y, float z)
{
    position_[0] = x;
    position_[1] = y;
    position_[2] = z;
    // Elements 12 to 14 of the matrix hold the translation.
    float* t = translation_.Access() + 12;
    if (!parent_) {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    } else {
        // Move by the target's offset from the current origin, in the local (unscaled) frame.
        float d[3];
        WorldToLocalPos(position_, d);
        // The local offset was divided by the scale of the whole chain; multiplying by the own
        // scale leaves just the parent's share divided out. With own scale 3 and parent scale 2,
        // unrotated, a world offset of 12 becomes 2, then adds 6 here, which the parent doubles to
        // 12.
        for (int i = 0; i < 3; ++i)
            t[i] += d[i] * localScaling_[i];
    }
    Compute();
}

// Sends the local origin through the whole chain, so pivot and rotation count too: with pivot (1,
// 0, 0) and half a turn about z, the origin lands at (2, 0, 0) plus the translation.
void CTransform::GetPosition(float (&p)[3]) const
{
    p[0] = p[1] = p[2] = 0.0f;
    CQuaternion q;
    ApplyHierarchyMatrices(p, q, 1);
}

void CTransform::GetPosition(CPosition& p) const
{
    float a[3];
    GetPosition(a);
    p.Set(a);
}

// Gives the point last passed to SetPosition without climbing the chain, so moving a parent does
// not change it.
void CTransform::GetCentroid(float (&p)[3]) const
{
    for (int i = 0; i < 3; ++i)
        p[i] = position_[i];
}

void CTransform::GetCentroid(CPosition& p) const { p.Set(position_); }

void CTransform::Translate(CVector v, frameEnum frame)
{
    float p[3];
    GetPosition(p);
    // Any frame but the world's has v turned by the full orientation, not scaled, so its length
    // stays in world units.
    if (frame != kGarnetWorldFrame) {
        CQuaternion q;
        GetOrientation(q);
        v.Rotate(q);
    }
    p[0] += v.x;
    p[1] += v.y;
    p[2] += v.z;
    SetPosition(p);
    Compute();
}

void CTransform::Translate(const CVector* v, frameEnum frame)
{
    if (v)
        Translate(*v, frame);
}

void CTransform::LocalToWorldPos(const float in[3], float out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
    CQuaternion q;
    ApplyHierarchyMatrices(out, q, 1);
}

// Undoes the chain in reverse: subtract the world origin, turn back, divide by the combined scale.
// No component of that scale may be zero.
void CTransform::WorldToLocalPos(const float in[3], float out[3]) const
{
    float origin[3] = {0.0f, 0.0f, 0.0f};
    CQuaternion q;
    ApplyHierarchyMatrices(origin, q, 1);
    q.Inverse();
    CVector d(in[0] - origin[0], in[1] - origin[1], in[2] - origin[2]);
    d.Rotate(q);
    float s[3];
    GetScaling(s);
    out[0] = d.x / s[0];
    out[1] = d.y / s[1];
    out[2] = d.z / s[2];
}

// ---- Orientation ----

void CTransform::SetEuler(const float e[3])
{
    // Turns do not commute, so the order 1, 0, 2 is part of what the three angles mean.
    CQuaternion q;
    q.Rotate(1L, e[1]);
    q.Rotate(0L, e[0]);
    q.Rotate(2L, e[2]);
    SetOrientation(q);
}

void CTransform::GetEuler(float (&e)[3]) const { orientation_.GetEuler(e); }

void CTransform::SetOrientation(const CQuaternion& q)
{
    // The axes must start again from the world axes, or the loop below would add q to the previous
    // orientation.
    InitOrientation();
    rotation_.SetOrientation(q);
    Compute();
    for (CVector& axis : axes_)
        axis.Rotate(q);
    orientation_ = q;
}

void CTransform::GetOrientation(CQuaternion& q) const
{
    float dummy[3] = {0.0f, 0.0f, 0.0f};
    ApplyHierarchyMatrices(dummy, q, 1);
}

void CTransform::InitOrientation()
{
    for (int i = 0; i < 3; ++i)
        axes_[i] = worldAxis[i];
    orientation_.Init();
    rotation_.Identity();
    Compute();
}

// The axis is taken by value because callers pass elements of axes_, which the loop at the end
// turns; a reference would change midway.
void CTransform::Rotate(CVector axis, float radians)
{
    axis.Unit();
    orientation_.Rotate(axis, radians);
    CMatrix r;
    r.SetRotate(axis, radians);
    rotation_.PreMult(r);
    Compute();
    for (CVector& a : axes_)
        a.Rotate(axis, radians);
}

void CTransform::Rotate(long axisIndex, float radians)
{
    if (axisIndex >= 0 && axisIndex < 3)
        Rotate(axes_[axisIndex], radians);
}

void CTransform::AlignAxis(long axisIndex, const CVector& direction, unsigned char clearX, unsigned char clearY,
                           unsigned char clearZ)
{
    if (axisIndex < 0 || axisIndex > 2)
        return;
    const CVector a = axes_[axisIndex];
    if (TransformNearlyEqual(direction, a))
        return;
    CVector d = direction;
    d.Unit();
    CVector n;
    a.Cross(d, &n);
    // The cross product of unit vectors is as long as the sine of their angle, so near zero means
    // same or opposite direction, with no usable axis in n.
    if (std::fabs(n.x) < kTransformTolerance && std::fabs(n.y) < kTransformTolerance &&
        std::fabs(n.z) < kTransformTolerance) {
        // Parallel: nothing to turn when the axis already points that way, else half a turn.
        if (!TransformNearlyEqual(a, d))
            Rotate(axisIndex == 0 ? worldAxis[1] : worldAxis[0], float(M_PI));
    } else {
        n.Unit();
        const float dot = a.Dot(d);
        // Rounding can push the dot product just past 1, where acos gives NaN; the turn is then
        // left out.
        if (std::fabs(dot) <= 1.0f)
            Rotate(n, std::acos(dot));
    }
    // Clearing rebuilds the orientation from the remaining angles, so the axis may end up off the
    // requested direction.
    if (clearX || clearY || clearZ) {
        float e[3];
        GetEuler(e);
        if (clearX)
            e[0] = 0.0f;
        if (clearY)
            e[1] = 0.0f;
        if (clearZ)
            e[2] = 0.0f;
        SetEuler(e);
    }
}

void CTransform::AlignAxis(long axisIndex, const CPosition& target, unsigned char clearX, unsigned char clearY,
                           unsigned char clearZ)
{
    float p[3];
    GetPosition(p);
    AlignAxis(axisIndex, CVector(target.x - p[0], target.y - p[1], target.z - p[2]), clearX, clearY, clearZ);
}

void CTransform::GetAxis(long i, CVector& axis) const
{
    if (i >= 0 && i < 3)
        axis = axes_[i];
}

void CTransform::GetAxis(long i, float (&axis)[3]) const
{
    if (i >= 0 && i < 3)
        axes_[i].Get(axis);
    else
        axis[0] = axis[1] = axis[2] = 0.0f;
}

// ---- Scale and pivot ----

void CTransform::Scale(const float s[3])
{
    CMatrix m;
    m.SetScale(s);
    scale_.PostMult(m);
    Compute();
    // Scaling accumulates: 2 and then 3 gives 6. The factors are kept here as well, so GetScaling
    // need not extract them from a matrix.
    for (int i = 0; i < 3; ++i)
        localScaling_[i] *= s[i];
}

void CTransform::Scale(float s)
{
    const float all[3] = {s, s, s};
    Scale(all);
}

void CTransform::GetScaling(float (&s)[3]) const
{
    GetLocalScaling(s);
    if (!parent_)
        return;
    float p[3];
    parent_->GetScaling(p);
    // With own scale 3, parent 2 and compensator 0.5 the result is 3: the compensator cancels the
    // parent's scale.
    for (int i = 0; i < 3; ++i)
        s[i] *= p[i] * compensator_[i];
}

void CTransform::GetLocalScaling(float (&s)[3]) const
{
    for (int i = 0; i < 3; ++i)
        s[i] = localScaling_[i];
}

void CTransform::SetHierarchyCompensator(const float c[3])
{
    for (int i = 0; i < 3; ++i)
        compensator_[i] = c[i];
}

void CTransform::GetHierarchyCompensator(float (&c)[3]) const
{
    for (int i = 0; i < 3; ++i)
        c[i] = compensator_[i];
}

void CTransform::SetPivot(const CPosition& p)
{
    p.Get(pivot_);
    pivotMatrix_.Identity();
    pivotMatrix_.SetTranslate(p.x, p.y, p.z);
    inversePivot_.Identity();
    inversePivot_.SetTranslate(-p.x, -p.y, -p.z);
    Compute();
}

void CTransform::SetPivot(const float (&v)[3], pivotXenum xKind, pivotYenum yKind, pivotZenum zKind)
{
    // Kinds 0 and 1 pick opposite halves of the extent, with signs reversed between x and the
    // other two: for 10, kind 0 gives -5 in x but 5 in y and z. Kind 2 gives 0, and other kinds
    // keep the value itself.
    const auto x = [](float value, int32_t kind) {
        return kind == 0 ? value * -0.5f : kind == 1 ? value * 0.5f : kind == 2 ? 0.0f : value;
    };
    const auto yz = [](float value, int32_t kind) {
        return kind == 0 ? value * 0.5f : kind == 1 ? value * -0.5f : kind == 2 ? 0.0f : value;
    };
    pivot_[0] = x(v[0], xKind);
    pivot_[1] = yz(v[1], yKind);
    pivot_[2] = yz(v[2], zKind);
}

void CTransform::GetPivot(float (&p)[3]) const
{
    for (int i = 0; i < 3; ++i)
        p[i] = pivot_[i];
}

// ---- Hierarchy ----

bool CTransform::SetParentTransform(CTransform* parent)
{
    // Starts at the new parent itself, so neither this object nor a descendant is accepted; a loop
    // would make the recursive climbs endless. A null parent detaches.
    for (const CTransform* t = parent; t; t = t->parent_)
        if (t == this)
            return false;
    parent_ = parent;
    return true;
}

void CTransform::ApplyHierarchyMatrices(float point[3], CQuaternion& q, unsigned char worldFirst) const
{
    if (worldFirst) {
        // The point passes through the innermost matrix first, while the quaternion product is
        // built from the outermost ancestor inwards.
        world_.ApplyToPoint(point);
        if (parent_) {
            parent_->ApplyHierarchyMatrices(point, q, 1);
            q = q * parentQi_;
        }
        q = q * orientation_;
    } else {
        q = q * orientation_;
        if (parent_)
            parent_->ApplyHierarchyMatrices(point, q, 1);
        world_.ApplyToPoint(point);
    }
}

// A point is scaled first, then turned about the pivot, then translated. The pivot is therefore in
// scaled units, and the rotation leaves it in place: pivot (1, 0, 0) goes to the origin, turns
// there and returns to (1, 0, 0).
void CTransform::Compute()
{
    world_ = scale_;
    if (pivot_[0] != 0.0f || pivot_[1] != 0.0f || pivot_[2] != 0.0f) {
        world_.PreMult(inversePivot_);
        world_.PreMult(rotation_);
        world_.PreMult(pivotMatrix_);
    } else {
        world_.PreMult(rotation_);
    }
    world_.PreMult(translation_);
}

void CTransform::LookAt(CMatrix& v) const
{
    float e[3], s[3], t[3];
    world_.GetInfo(e, s, t);
    v.Identity();
    CVector x = axes_[0], y = axes_[1];
    const CVector z = axes_[2];
    v.Rotate(2L, -e[2]);
    x.Rotate(z, -e[2]);
    y.Rotate(z, -e[2]);
    CVector a1, a2;
    float theta1 = 0.0f, theta2 = 0.0f;
    // The second alignment can be measured only after x has taken the first turn, so a1 is found
    // before a2 although v receives them the other way round. The turns act on copies, and axes_
    // stays as it is.
    y.Alignment(worldAxis[1], &a1, theta1);
    x.Rotate(a1, theta1);
    x.Alignment(worldAxis[0], &a2, theta2);
    v.Rotate(a2, theta2);
    v.Rotate(a1, theta1);
    v.Translate(-t[0], -t[1], -t[2]);
}
