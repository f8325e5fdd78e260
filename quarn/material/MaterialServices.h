#pragma once
// What the material floor does for the scene floor below it: a sample's constants from a
// material, the picture list a scene file is read into and the noise tables a render reads.

class C3dMaterial;
struct SSurfaceSample;

// The material's flags, shading word and constant values into the sample (textures are not
// evaluated): SSurfaceSample::InitFromMaterial.
void FillSampleFromMaterial(SSurfaceSample& sample, const C3dMaterial& material);

// Puts the pieces above, the picture list swap (PictureListSwap.h) and EnsureNoiseState
// (NoiseLibrary.h) into the scene floor's services (scene/FloorServices.h); done at start-up.
void InstallMaterialServices();
