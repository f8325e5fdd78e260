#pragma once
// The material's texture operations over the texture classes: counted references, the
// textures' own equality, their entity, type code and the readying of procedural textures.

class CMaterialTextureOps;

// The operations over CBaseTexture (one program-wide instance).
const CMaterialTextureOps& BaseTextureOps();
// Installs them as the material's texture operations; start-up calls it once.
void InstallBaseTextureOps();
