#pragma once
// C3dTexture: the procedural texture entity. What is here is the least the sky needs of it:
// the entity with its identity answers and its description, carried whole (1088 bytes, the
// stored size). The evaluation, the components and the persistence belong to the textures
// code and grow this class.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dAnimBase.h"

class C3dTexture : public C3dAnimBase {
public:
    static constexpr uint32_t kDescriptionSize = 1088;

    // The animatable description of the texture; copies take every byte.
    struct SData {
        uint8_t bytes[kDescriptionSize] = {};
    };

    uint32_t FamilyCode() const override { return FourCC("txtr"); }
    uint32_t TypeCode() const override { return FourCC("vltx"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("txtr"); }
    const char* ResourceTypeName() const override { return "C3dTexture"; }
    uint32_t ChannelCount() const override { return 0; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;

    // The 32-bit word that precedes the description; copied with it.
    uint32_t dataWord = 0;
    SData data;
};
