#pragma once
// C3dSky: the scene's sky entity. Every document owns one. What is here is the part the scene
// code relies on: the two flag words, the load link, the cloud textures and the objects the sky
// owns or shares (star field, aerial perspective, moon picture, HDRI image), the memory dots
// kept with the sky, its sky record table and colour sets, the channel names and the disposal.
// The sky model, its record, its evaluation and its rendering grow this class.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/sky/SkyRecord.h"
#include "quarn/sky/SkySettings.h"

class C3dAerialPerspective;
class C3dHDRImage;
class C3dStarField;
class C3dTexture;
class CPictureHolder;

class C3dSky : public C3dAnimBase {
public:
    static constexpr uint32_t kChannelCount = 63;
    static constexpr uint32_t kDefaultFlags = 0x3e0006b3;
    static constexpr uint32_t kDefaultFlags2 = 0x1000;
    static constexpr uint32_t kMemoryDots = 5;
    static constexpr uint32_t kColorSets = 5;

    // SkyFlags bits the scene code names.
    enum : uint32_t {
        kHazeOn = 0x1,
        kDomeColorOn = 0x100,
    };

    // What a sky record links: the cloud textures and the channel timelines, by resource id.
    class C3dSkyLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dBaseSky"; }
        int32_t version = 0;
        uint32_t textureTypes[2] = {0, 0};  // four-character codes; 0: none
        int32_t textureIds[2] = {0, 0};
        int32_t timelineIds[kChannelCount] = {};  // 0: no timeline
    };

    // Zeroes the links and makes the sky's HDRI image and its aerial perspective; a sky is
    // usable once SetDefaults ran or a record was read.
    C3dSky();
    // Drops the load link, the star field, the cloud textures, the aerial perspective, the
    // moon picture's use and the HDRI image, in that order.
    ~C3dSky() override;

    uint32_t FamilyCode() const override { return FourCC("sky0"); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("sky0"); }
    const char* ResourceTypeName() const override { return "C3dBaseSky"; }
    // The flag words' defaults, the memory dots emptied and the dots' HDRI ids cleared.
    void SetDefaults() override;
    void DropLoadLink() override;
    uint32_t ChannelCount() const override { return kChannelCount; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;

    // Sets (on) or clears bits of SkyFlags.
    void SetFlag(uint32_t bits, bool on);
    // Stores a cloud texture (index 0 or 1), holding one reference on it; the texture it
    // replaces is let go (deleted after its last reference). false for another index.
    bool SetTexture(uint32_t index, C3dTexture* texture);
    // Takes a new moon picture (one more use) and lets the old one go.
    void SetMoonImage(CPictureHolder* picture);
    void SetLoadLink(C3dSkyLink* link);

    uint32_t SkyFlags = 0;
    uint32_t SkyFlags2 = 0;
    C3dSkyLink* LoadLink = nullptr;
    C3dSkyLink SkyLink;
    C3dAerialPerspective* AerialPerspective = nullptr;
    C3dTexture* CloudTextures[2] = {nullptr, nullptr};
    C3dStarField* StarField = nullptr;
    CPictureHolder* MoonImage = nullptr;
    int32_t MoonImageId = 0;
    C3dHDRImage* HdrImage = nullptr;
    int32_t HdrImageId = 0;
    int32_t DotHdriIds[kMemoryDots] = {};
    int32_t StarSeed = 0;

    // The memory dots kept with the sky: their settings, used marks and values.
    SSkySettings DotSettings[kMemoryDots];
    int32_t DotUsed[kMemoryDots] = {};
    int32_t DotValues[kMemoryDots] = {};

    SSkyRecordTable Records;
    SSkyColorSet ColorSets[kColorSets];
};
