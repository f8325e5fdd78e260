#pragma once
// CGarnetLight: one light slot of the preview, one fixed-function OpenGL light (GL_LIGHT0 +
// index). The context owns one per slot, made on first request, and deletes them itself. Each
// frame the program switches them all off, sets up and switches on those its scene needs, and
// the context pushes them to OpenGL after the view is loaded, so positions and directions are
// in world coordinates. A bare light is a spot at (1, 1, 1) pointing down -z, cut off at 1 degree.

#include <cstdint>

#include "garnet/kernel/KernelTypes.h"
#include "garnet/kernel/GarnetObject.h"

class CGarnetLight : public CGarnetObject {
public:
    explicit CGarnetLight(int32_t index) : index_(index) {}
    ~CGarnetLight() override = default;

    void SetAmbient(const CRGBAColor& c) { ambient_ = c; }
    void SetDiffuse(const CRGBAColor& c) { diffuse_ = c; }
    void SetSpecular(const CRGBAColor& c) { specular_ = c; }
    CRGBAColor GetAmbient() const { return ambient_; }
    CRGBAColor GetDiffuse() const { return diffuse_; }
    CRGBAColor GetSpecular() const { return specular_; }
    // x, y, z; w becomes 1.
    void SetPosition(float x, float y, float z)
    {
        position_[0] = x;
        position_[1] = y;
        position_[2] = z;
        position_[3] = 1.0f;
    }
    void SetPosition(const float xyz[3]) { SetPosition(xyz[0], xyz[1], xyz[2]); }
    float* GetPosition() { return position_; }
    void SetDirection(float x, float y, float z)
    {
        direction_[0] = x;
        direction_[1] = y;
        direction_[2] = z;
    }
    void SetDirection(const float xyz[3]) { SetDirection(xyz[0], xyz[1], xyz[2]); }
    float* GetDirection() { return direction_; }
    void SetAttenuation(float constant, float linear, float quadratic)
    {
        attenuation_[0] = constant;
        attenuation_[1] = linear;
        attenuation_[2] = quadratic;
    }
    void SetAttenuation(const float cla[3]) { SetAttenuation(cla[0], cla[1], cla[2]); }
    float* GetAttenuation() { return attenuation_; }
    void SetExponent(float e) { exponent_ = e; }
    float GetExponent() const { return exponent_; }
    // Degrees.
    void SetCutoff(float degrees) { cutoff_ = degrees; }
    float GetCutoff() const { return cutoff_; }
    void SetState(uint8_t on) { state_ = on; }
    uint8_t GetState() const { return state_; }
    void SetSpotLight(uint8_t spot) { spot_ = spot; }
    uint8_t GetSpotLight() const { return spot_; }
    int32_t Index() const { return index_; }

    using CGarnetObject::GarnetRender;
    // Enables or disables the OpenGL light; when on, sends its position (w 1 for a spot, 0 for
    // an infinite light), its spot parameters and its colours.
    void GarnetRender();

private:
    CRGBAColor ambient_{0.1f, 0.1f, 0.1f, 1.0f};
    CRGBAColor diffuse_{1.0f, 1.0f, 1.0f, 1.0f};
    CRGBAColor specular_{1.0f, 1.0f, 1.0f, 1.0f};
    float position_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float direction_[3] = {0.0f, 0.0f, -1.0f};
    float attenuation_[3] = {1.0f, 0.0f, 0.0f};
    float exponent_ = 1.0f;
    float cutoff_ = 1.0f;
    int32_t index_ = 0;
    uint8_t state_ = 1;
    uint8_t spot_ = 1;
};
