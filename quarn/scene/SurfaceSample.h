#pragma once
// SSurfaceSample: what a surface looks like at one hit. Hit shading fills it from the material's
// constants, then from its textures, and hands it to the illumination model.

#include <cstdint>

#include "quarn/math/3dColor.h"

class C3dMaterial;

struct SSurfaceSample {
    // Flag bits hit shading acts on.
    enum : uint32_t {
        kTransparent = 0x2,        // shadow rays pass through; the transparency steps run
        kThin = 0x8,               // no refraction ray
        kCastsNoShadow = 0x80,
        kSeeThrough = 0x2000,      // the ray goes on unchanged before the surface is shaded
        kSparesItsOwnShadow = 0x200000,  // does not shadow the object that sent the shadow ray
    };

    uint32_t flags = 0;         // the material's flag word
    uint32_t materialWord = 0;  // the material word after it
    C3dColor diffuseColor;
    double diffuse = 0.0;
    C3dColor ambientColor;
    double ambient = 0.0;
    C3dColor specularColor;
    double specular = 0.0;
    C3dColor specularExponentColor;
    C3dColor transmissionColor;
    double transparency = 0.0;
    C3dColor volumeColor;
    double reflection = 0.0;
    double bump = 0.0;
    double displacement = 0.0;
    double refractionIndex = 0.0;
    double density = 0.0;
    double edge = 0.0;
    double sharpness = 0.0;
    double quality = 0.0;
    double metallic = 0.0;
    double metallicExponent = 0.0;
    double fresnelStrength1 = 0.0;
    double fresnelExponent1 = 0.0;
    double fresnelStrength2 = 0.0;
    double fresnelExponent2 = 0.0;
    C3dColor anisotropyColor;
    double anisotropy = 0.0;

    // The material's flags, shading word and constant values (textures are not evaluated),
    // filled in by the material floor through the scene floor's services.
    void InitFromMaterial(const C3dMaterial& material);

    // Every colour of the sample becomes black.
    void ClearColors()
    {
        for (C3dColor* c : {&diffuseColor, &ambientColor, &specularColor, &specularExponentColor, &transmissionColor,
                            &volumeColor, &anisotropyColor})
            *c = C3dColor();
    }
};
