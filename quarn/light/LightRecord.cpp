// The stored record of a light: after the object's record comes the light's part (204 bytes,
// version 4 written; versions 1-3 read), then the class's part. Offsets are from the start of
// each part.
//
// Light part, version 4:
//   0    int32      version, 4
//   4    float[3]   colour
//   16   double     intensity             24  double  specular intensity
//   32   double     soft shadow           40  double  shadow ambience
//   48   double     shadow fade           56  double  range
//   64   double     gradient range        72  double  gradient offset
//   80   float[3]   shadow ambient colour
//   92   20 bytes   zero
//   112  uint32, int32  auxiliary material: type code and id (0, 0: none)
//   120  uint32, int32  flare material: type code and id
//   128  uint32, int32  distance gradient: type code and id
//   136  int32      id of the excluded-names entry
//   140  int32      exclude-listed, 0 or 1
//   144  double     TA optimisation
//   152  int32[9]   key-record ids of channels 7-15 (0: no keys)
//   188  16 bytes   zero
// Version 3: intensity at 16 (both intensities), soft shadow 24, ambience 32, range 40, gradient
// range 48, offset 56, shadow colour 64; auxiliary material 112; gradient 120; ids of channels
// 7-14 from 128. Version 2: as 3 to range; auxiliary material 112; ids of channels 7-11 from
// 120. Version 1 (192 bytes): as 2 to ambience; auxiliary material 40; ids of channels 7-10
// from 48. In the older versions channel 15 takes channel 8's id.
//
// Class parts (version word 1 at 0; the sun's 2), key-record ids of the class channels from 16:
//   pyramid, cube (20): 4 float falloff x; 8 float falloff y; ids at 12, 16
//   cylinder, cone (16): 4 double falloff; id at 12
//   parallel (208): 4 float edge softness; 8 double[3] direction; 32 byte infinite width;
//     33 byte use direction; 36 uint32 shape; ids at 120, 124
//   distant (228): 4 double sky interaction; 12 double[3] direction; 36 float[3] interaction
//     colour; 48 float spot softness; ids at 132-144
//   cluster (236): 4 double[3] direction; 28 int32 quality; 32 double bias; 40 double
//     randomness; 48 double fill distribution; 56, 57, 58 bytes inward, outward, self shadow;
//     60 uint32 layout; 64 uint32 shape; ids at 148, 152
//   sun, version 2 (152): 4 float[3] disc colour; 16 float[3] halo colour; 28 double[3] sun
//     vector; 52, 56 floats; ids at 100-108. Version 1 (64, read only): as 2 to the sun vector;
//     ids at 52-60.
// Bytes that hold no field are written as zero.

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Gradient.h"
#include "quarn/material/Material.h"
#include "quarn/scene/RecordBytes.h"

namespace {

constexpr uint32_t kLargestClassPart_ = 236;

// A part copied into a local buffer of at least its size: every offset lies inside it.
struct SLightPartIo {
    uint8_t* p;
    bool foreign;

    template <class T>
    T Get(uint32_t at) const
    {
        T v;
        std::memcpy(&v, p + at, sizeof v);
        return foreign ? ByteFlip_(v) : v;
    }
    template <class T>
    void Put(uint32_t at, T v) const
    {
        std::memcpy(p + at, &v, sizeof v);
    }
    C3dColor GetColor(uint32_t at) const { return C3dColor(Get<float>(at), Get<float>(at + 4), Get<float>(at + 8)); }
    void PutColor(uint32_t at, const C3dColor& c) const
    {
        Put(at, c.r);
        Put(at + 4, c.g);
        Put(at + 8, c.b);
    }
    C3dVector GetVector(uint32_t at) const
    {
        return C3dVector(Get<double>(at), Get<double>(at + 8), Get<double>(at + 16));
    }
    void PutVector(uint32_t at, const C3dVector& v) const
    {
        Put(at, v.x);
        Put(at + 8, v.y);
        Put(at + 16, v.z);
    }
    void GetIds(uint32_t at, int32_t* ids, uint32_t n) const
    {
        for (uint32_t i = 0; i < n; ++i)
            ids[i] = Get<int32_t>(at + 4 * i);
    }
    void PutIds(uint32_t at, const int32_t* ids, uint32_t n) const
    {
        for (uint32_t i = 0; i < n; ++i)
            Put(at + 4 * i, ids[i]);
    }
};

} // namespace

