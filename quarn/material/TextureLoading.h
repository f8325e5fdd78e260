#pragma once
// Textures read from a resource file by name, or by type and id with a random pick among the
// file's textures of that type.

#include <cstdint>

class CBaseTexture;
class C3dTexture;
class CResourceEnv;

// The "C3dTexture" resource of that name, built through its creator; the environment's error
// when the file has none of that name (9 or 13 when the texture cannot be made).
[[nodiscard]] int32_t LoadNamedTexture(CResourceEnv* env, C3dTexture*& out, const char* name);

// A texture of the type ('vltx' a "C3dTexture", 'pctx' a "CPictTexture"; 6 for any other) with
// the resource id; id -1 picks one of the file's textures of the type at random (6 when it has
// none).
[[nodiscard]] int32_t LoadTextureByType(uint32_t type, CResourceEnv* env, CBaseTexture*& out, int32_t id);

// The random pick: index = the high 32 bits of random x count, so that every index below count
// is reached and none past it.
uint32_t RandomTextureIndex(uint32_t random, uint32_t count);
