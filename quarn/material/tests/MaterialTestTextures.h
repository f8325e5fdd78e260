#pragma once
// A tiny texture for the material tests: an animated entity with a counted reference and an id
// that stands for its description (two textures with the same id are equal). The fixture
// installs material texture operations over it for its lifetime (nested fixtures restore the
// operations they found).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/scene/3dAnimBase.h"

class CTinyTexture : public C3dAnimBase {
public:
    explicit CTinyTexture(int id, uint32_t type = FourCC("vltx")) : id(id), type(type) { ++sAlive; }
    ~CTinyTexture() override { --sAlive; }

    uint32_t FamilyCode() const override { return FourCC("txtr"); }
    uint32_t TypeCode() const override { return type; }
    const char* ResourceTypeName() const override { return "CTinyTexture"; }
    uint32_t ChannelCount() const override { return 1; }
    int32_t GetChannelName(uint32_t, char* text, uint32_t size) const override
    {
        if (text && size)
            text[0] = 0;
        return 6;
    }
    int32_t SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel) override
    {
        ++keysSet;
        (void)t, (void)changed, (void)channel;
        return keyError;
    }

    CBaseTexture* Handle() { return reinterpret_cast<CBaseTexture*>(this); }
    static CTinyTexture* Of(const CBaseTexture* t) { return reinterpret_cast<CTinyTexture*>(const_cast<CBaseTexture*>(t)); }

    int id;
    uint32_t type;
    int keysSet = 0;
    int32_t keyError = 0;
    const CTinyTexture* clonedFrom = nullptr;
    int prepared = 0;          // PrepareEvaluation calls
    int preparedForBump = 0;   // of them with the bump flag
    static inline int sAlive = 0;
    static inline int sClonesLeft = -1;   // Clone fails once this reaches 0 (-1: never)
};

class CTinyTextureOps : public CMaterialTextureOps {
public:
    CTinyTextureOps() : saved_(&MaterialTextureOps()) { SetMaterialTextureOps(this); }
    ~CTinyTextureOps() override { SetMaterialTextureOps(saved_); }

    void Reference(CBaseTexture* t) const override { CTinyTexture::Of(t)->Reference(); }
    void Release(CBaseTexture* t) const override
    {
        if (CTinyTexture::Of(t)->Unreference())
            delete CTinyTexture::Of(t);
    }
    bool IsEqual(const CBaseTexture* a, const CBaseTexture* b) const override
    {
        return a && b && CTinyTexture::Of(a)->id == CTinyTexture::Of(b)->id;
    }
    C3dAnimBase* Entity(CBaseTexture* t) const override { return t ? CTinyTexture::Of(t) : nullptr; }
    uint32_t TypeCode(const CBaseTexture* t) const override { return CTinyTexture::Of(t)->type; }
    void PrepareEvaluation(CBaseTexture* t, bool bump) const override
    {
        ++CTinyTexture::Of(t)->prepared;
        if (bump)
            ++CTinyTexture::Of(t)->preparedForBump;
    }

    CBaseTexture* Clone(const CBaseTexture* t) const override
    {
        if (CTinyTexture::sClonesLeft == 0)
            return nullptr;
        if (CTinyTexture::sClonesLeft > 0)
            --CTinyTexture::sClonesLeft;
        auto* copy = new CTinyTexture(CTinyTexture::Of(t)->id, CTinyTexture::Of(t)->type);
        copy->clonedFrom = CTinyTexture::Of(t);
        return copy->Handle();
    }
    void Dispose(CBaseTexture* t) const override { delete CTinyTexture::Of(t); }

private:
    const CMaterialTextureOps* saved_;
};

// A texture that the test holds one reference to; released by Drop.
inline CTinyTexture* HeldTexture(int id, uint32_t type = FourCC("vltx"))
{
    auto* t = new CTinyTexture(id, type);
    t->Reference();
    return t;
}
inline void Drop(CTinyTexture* t)
{
    if (t->Unreference())
        delete t;
}

// Reverses every numeric field of a texture record's entity header and 236-byte base block, as
// a writer of the other byte order would have stored them.
inline void SwapTextureBaseRecord(std::vector<uint8_t>& record)
{
    const auto flip = [&](uint32_t at, uint32_t n) { std::reverse(record.begin() + at, record.begin() + at + n); };
    constexpr uint32_t b = 264;
    flip(0, 4);
    flip(4, 4);
    for (uint32_t at : {0u, 4u, 8u, 92u, 96u, 100u, 104u, 108u})
        flip(b + at, 4);
    for (uint32_t i = 0; i < 10; ++i)
        flip(b + 12 + 8 * i, 8);
}
