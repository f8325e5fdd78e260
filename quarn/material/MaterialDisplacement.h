#pragma once
// The displacement a material gives a displaced triangle cache: the value of the first texture
// of its Displace channel at a texture coordinate of the cache's owner, and the amount (the
// channel's constant) the cache scales it by.

class C3dAnimBase;
class C3dObject;

// The texture's value at (u, v) of the owner's surface (its single value when the material's
// flag 0x10000000 is set, else the mean of its colour); false for anything but a material with
// a texture in its Displace channel, or when the owner has no point at (u, v).
bool MaterialDisplacementValue(const C3dAnimBase& material, C3dObject& owner, double u, double v, double& value);
// The constant of the Displace channel; 0 for anything but a material.
float MaterialDisplacementAmount(const C3dAnimBase& material);

// Hands both to the triangle caches.
void InstallMaterialDisplacement();
