#pragma once
// GarnetVertex: one vertex of the preview kernel, twelve floats: texture coordinate u, v;
// colour r, g, b, a; normal; position. The default vertex is all zero but for alpha 1.

#include <cmath>
#include <vector>

class GarnetVertex {
public:
    void SetPosition(float x, float y, float z)
    {
        position_[0] = x;
        position_[1] = y;
        position_[2] = z;
    }
    void SetColor(float r, float g, float b, float a)
    {
        color_[0] = r;
        color_[1] = g;
        color_[2] = b;
        color_[3] = a;
    }
    void SetUV(float u, float v)
    {
        u_ = u;
        v_ = v;
    }
    // The normal divided by its length; a length below 1e-6 counts as 1.
    void SetNormal(float x, float y, float z)
    {
        float length = std::sqrt(x * x + y * y + z * z);
        if (length < 1e-6f)
            length = 1.0f;
        normal_[0] = x / length;
        normal_[1] = y / length;
        normal_[2] = z / length;
    }
    void AddNormal(float x, float y, float z)
    {
        normal_[0] += x;
        normal_[1] += y;
        normal_[2] += z;
    }
    // Adds the unit normal of the triangle a, b, c, (c - a) x (b - a), to the normals of all
    // three; a normal of length 0.0001 or less is added as it is. Normalising after every
    // triangle has been added gives smooth normals.
    static void CalculateNormal(GarnetVertex& a, GarnetVertex& b, GarnetVertex& c)
    {
        float d1[3], d2[3];
        for (int i = 0; i < 3; ++i) {
            d1[i] = b.position_[i] - a.position_[i];
            d2[i] = c.position_[i] - a.position_[i];
        }
        float n[3] = {d2[1] * d1[2] - d2[2] * d1[1], d2[2] * d1[0] - d2[0] * d1[2], d2[0] * d1[1] - d2[1] * d1[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0001f)
            for (float& e : n)
                e /= length;
        for (GarnetVertex* v : {&a, &b, &c})
            v->AddNormal(n[0], n[1], n[2]);
    }
    const float* Position() const { return position_; }
    const float* Normal() const { return normal_; }
    const float* Color() const { return color_; }
    float U() const { return u_; }
    float V() const { return v_; }

private:
    float u_ = 0.0f;
    float v_ = 0.0f;
    float color_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float normal_[3] = {0.0f, 0.0f, 0.0f};
    float position_[3] = {0.0f, 0.0f, 0.0f};
};

// The kernel's growable vertex array.
using GarnetVertexArray = std::vector<GarnetVertex>;
