#pragma once
// The preview kernel's own value types, in single precision: the colour CRGBAColor and the
// 4x4 transformation CMatrix, stored exactly as OpenGL takes it. Read row by row, element
// 4r + c is M[r][c]; a point p (a row x, y, z, 1) becomes p*M, so elements 12-14 hold the
// translation, and A*B applies A first, then B.

#include <cstdint>

class CRGBAColor {
public:
    constexpr CRGBAColor() = default;
    constexpr CRGBAColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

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
    float GetR() const { return r; }
    float GetG() const { return g; }
    float GetB() const { return b; }
    float GetA() const { return a; }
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
    // this = this * b: this transform first, then b.
    void PreMult(const CMatrix& b) { *this = Product_(*this, b); }
    // this = b * this: b first, then this transform.
    void PostMult(const CMatrix& b) { *this = Product_(b, *this); }
    // Point p (w = 1) through the matrix, in place.
    void ApplyToPoint(float p[3]) const
    {
        const float x = p[0], y = p[1], z = p[2];
        for (int c = 0; c < 3; ++c)
            p[c] = m_[c] * x + m_[4 + c] * y + m_[8 + c] * z + m_[12 + c];
    }
    bool operator==(const CMatrix&) const = default;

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

    float m_[16];
};
