#pragma once
// The preview kernel's own value types, in single precision: the direction CVector, the point
// CPosition, the orientation CQuaternion, the colour CRGBAColor and the 4x4 transformation
// CMatrix, stored exactly as OpenGL takes it. Read row by row, element 4r + c is M[r][c]; a
// point p (a row x, y, z, 1) becomes p*M, so elements 12-14 hold the translation, and A*B
// applies A first, then B. Axis indexes 0, 1, 2 name the world axes x, y, z; angles are radians.

#include <cstdint>

class CQuaternion;

class CVector {
public:
    constexpr CVector() = default;
    constexpr CVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit CVector(const float v[3]) { Set(v); }

    float* Access() { return &x; }
    const float* Access() const { return &x; }
    CVector& operator+=(const CVector& v);
    CVector& operator-=(const CVector& v);
    CVector& operator*=(float s);
    CVector& operator/=(float s);
    void Set(const float v[3]) { Set(v[0], v[1], v[2]); }
    void Set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }
    void Get(float v[3]) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    float Mag() const;
    // Negates in place, or writes the negation into out.
    void Inverse();
    void Inverse(CVector& out) const;
    float Dot(const CVector& b) const { return x * b.x + y * b.y + z * b.z; }
    void Add(const CVector& b, CVector* out) const;
    void Subtract(const CVector& b, CVector* out) const;
    void Cross(const CVector& b, CVector* out) const;
    // Divides by the length; a zero vector stays zero.
    void Unit();
    // The vector part of q * (v, 0) * q^-1.
    void Rotate(const CQuaternion& q);
    void Rotate(const CVector& axis, float radians);
    void Rotate(long axisIndex, float radians);
    // The rotation that turns this vector onto target: 1 with the axis and angle when one is
    // found (the angle may be 0 for parallel vectors), 0 when none is needed or it is undefined.
    unsigned char Alignment(const CVector& target, CVector* axis, float& radians) const;
    bool operator==(const CVector&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class CPosition {
public:
    constexpr CPosition() = default;
    constexpr CPosition(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit CPosition(const float v[3]) { Set(v); }

    float* Access() { return &x; }
    const float* Access() const { return &x; }
    CPosition& operator*=(float s);
    CPosition& operator/=(float s);
    CPosition& operator+=(const CVector& v);
    CPosition& operator-=(const CVector& v);
    void Set(const float v[3]) { Set(v[0], v[1], v[2]); }
    void Set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }
    void Get(float v[3]) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    void Get(float& x_, float& y_, float& z_) const
    {
        x_ = x;
        y_ = y;
        z_ = z;
    }
    void Rotate(const CQuaternion& q);
    void Rotate(const CVector& axis, float radians);
    void Rotate(long axisIndex, float radians);
    bool operator==(const CPosition&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A vector part and a scalar w; the default is the identity (0, 0, 0, 1). Products are
// Hamilton's.
class CQuaternion {
public:
    constexpr CQuaternion() = default;
    constexpr CQuaternion(float x, float y, float z, float w_) : v(x, y, z), w(w_) {}

    CQuaternion operator*(const CQuaternion& b) const;
    CQuaternion& operator*=(const CQuaternion& b);
    CQuaternion& operator*=(float s);
    // 0, 1, 2: x, y, z; 3: w.
    float& operator[](unsigned char i);
    void Set(const float q[4]);
    void Get(float q[4]) const;
    float Mag() const;
    void Init();
    // (sin(a/2) * world axis i, cos(a/2)); another index leaves the vector part as it is.
    void Init(long axisIndex, float radians);
    void Init(const CVector& axis, float radians);
    // The conjugate divided by the norm.
    void Inverse();
    void Inverse(CQuaternion& out) const;
    float Dot(const CQuaternion& b) const { return v.Dot(b.v) + w * b.w; }
    void Add(const CQuaternion& b, CQuaternion* out) const;
    void Mult(const CQuaternion& b, CQuaternion* out) const;
    // this = this * r: the index form composes on the right ...
    void Rotate(long axisIndex, float radians);
    // ... and the axis form on the left: this = r * this.
    void Rotate(const CVector& axis, float radians);
    // Spherical interpolation without shortest-path flip or normalising.
    void InterpolateTo(float t, const CQuaternion& b, CQuaternion* out) const;
    // Turns about z by e[2], then about x by e[0], then about y by e[1].
    void SetEuler(const float e[3]);
    void GetEuler(float e[3]) const;
    bool operator==(const CQuaternion&) const = default;

    CVector v;
    float w = 1.0f;
};

class CRGBAColor {
public:
    constexpr CRGBAColor() = default;
    constexpr CRGBAColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    explicit CRGBAColor(const float c[4]) { Set(c); }

    float& operator[](unsigned char i);
    void Set(const float c[4]) { Set(c[0], c[1], c[2], c[3]); }
    void Set(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    // Each byte divided by 255.
    void Set8Bit(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    {
        Set(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
    }
    void SetR(float v) { r = v; }
    void SetG(float v) { g = v; }
    void SetB(float v) { b = v; }
    void SetA(float v) { a = v; }
    void Get(float c[4]) const
    {
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = a;
    }
    void Get(float& red, float& green, float& blue, float& alpha) const
    {
        red = r;
        green = g;
        blue = b;
        alpha = a;
    }
    float GetR() const { return r; }
    float GetG() const { return g; }
    float GetB() const { return b; }
    float GetA() const { return a; }
    // All four channels, or one each (the single-channel names are spelled as callers know them).
    void Scale(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
    }
    void SscaleR(float s) { r *= s; }
    void ScaleG(float s) { g *= s; }
    void ScaleB(float s) { b *= s; }
    void scaleA(float s) { a *= s; }
    bool operator==(const CRGBAColor&) const = default;

    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

inline constexpr CRGBAColor redC{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr CRGBAColor greenC{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr CRGBAColor blueC{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr CRGBAColor blackC{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr CRGBAColor whiteC{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr CRGBAColor magentaC{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr CRGBAColor yellowC{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr CRGBAColor cyanC{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr CRGBAColor defAmbient{0.2f, 0.2f, 0.2f, 1.0f};
inline constexpr CRGBAColor defDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
inline constexpr CRGBAColor defSpecular{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr CRGBAColor defEmissive{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr float defShiny = 0.2f;
inline constexpr float defTransparency = 1.0f;
inline constexpr CVector worldAxis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
inline constexpr float zeroF2[2] = {}, zeroF3[3] = {}, zeroF4[4] = {};
inline constexpr double zeroD2[2] = {}, zeroD3[3] = {}, zeroD4[4] = {};
// Long integers are 32 bits wide in the kernel's interfaces.
inline constexpr int32_t zeroI2[2] = {}, zeroI3[3] = {}, zeroI4[4] = {};

// Limits of float (REAL_) and double (LREAL_). INF and MINF are large finite values.
inline constexpr float REAL_ROUNDS = 1, REAL_RADIX = 2, REAL_MANT_DIG = 24, REAL_DIG = 6, REAL_MIN_EXP = -125,
                       REAL_MIN_10_EXP = -37, REAL_MAX_EXP = 128, REAL_MAX_10_EXP = 38, REAL_MAX = 3.4028235e38f,
                       REAL_MIN = 1.1754944e-38f, REAL_EPSILON = 1.1920929e-07f, REAL_EPSILON2 = 2 * REAL_EPSILON,
                       REAL_INF = 3.4e38f, REAL_MINF = -3.4e38f;
inline constexpr double LREAL_ROUNDS = 1, LREAL_RADIX = 2, LREAL_MANT_DIG = 53, LREAL_DIG = 15,
                        LREAL_MIN_EXP = -1021, LREAL_MIN_10_EXP = -307, LREAL_MAX_EXP = 1024,
                        LREAL_MAX_10_EXP = 308, LREAL_MAX = 1.7976931348623157e308,
                        LREAL_MIN = 2.2250738585072014e-308, LREAL_EPSILON = 2.220446049250313e-16,
                        LREAL_EPSILON2 = 2 * LREAL_EPSILON, LREAL_INF = 1.7e308, LREAL_MINF = -1.7e308;

class CMatrix {
public:
    CMatrix() { Identity(); }
    explicit CMatrix(const float elements[16]) { set(elements); }

    void Identity()
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    void set(const float elements[16])
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = elements[i];
    }
    float* Access() { return m_; }
    const float* Access() const { return m_; }
    // Elements 12-14 only.
    void SetTranslate(float x, float y, float z);
    void SetTranslate(const float t[3]) { SetTranslate(t[0], t[1], t[2]); }
    // Elements 0, 5, 10 only.
    void SetScale(float x, float y, float z);
    void SetScale(float s) { SetScale(s, s, s); }
    void SetScale(const float s[3]) { SetScale(s[0], s[1], s[2]); }

    // isPoint non-zero: w = 1 (translated); else w = 0 (a direction).
    void ApplyTo(float* p, unsigned char isPoint) const;
    void ApplyTo(const float* in, float* out, unsigned char isPoint) const;
    void ApplyTo(CPosition& p) const { ApplyTo(p.Access(), 1); }
    void ApplyTo(const CPosition& in, CPosition& out) const { ApplyTo(in.Access(), out.Access(), 1); }
    void ApplyTo(CVector& v) const { ApplyTo(v.Access(), 0); }
    void ApplyTo(const CVector& in, CVector& out) const { ApplyTo(in.Access(), out.Access(), 0); }
    // Point p (w = 1) through the matrix, in place.
    void ApplyToPoint(float p[3]) const { ApplyTo(p, 1); }

    void SetPerspective(float fovy, float aspect, float zNear, float zFar);
    // The frustum and orthographic matrices of OpenGL with the same arguments.
    void SetPerspective(float left, float right, float bottom, float top, float zNear, float zFar);
    void SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    CMatrix Transpose() const;
    float Determinant() const;
    CMatrix Adjoint() const;
    // The adjoint over the determinant; undefined for a singular matrix.
    CMatrix Inverse() const;

    CMatrix& operator*=(const CMatrix& b)
    {
        PreMult(b);
        return *this;
    }
    CMatrix& operator*=(float s);
    // this = this * b: this transform first, then b.
    void PreMult(const CMatrix& b) { *this = Product_(*this, b); }
    // this = b * this: b first, then this transform.
    void PostMult(const CMatrix& b) { *this = Product_(b, *this); }

    // The upper 3x3 becomes q's rotation; the translation and projection row are cleared.
    void SetOrientation(const CQuaternion& q);
    void SetEuler(const float e[3]);
    void GetEuler(float e[3]) const;
    void SetRotate(const CVector& axis, float radians);
    void SetRotate(long axisIndex, float radians);
    // The elementary transforms act first (PostMult).
    void Translate(float x, float y, float z);
    void Translate(const float t[3]) { Translate(t[0], t[1], t[2]); }
    void Rotate(const CVector& axis, float radians);
    void Rotate(long axisIndex, float radians);
    void Scale(float x, float y, float z);
    void Scale(float s) { Scale(s, s, s); }
    void Scale(const float s[3]) { Scale(s[0], s[1], s[2]); }
    // Splits a matrix without shear into Euler angles, per-axis scale (with signs) and
    // translation.
    void GetInfo(float euler[3], float scale[3], float translation[3]) const;

    bool operator==(const CMatrix&) const = default;

protected:
    static float Det(float a, float b, float c, float d, float e, float f, float g, float h, float i)
    {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    }

private:
    static CMatrix Product_(const CMatrix& a, const CMatrix& b)
    {
        CMatrix out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a.m_[4 * r + k] * b.m_[4 * k + c];
                out.m_[4 * r + c] = sum;
            }
        return out;
    }
    float Cofactor_(int row, int col) const;

    float m_[16];
};
