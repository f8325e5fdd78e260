#pragma once
// CGarnetMaterial: the fixed-function OpenGL material of a preview object: four colours, a
// shininess (0 to 1, sent as x 128), a transparency kept for the program, and an optional
// texture held through a counted pointer, so that copies of a material share it.

#include "garnet/kernel/GarnetTexture.h"
#include "garnet/kernel/KernelTypes.h"
#include "garnet/kernel/Referenced.h"

class CGarnetMaterial : public CReferenced {
public:
    CGarnetMaterial() = default;
    // Copies the values and shares the texture; the copy's own count starts at 0 and assignment
    // leaves the target's count alone.
    CGarnetMaterial(const CGarnetMaterial& other) = default;
    CGarnetMaterial& operator=(const CGarnetMaterial& other) = default;
    ~CGarnetMaterial() override = default;

    void SetAmbient(const CRGBAColor& c) { ambient_ = c; }
    void SetDiffuse(const CRGBAColor& c) { diffuse_ = c; }
    void SetSpecular(const CRGBAColor& c) { specular_ = c; }
    void SetEmissive(const CRGBAColor& c) { emissive_ = c; }
    void SetShininess(float s) { shininess_ = s; }
    void SetTransparency(float t) { transparency_ = t; }
    const CRGBAColor& GetAmbient() const { return ambient_; }
    const CRGBAColor& GetDiffuse() const { return diffuse_; }
    const CRGBAColor& GetSpecular() const { return specular_; }
    const CRGBAColor& GetEmissive() const { return emissive_; }
    CRGBAColor GetAmbient() { return ambient_; }
    CRGBAColor GetDiffuse() { return diffuse_; }
    CRGBAColor GetSpecular() { return specular_; }
    CRGBAColor GetEmissive() { return emissive_; }
    float GetShininess() const { return shininess_; }
    float GetTransparency() const { return transparency_; }

    // The material's texture, made empty on the first call; the material keeps it.
    CGarnetTexture* CreateEmptyTexture();
    CGarnetTexture* Texture() const { return texture_.Get(); }
    // Binds the texture for drawing when there is one; otherwise leaves texturing as it is.
    void AttachTexture();
    void DetachTexture() {}

private:
    CRGBAColor ambient_{1.0f, 1.0f, 1.0f, 1.0f};
    CRGBAColor diffuse_{1.0f, 1.0f, 1.0f, 1.0f};
    CRGBAColor specular_{1.0f, 1.0f, 1.0f, 1.0f};
    CRGBAColor emissive_{1.0f, 1.0f, 1.0f, 1.0f};
    float shininess_ = 0.0f;
    float transparency_ = 1.0f;
    CRef<CGarnetTexture> texture_;
};
