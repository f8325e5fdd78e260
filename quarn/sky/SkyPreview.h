#pragma once
// The sky of a sky preview scene keeps cloud textures of its own, so that a preview can change
// them without touching the document's sky.

#include <cstdint>

class C3dSky;

// Gives the preview sky its two procedural cloud textures where it lacks them (constructed and
// checked, without defaults) and copies the sky's cloud textures into them; a cloud texture the
// sky lacks leaves the preview's as it is. 0; 9 when a texture cannot be made or fails its
// check (it is deleted), or the error of a copy.
[[nodiscard]] int32_t EnsurePreviewCloudTextures(C3dSky& preview, const C3dSky& sky);