int32_t C3dLight::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    const uint32_t classSize = ClassRecordSize();
    if (offset > size || size - offset < kLightRecordSize + classSize)
        return kErrBufferSize;
    std::memset(data + offset, 0, kLightRecordSize + classSize);
    const SLightPartIo out{data + offset, false};
    out.Put<int32_t>(0, 4);
    out.PutColor(4, color);
    out.Put(16, intensity);
    out.Put(24, specularIntensity);
    out.Put(32, softShadow);
    out.Put(40, shadowAmbience);
    out.Put(48, shadowFade);
    out.Put(56, range);
    out.Put(64, gradientRange);
    out.Put(72, gradientOffset);
    out.PutColor(80, shadowAmbientColor);
    const C3dBase* linked[3] = {auxMaterial_, flareMaterial_, distanceGradient_.get()};
    for (uint32_t k = 0; k < 3; ++k) {
        out.Put<uint32_t>(112 + 8 * k, linked[k] ? linked[k]->TypeCode() : 0);
        out.Put<int32_t>(116 + 8 * k, linked[k] ? linked[k]->ResourceId() : 0);
    }
    out.Put<int32_t>(136, nameSetId_);
    out.Put<int32_t>(140, excludeListed ? 1 : 0);
    out.Put(144, taOptimization);
    out.PutIds(152, channelIds, 9);
    offset += kLightRecordSize;
    WriteClassPart(data + offset);
    offset += classSize;
    return kNoErr;
}

int32_t C3dLight::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    if (int32_t err = ReadLightPart_(data, size, offset, foreign))
        return err;
    const SChannelEntry* entries = nullptr;
    const uint32_t classChannels = ClassChannels(entries);
    if (ClassRecordSize() == 0)
        return kNoErr;
    uint8_t part[kLargestClassPart_] = {};
    const uint32_t avail = std::min(size - offset, kLargestClassPart_);
    std::memcpy(part, data + offset, avail);
    const int32_t used = ReadClassPart(part, avail, foreign);
    if (used < 0)
        return -used;
    offset += uint32_t(used);
    auto* link = new (std::nothrow) C3dLightClassLink;
    if (!link)
        return kErrOutOfMemory;
    delete classLink_;
    classLink_ = link;
    if (int32_t* ids = ClassChannelIds())
        std::copy(ids, ids + classChannels, link->channelIds);
    return kNoErr;
}

