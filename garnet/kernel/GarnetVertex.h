#pragma once
// GarnetVertex: one vertex of the preview kernel, twelve floats: texture coordinate u, v;
// colour r, g, b, a; normal; position. The default vertex is all zero but for alpha 1.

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
