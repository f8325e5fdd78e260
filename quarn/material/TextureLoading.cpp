/*
 * Loads a texture from a resource environment by name, by identity or by random pick. Both routes
 * end in a resource store built over the environment and the host's scratch spool, which is passed
 * to the LoadTextureByType overload that takes a store. Each entry point clears out before its
 * checks, so those early failures leave it null.
 */
#include "quarn/material/TextureLoading.h"

#include <chrono>
#include <random>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

constexpr const char* kTextureResourceType = "C3dTexture";
constexpr const char* kPictTextureResourceType = "CPictTexture";

CSpoolSys* TextureLoadingScratch() { return HostScratchSpool(); }

uint32_t TextureLoadingRandom()
{
    // Seeded once, on the first call; later calls continue the same sequence.
    static std::mt19937 generator(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return uint32_t(generator());
}

// The number of resources of the type in the file (its own table only).
uint32_t CountTextureResources(CResourceEnv& env, const char* type)
{
    // count doubles as the next index to ask for, so the first index that fails equals the total.
    uint32_t count = 0;
    CResEntry entry;
    while (env.GetIndResEntry(type, count, entry))
        ++count;
    return count;
}

} // namespace

uint32_t RandomTextureIndex(uint32_t random, uint32_t count)
{
    // Scales random into 0..count - 1 without a division: 0x80000000 with count 5 gives 2. A count
    // of 0 also gives 0, so callers must rule out an empty set themselves.
    return uint32_t((uint64_t(random) * count) >> 32);
}

int32_t LoadNamedTexture(CResourceEnv* env, C3dTexture*& out, const char* name)
{
    out = nullptr;
    if (!env || !name)
        return kErrInvalidParameter;
    CResRef ref(kTextureResourceType, name);
    // Cleared so that an error left by an earlier call is not reported as the reason this lookup
    // failed.
    env->SetResResult(kNoErr);
    if (!env->NameToIdentity(ref)) {
        const int32_t code = env->ResResult();
        return code ? code : kErrNotFound;
    }
    CBaseTexture* texture = nullptr;
    CResourceEntityStore store(env, TextureLoadingScratch());
    if (int32_t err = LoadTextureByType(store, FourCC("vltx"), ref.Identity(), texture))
        return err;
    // The cast has no runtime check; it relies on the vltx type requested above.
    out = static_cast<C3dTexture*>(texture);
    return kNoErr;
}

int32_t LoadTextureByType(uint32_t type, CResourceEnv* env, CBaseTexture*& out, int32_t id)
{
    out = nullptr;
    const char* resourceType = type == FourCC("vltx")   ? kTextureResourceType
                               : type == FourCC("pctx") ? kPictTextureResourceType
                                                        : nullptr;
    // The type is checked before env, so an unknown type gives kErrNotFound even when env is null.
    if (!resourceType)
        return kErrNotFound;
    if (!env)
        return kErrInvalidParameter;
    // -1 is reserved for a random pick, so a resource with that identity cannot be requested
    // directly here.
    if (id == -1) {
        const uint32_t count = CountTextureResources(*env, resourceType);
        if (!count)
            return kErrNotFound;
        CResEntry entry;
        if (!env->GetIndResEntry(resourceType, RandomTextureIndex(TextureLoadingRandom(), count), entry))
            return kErrNotFound;
        id = entry.Identity();
    }
    CResourceEntityStore store(env, TextureLoadingScratch());
    return LoadTextureByType(store, type, id, out);
}