int32_t C3dLight::ReadLightPart_(const uint8_t* data, uint32_t size, uint32_t& offset, bool foreign)
{
    int32_t version = 0;
    if (!GetRecordField(data, size, offset, foreign, version))
        return kErrDamagedData;
    if (version < 1 || version > 4)
        return kErrIncorrectVersion;
    const uint32_t partSize = version == 1 ? kLightRecordSizeV1 : kLightRecordSize;
    if (size - offset < partSize)
        return kErrDamagedData;
    uint8_t r[kLightRecordSize] = {};
    std::memcpy(r, data + offset, partSize);
    const SLightPartIo in{r, foreign};

    // An older light with an object material was filtered by it.
    if (version <= 2 && LoadLink() && LoadLink()->materialCode)
        SetAttributeFlag(kUseGel, this, true);
    auto link = std::unique_ptr<C3dLightLink>(new (std::nothrow) C3dLightLink);
    color = in.GetColor(4);
    intensity = in.Get<double>(16);
    if (version == 4) {
        specularIntensity = in.Get<double>(24);
        softShadow = in.Get<double>(32);
        shadowAmbience = in.Get<double>(40);
        shadowFade = in.Get<double>(48);
        range = in.Get<double>(56);
        gradientRange = in.Get<double>(64);
        gradientOffset = in.Get<double>(72);
        shadowAmbientColor = in.GetColor(80);
        excludeListed = in.Get<int32_t>(140) ? 1 : 0;
        taOptimization = in.Get<double>(144);
    } else {
        specularIntensity = intensity;
        softShadow = in.Get<double>(24);
        shadowAmbience = in.Get<double>(32);
        if (version >= 2)
            range = in.Get<double>(40);
        if (version == 3) {
            gradientRange = in.Get<double>(48);
            gradientOffset = in.Get<double>(56);
            shadowAmbientColor = in.GetColor(64);
        }
    }
    if (!(StateFlags() & kSoftShadowValid)) {
        softShadow = 0.0;
        SetStateFlags(kSoftShadowValid, this, true);
    }
    offset += partSize;
    if (!link)
        return kErrOutOfMemory;

    const uint32_t auxAt = version == 1 ? 40 : 112;
    link->auxCode = in.Get<uint32_t>(auxAt);
    link->auxId = in.Get<int32_t>(auxAt + 4);
    if (version == 4) {
        link->flareCode = in.Get<uint32_t>(120);
        link->flareId = in.Get<int32_t>(124);
        link->gradientCode = in.Get<uint32_t>(128);
        link->gradientId = in.Get<int32_t>(132);
        link->nameSetId = in.Get<int32_t>(136);
        in.GetIds(152, link->channelIds, 9);
    } else {
        if (version == 3) {
            link->gradientCode = in.Get<uint32_t>(120);
            link->gradientId = in.Get<int32_t>(124);
        }
        // Channels 7-10, 7-11 or 7-14; the specular intensity was keyed with the intensity.
        const uint32_t idsAt[4] = {0, 48, 120, 128};
        const uint32_t idCount[4] = {0, 4, 5, 8};
        in.GetIds(idsAt[version], link->channelIds, idCount[version]);
        link->channelIds[8] = link->channelIds[1];
    }
    std::copy(link->channelIds, link->channelIds + 9, channelIds);
    delete lightLink_;
    lightLink_ = link.release();
    return kNoErr;
}

void C3dLight::DropLoadLink()
{
    if (!keepLightLinks_) {
        delete lightLink_;
        lightLink_ = nullptr;
        delete classLink_;
        classLink_ = nullptr;
    }
    C3dObject::DropLoadLink();
}

// ---- Class parts ------------------------------------------------------------------------------

void C3dSquareBeamLight::WriteClassPart(uint8_t* part) const
{
    const SLightPartIo out{part, false};
    out.Put<int32_t>(0, 1);
    out.Put(4, falloffX);
    out.Put(8, falloffY);
    out.PutIds(12, classChannelIds, 2);
}

int32_t C3dSquareBeamLight::ReadClassPart(uint8_t* part, uint32_t size, bool foreign)
{
    if (size < 20)
        return -kErrDamagedData;
    const SLightPartIo in{part, foreign};
    falloffX = in.Get<float>(4);
    falloffY = in.Get<float>(8);
    in.GetIds(12, classChannelIds, 2);
    return 20;
}

void C3dRoundBeamLight::WriteClassPart(uint8_t* part) const
{
    const SLightPartIo out{part, false};
    out.Put<int32_t>(0, 1);
    out.Put(4, falloff);
    out.PutIds(12, classChannelIds, 1);
}

int32_t C3dRoundBeamLight::ReadClassPart(uint8_t* part, uint32_t size, bool foreign)
{
    if (size < 16)
        return -kErrDamagedData;
    const SLightPartIo in{part, foreign};
    falloff = in.Get<double>(4);
    in.GetIds(12, classChannelIds, 1);
    return 16;
}

void C3dParallelLight::WriteClassPart(uint8_t* part) const
{
    const SLightPartIo out{part, false};
    out.Put<int32_t>(0, 1);
    out.Put(4, edgeSoftness);
    out.PutVector(8, direction);
    out.Put(32, infiniteWidth);
    out.Put(33, useDirection);
    out.Put(36, shape);
    out.PutIds(120, classChannelIds, 2);
}

