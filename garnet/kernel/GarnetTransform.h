#pragma once
// CTransform: where something is placed in the preview's world. It keeps a position, an
// orientation (as a quaternion and as its three turned axes), a per-axis scale, an optional pivot
// and an optional parent whose placement it inherits, as separate matrices that every change
// recomposes into one world matrix W (scale, then minus the pivot, rotation, the pivot back, then
// translation). The parent is not part of W; ApplyHierarchyMatrices carries points and
// orientations up the parent chain.

#include "garnet/kernel/KernelTypes.h"

// Translate's frame: 1 moves along the world axes, any other value along the transform's own.
enum frameEnum : int32_t {
    kGarnetLocalFrame = 0,
    kGarnetWorldFrame = 1,
};

// How SetPivot derives each pivot component from a size: 0 and 1 take half of it (x with the
// opposite sign of y and z), 2 gives 0, anything else keeps the component as it is.
enum pivotXenum : int32_t {
    kGarnetPivotXNegHalf = 0,
    kGarnetPivotXHalf = 1,
    kGarnetPivotXZero = 2,
    kGarnetPivotXKeep = 3,
};
enum pivotYenum : int32_t {
    kGarnetPivotYHalf = 0,
    kGarnetPivotYNegHalf = 1,
    kGarnetPivotYZero = 2,
    kGarnetPivotYKeep = 3,
};
enum pivotZenum : int32_t {
    kGarnetPivotZHalf = 0,
    kGarnetPivotZNegHalf = 1,
    kGarnetPivotZZero = 2,
    kGarnetPivotZKeep = 3,
};

class CTransform {
public:
    CTransform();
    CTransform(const CTransform&) = default;
    CTransform& operator=(const CTransform&) = default;
    // Copies every field but the parent orientation; a null source changes nothing.
    CTransform& operator=(const CTransform* other);
    ~CTransform() = default;

    // ---- Placement ----
    // Moves the origin to the world position p (through the parent, when there is one).
    void SetPosition(const float p[3]);
    void SetPosition(float x, float y, float z);
    void SetPosition(const CPosition& p) { SetPosition(p.x, p.y, p.z); }
    // The world position of the origin.
    void GetPosition(float (&p)[3]) const;
    void GetPosition(CPosition& p) const;
    // The last position given to SetPosition.
    void GetCentroid(float (&p)[3]) const;
    void GetCentroid(CPosition& p) const;
    void Translate(CVector v, frameEnum frame);
    // A null vector moves nothing.
    void Translate(const CVector* v, frameEnum frame);
    void LocalToWorldPos(const float in[3], float out[3]) const;
    void WorldToLocalPos(const float in[3], float out[3]) const;

    // ---- Orientation ----
    // Turns about z by e[2], then about x by e[0], then about y by e[1] (radians).
    void SetEuler(const float e[3]);
    void GetEuler(float (&e)[3]) const;
    void SetOrientation(const CQuaternion& q);
    // Composes the world orientation into q (an identity q gives the world orientation).
    void GetOrientation(CQuaternion& q) const;
    // Axes back to the world axes, no rotation.
    void InitOrientation();
    void Rotate(CVector axis, float radians);
    // About the transform's own axis 0, 1 or 2; other indexes turn nothing.
    void Rotate(long axisIndex, float radians);
    // Turns so that axis i (0 to 2) points along direction, then clears the flagged Euler angles.
    void AlignAxis(long axisIndex, const CVector& direction, unsigned char clearX, unsigned char clearY,
                   unsigned char clearZ);
    // As above, towards the target seen from the world position.
    void AlignAxis(long axisIndex, const CPosition& target, unsigned char clearX, unsigned char clearY,
                   unsigned char clearZ);
    // Axis i for i in 0 to 2; otherwise the vector is left alone and the array gets zeros.
    void GetAxis(long i, CVector& axis) const;
    void GetAxis(long i, float (&axis)[3]) const;

    // ---- Scale and pivot ----
    void Scale(const float s[3]);
    void Scale(float s);
    // The local scaling, times the parent's scaling and the hierarchy compensator when there is
    // a parent.
    void GetScaling(float (&s)[3]) const;
    void GetLocalScaling(float (&s)[3]) const;
    void SetHierarchyCompensator(const float c[3]);
    void GetHierarchyCompensator(float (&c)[3]) const;
    // The point the rotation turns about.
    void SetPivot(const CPosition& p);
    // Only stores a pivot derived from the size v (see the pivot enumerations); W stays as it is.
    void SetPivot(const float (&v)[3], pivotXenum xKind, pivotYenum yKind, pivotZenum zKind);
    void GetPivot(float (&p)[3]) const;

    // ---- Hierarchy ----
    // A parent whose own chain leads back to this transform is refused (the chain would never
    // end); false then, and the old parent stays.
    bool SetParentTransform(CTransform* parent);
    CTransform* GetParentTransform() const { return parent_; }
    void SetParentQi(const CQuaternion& q) { parentQi_ = q; }
    void GetParentQi(CQuaternion& q) const { q = parentQi_; }
    // Carries point and q up the parent chain: with worldFirst the point goes through W before
    // the parents and q collects the parents' orientations before this one's; without, q takes
    // this orientation first and the point goes through W last.
    void ApplyHierarchyMatrices(float point[3], CQuaternion& q, unsigned char worldFirst) const;
    // Rebuilds W from its pieces.
    void Compute();
    // The view matrix of the transform: undoes its translation and rotation, not its scale.
    void LookAt(CMatrix& v) const;

    const CMatrix& GetWorldMatrix() const { return world_; }

private:
    CTransform* parent_ = nullptr;
    CVector axes_[3];
    float position_[3] = {0.0f, 0.0f, 0.0f};
    float pivot_[3] = {0.0f, 0.0f, 0.0f};
    CQuaternion orientation_;
    CQuaternion parentQi_;
    float localScaling_[3] = {1.0f, 1.0f, 1.0f};
    float compensator_[3] = {1.0f, 1.0f, 1.0f};
    CMatrix rotation_;
    CMatrix translation_;
    CMatrix scale_;
    CMatrix pivotMatrix_;
    CMatrix inversePivot_;
    CMatrix world_;
};
