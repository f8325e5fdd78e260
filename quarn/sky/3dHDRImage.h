#pragma once
// C3dHDRImage: the high-dynamic-range picture around the scene, owned by the sky. What is here
// is the least the sky needs of it: the entity with its identity answers, its flag word and its
// size. Pixels, light samples, tone mapping and persistence grow this class.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dAnimBase.h"

class C3dHDRImage : public C3dAnimBase {
public:
    static constexpr uint32_t kDefaultFlags = 0x1c4;

    uint32_t FamilyCode() const override { return FourCC("HDRI"); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("HDRI"); }
    const char* ResourceTypeName() const override { return "C3dHDRImage"; }
    uint32_t ChannelCount() const override { return 0; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;

    uint32_t flags = kDefaultFlags;
    int32_t width = 0;
    int32_t height = 0;
};
