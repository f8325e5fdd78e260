#pragma once
// The scene's colour: three floats, nominally 0 to 1 but never clamped here (accumulated
// light can exceed 1).

#include <ostream>

class C3dColor {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    C3dColor() = default;
    C3dColor(float ar, float ag, float ab) : r(ar), g(ag), b(ab) {}

    C3dColor& Clear()
    {
        r = g = b = 0.0f;
        return *this;
    }
    C3dColor& SetRGB(float ar, float ag, float ab)
    {
        r = ar;
        g = ag;
        b = ab;
        return *this;
    }
    C3dColor& SetAll(float v) { return SetRGB(v, v, v); }
    C3dColor& operator+=(const C3dColor& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        return *this;
    }
    // The mean uses the historical factor 0.333333, so white averages to 0.99999899f.
    float Mean() const
    {
        float s = g + r;
        s = s + b;
        return float(s * 0.333333);
    }
    C3dColor& CopyTo(C3dColor& dest) const { return dest.SetRGB(r, g, b); }
    void GetRGB(float& outR, float& outG, float& outB) const
    {
        outR = r;
        outG = g;
        outB = b;
    }
    // out = a + (b - a) x t per component in single precision: the difference is rounded
    // before the product. out may be a or b.
    static void Lerp(const C3dColor& a, const C3dColor& b, C3dColor& out, float t)
    {
        const float dr = b.r - a.r, dg = b.g - a.g, db = b.b - a.b;
        out.SetRGB(a.r + dr * t, a.g + dg * t, a.b + db * t);
    }
};

std::ostream& operator<<(std::ostream& os, const C3dColor& c);
