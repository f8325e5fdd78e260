#pragma once
// The preview bake: the interactive preview cannot evaluate procedural materials, so a textured
// material is evaluated, as the ray tracer evaluates it, at a grid over the object's parametric
// faces, and each result becomes one texel of a preview texture: 128 texels high and 128 wide
// per face, the faces side by side.

#include <cstdint>

class C3dMaterial;
class C3dObject;
class CGarnetTexture;

constexpr uint32_t kPreviewBakeSide = 128;

// Whether bytes more of memory can be had.
using PreviewMemoryCheck = bool (*)(uint32_t bytes);

// Gives texture size x 128 texels when the memory for size x 256 bytes can be had, else none.
void AllocPreviewTexture(uint32_t size, CGarnetTexture& texture,
                         PreviewMemoryCheck memoryAvailable = nullptr);

// Bakes material over object into texture. Without the memory for it the texture gets no
// texels and nothing is evaluated. A null memory check asks the framework.
void BakePreviewTexture(C3dMaterial& material, CGarnetTexture& texture, C3dObject& object);
void BakePreviewTexture(C3dMaterial& material, CGarnetTexture& texture, C3dObject& object,
                        PreviewMemoryCheck memoryAvailable);
