#pragma once
// A procedural texture applied as the texture editor applies it (into the diffuse colour): a
// noise whose value blends a dark grey and a light ochre, at the frequency given.

#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/mateditors/TextureAssignment.h"

inline int32_t ApplyTwoColourNoise(C3dMaterial& material, float frequency)
{
    C3dTexture working;
    working.SetDefaults();
    working.scale.Set(1, 1, 1);
    STextureComponent& n = working.data.components[0];
    n.outputKinds = kTextureOutputValue | kTextureOutputColour;
    n.noise.code = 6 << 2 | 2 | 2 << 8;
    n.noise.frequency[0] = n.noise.frequency[1] = n.noise.frequency[2] = frequency;
    n.colour.mode = 5;
    n.colour.colors[0] = CImVector(0xFF202020u);
    n.colour.colors[1] = CImVector(0xFFF0C040u);
    working.data.outputKinds = kTextureOutputValue | kTextureOutputColour;
    working.data.wantedOutputs = kTextureOutputValue | kTextureOutputColour;
    working.PrepareEvaluation(true);
    return ApplyNewTextureToMaterial(nullptr, working, material);
}
