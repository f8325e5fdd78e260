#pragma once
// Random but usable procedural textures: every field is drawn from the framework's shared
// generator, one 32-bit draw at a time in a fixed order, so one generator state always gives
// one texture. Neither generator prepares evaluation; the caller does.

#include "quarn/material/TextureDescription.h"

class C3dTexture;

// Fills one component: output kinds, filter, noise, orientation, frequencies, phase and colours.
void RandomizeTextureComponent(STextureComponent& component);
// Fills the whole description: the component count, the components in use, the blend modes and
// the output colour block. The combined and the prepared output kinds take the components'
// union.
void RandomizeTexture(C3dTexture* texture);