int32_t C3dParallelLight::ReadClassPart(uint8_t* part, uint32_t size, bool foreign)
{
    if (size < 208)
        return -kErrDamagedData;
    const SLightPartIo in{part, foreign};
    edgeSoftness = in.Get<float>(4);
    direction = in.GetVector(8);
    infiniteWidth = part[32];
    useDirection = part[33];
    shape = in.Get<uint32_t>(36);
    in.GetIds(120, classChannelIds, 2);
    return 208;
}

void C3dDistantLight::WriteClassPart(uint8_t* part) const
{
    const SLightPartIo out{part, false};
    out.Put<int32_t>(0, 1);
    out.Put(4, skyInteraction);
    out.PutVector(12, direction);
    out.PutColor(36, skyInteractionColor);
    out.Put(48, spotSoftness);
    out.PutIds(132, classChannelIds, 4);
}

int32_t C3dDistantLight::ReadClassPart(uint8_t* part, uint32_t size, bool foreign)
{
    if (size < 228)
        return -kErrDamagedData;
    const SLightPartIo in{part, foreign};
    skyInteraction = in.Get<double>(4);
    direction = in.GetVector(12);
    skyInteractionColor = in.GetColor(36);
    spotSoftness = in.Get<float>(48);
    in.GetIds(132, classChannelIds, 4);
    return 228;
}

void C3dClusterLight::WriteClassPart(uint8_t* part) const
{
    const SLightPartIo out{part, false};
    out.Put<int32_t>(0, 1);
    out.PutVector(4, clusterDirection);
    out.Put(28, quality);
    out.Put(32, bias);
    out.Put(40, randomness);
    out.Put(48, fillDistribution);
    out.Put(56, inward);
    out.Put(57, outward);
    out.Put(58, selfShadow);
    out.Put(60, layout);
    out.Put(64, clusterShape);
    out.PutIds(148, classChannelIds, 2);
}

int32_t C3dClusterLight::ReadClassPart(uint8_t* part, uint32_t size, bool foreign)
{
    if (size < 236)
        return -kErrDamagedData;
    const SLightPartIo in{part, foreign};
    clusterDirection = in.GetVector(4);
    quality = in.Get<int32_t>(28);
    bias = in.Get<double>(32);
    randomness = in.Get<double>(40);
    fillDistribution = in.Get<double>(48);
    inward = part[56];
    outward = part[57];
    selfShadow = part[58];
    layout = in.Get<uint32_t>(60);
    clusterShape = in.Get<uint32_t>(64);
    in.GetIds(148, classChannelIds, 2);
    return 236;
}

void C3dSunLight::WriteClassPart(uint8_t* part) const
{
    const SLightPartIo out{part, false};
    out.Put<int32_t>(0, 2);
    out.PutColor(4, discColor);
    out.PutColor(16, haloColor);
    out.PutVector(28, sunVector);
    out.Put(52, sunValueA);
    out.Put(56, sunValueB);
    out.PutIds(100, classChannelIds, 3);
}

int32_t C3dSunLight::ReadClassPart(uint8_t* part, uint32_t size, bool foreign)
{
    if (size < 4)
        return -kErrDamagedData;
    const SLightPartIo in{part, foreign};
    const int32_t version = in.Get<int32_t>(0);
    // A part of another version would be read as the wrong fields: refused, nothing read.
    if (version != 1 && version != 2)
        return -kErrIncorrectVersion;
    const uint32_t partSize = version == 1 ? 64 : 152;
    if (size < partSize)
        return -kErrDamagedData;
    discColor = in.GetColor(4);
    haloColor = in.GetColor(16);
    sunVector = in.GetVector(28);
    if (version == 2) {
        sunValueA = in.Get<float>(52);
        sunValueB = in.Get<float>(56);
    }
    in.GetIds(version == 1 ? 52 : 100, classChannelIds, 3);
    return int32_t(partSize);
}
