// The single-precision math kit of the preview renderer and the export dialog: points, the affine
// 3x4 matrix with composition from and decomposition into scale, shear, Euler angles and
// translation, fast square roots, 3x3 determinants and the blend of two 32-bit pixels.
#pragma once

#include <cstdint>

struct CPB_Point3d {
    float x = 0, y = 0, z = 0;

    float Length() const;
    void Normalize();
    // out = from + t (this - from), per component.
    void Lerp(CPB_Point3d& out, const CPB_Point3d& from, float t) const;
    void LerpEach(CPB_Point3d& out, const CPB_Point3d& from, const CPB_Point3d& t) const;
};

// A pair of floats: texture and environment coordinates.
struct CPB_Point2d {
    float u = 0, v = 0;
};

void CPB_AddScalar(CPB_Point3d& out, float s, const CPB_Point3d& p);
void CPB_SubtractFromScalar(CPB_Point3d& out, float s, const CPB_Point3d& p);
void CPB_DivideScalar(CPB_Point3d& out, float s, const CPB_Point3d& p);

// Float vector helpers of the dialog and the mesh builder.
CPB_Point3d CPB_Add(const CPB_Point3d& a, const CPB_Point3d& b);
CPB_Point3d CPB_Multiply(const CPB_Point3d& a, const CPB_Point3d& b);
CPB_Point3d CPB_Scale(const CPB_Point3d& a, float s);
void CPB_AddTo(CPB_Point3d& a, const CPB_Point3d& b);
CPB_Point3d CPB_Min(const CPB_Point3d& a, const CPB_Point3d& b);
CPB_Point3d CPB_Max(const CPB_Point3d& a, const CPB_Point3d& b);
// The box of two corners: their component minimum and maximum.
void CPB_Box(const CPB_Point3d& p, const CPB_Point3d& q, CPB_Point3d& boxMin, CPB_Point3d& boxMax);
// Each component at most s (the background colour is limited to 0.99609375).
CPB_Point3d CPB_Limit(const CPB_Point3d& a, float s);
float CPB_Max3(float a, float b, float c);
// lo when lo > v, else hi when hi < v, else v.
float CPB_Clamp(float v, float lo, float hi);

// Scale, shear and rotation (radians, x applied first) and translation of an affine map.
struct CPB_TransformParts {
    float scaleX = 1, scaleY = 1, scaleZ = 1;
    float shear10 = 0, shear21 = 0, shear20 = 0;  // row 1 along row 0, row 2 along 1, row 2 along 0
    float angleX = 0, angleY = 0, angleZ = 0;
    float translateX = 0, translateY = 0, translateZ = 0;
};

// Rows 0-2 are the images of the axes, row 3 the translation; points are row vectors
// (p' = p L + t), and A x B applies A first.
struct CPB_Matrix34 {
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    void Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11);
    void DivideBy(float d);
    void Transform(CPB_Point3d& p, bool asPoint) const;
    // p' = L p as a column (no translation): normals through the inverse's transpose.
    void ApplyTransposed(CPB_Point3d& p) const;
    void Scale(const CPB_Point3d& s);
    void Translate(const CPB_Point3d& v);
    void RotateX(float a);
    void RotateY(float a);
    void Compose(const CPB_TransformParts& parts);
    void Decompose(CPB_TransformParts& parts) const;
    static void Multiply(CPB_Matrix34& out, const CPB_Matrix34& a, const CPB_Matrix34& b);
    void PostMultiply(CPB_Matrix34& out, const CPB_Matrix34& b) const { Multiply(out, *this, b); }
    void PreMultiply(CPB_Matrix34& out, const CPB_Matrix34& a) const { Multiply(out, a, *this); }
    float Determinant() const;
    void Adjugate(CPB_Matrix34& out) const;
    // A singular matrix is copied unchanged.
    void Inverse(CPB_Matrix34& out) const;
    void Row0(CPB_Point3d& out) const { out = {m[0], m[1], m[2]}; }
    void Row1(CPB_Point3d& out) const { out = {m[3], m[4], m[5]}; }
    void Row2(CPB_Point3d& out) const { out = {m[6], m[7], m[8]}; }
    void Translation(CPB_Point3d& out) const { out = {m[9], m[10], m[11]}; }
};

float CPB_Det3(float a, float b, float c, float d, float e, float f, float g, float h, float i);

// 0 below eps; otherwise the square root.
float CPB_Sqrt(float x, float eps = 1e-38f, float half = 0.5f, float three = 3.0f);
// 1 / sqrt(x) with two and one refinement steps; x must not be 0 (eps is not looked at).
float CPB_InvSqrt(float x, float eps = 1e-38f, float half = 0.5f, float three = 3.0f);
float CPB_InvSqrtFast(float x, float eps = 1e-38f, float half = 0.5f, float three = 3.0f);

// a weighted w / 256 against b, per 8-bit channel; b for w 0, a for w 255 and up.
uint32_t CPB_LerpPixel32(uint32_t a, uint32_t b, int w);
