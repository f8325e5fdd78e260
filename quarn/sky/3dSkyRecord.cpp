// The sky's stored record and the resources written beside it.
//
// Record version 10, after the 264-byte entity header, in the writer's byte order (colours are
// three floats; bytes not listed stay zero):
//   0      int32      version, 10
//   4      uint32     SkyFlags
//   8      double     SkyLevelLow, then SkyLevel at 16
//   24     float[3]   CumulusC; 36 CirrusC
//   48     double     upper offset x (CloudX), 56 lower x, 64 upper z, 72 lower z
//   80     double     CoverLow, Cover, AmplitudeLow, Amplitude, Frequency, FrequencyLow (to 127)
//   152    float[3]   BaseC, HorizontC, DomeC, DefaultC (to 199)
//   200    double     ShadowInt; 208 AmbientC; 220 AmbientInt; 228 HazeC; 240 HazeAmount;
//                     248 HazeShfClr; 260 HazeOffset, HazeClpDst, HazeThick; 284 FogC;
//                     296 FogThick, FogAmount, FogOffset, FogClpDst (to 327)
//   328    uint32[2]  type codes of the upper and lower cloud texture, 0 for none
//   336    int32[2]   their resource ids, 0 for none
//   344    int32[63]  key-record ids of the channels, 0 without keys
//   676    double[8]  MoonPhAng, MoonPhES, MoonPhTA, MoonPhHard, BaseIllScl, MaxIllScl,
//                     LinkColBl, LinkValBl
//   740    double[3]  RingInt, RingPriWid, RingSecWid
//   764    double[8]  RBowDist, RBowVisi, RBowPriWid, RBowSecWid, RBowGndFad, RBowGndPos,
//                     RBowCldFad, RBowCldPos
//   828    double     VisiAirDen; 836 int32 VisiAirQuality
//   840    double[6]  WindDir, WindDirCulumus, WindSpeed, WindSpeedCulumus, WindTurb,
//                     WindTurbCulumus
//   888    int32      StarSeed, StarCount, CometCount; 900 double StarInt, CometInt
//   916    5 x 3772   the program's five sky memories (below)
//   19776  int32[5]   their used marks; 19796 int32[5] their second words
//   19816  double     CloudPhase, CloudPhaseLow, CloudTurbulence, CloudTurbulenceLow
//   19848  uint32     SkyFlags2
//   19852  double[3]  StarOrient
//   19876  double[4]  SunGlowS, MoonGlowS, SunDiscI, MoonDiscI
//   19908  int32      moon picture id; 19912 HDRI image id (0 for none)
//   19916  int32      memory-image mask (16 bits, sign-widened)
//   19920  int32[5]   resource ids of the memory images, 0 where none was written
//
// A memory (3772 bytes) holds a settings snapshot without its cloud textures, written by
// WriteSkyMemory.

#include <cstddef>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/ColorKeys.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"

namespace {

constexpr uint32_t kSkyMemoryOffset = 916;
constexpr uint32_t kSkyMemorySize = kSkyMemoryBytes;
class CSkyRecordWriter {
public:
    CSkyRecordWriter(uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    template <class T>
    void Put(uint32_t at, T value)
    {
        PutRecordField<T>(data_, size_, at, value);
    }
    void PutColor(uint32_t at, const C3dColor& c)
    {
        Put(at, c.r);
        Put(at + 4, c.g);
        Put(at + 8, c.b);
    }
    void PutDoubles(uint32_t at, std::initializer_list<double> values)
    {
        for (double v : values) {
            Put(at, v);
            at += 8;
        }
    }
    uint8_t* At(uint32_t at) { return data_ + at; }

private:
    uint8_t* data_;
    uint32_t size_;
};

} // namespace

int32_t C3dSky::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dAnimBase::WriteRecord(data, size, offset))
        return err;
    if (offset > size || size - offset < kRecordSize)
        return kErrBufferSize;
    uint8_t* base = data + offset;
    std::memset(base, 0, kRecordSize);
    CSkyRecordWriter w(base, kRecordSize);
    w.Put<int32_t>(0, int32_t(kRecordVersion));
    w.Put<uint32_t>(4, SkyFlags);
    w.PutDoubles(8, {SkyLevelLow, SkyLevel});
    w.PutColor(24, CumulusC);
    w.PutColor(36, CirrusC);
    w.PutDoubles(48, {CloudX, CloudXLow, CloudZ, CloudZLow, CoverLow, Cover, AmplitudeLow, Amplitude, Frequency,
                      FrequencyLow});
    w.PutColor(152, BaseC);
    w.PutColor(164, HorizontC);
    w.PutColor(176, DomeC);
    w.PutColor(188, DefaultC);
    w.Put(200, ShadowInt);
    w.PutColor(208, AmbientC);
    w.Put(220, AmbientInt);
    w.PutColor(228, HazeC);
    w.Put(240, HazeAmount);
    w.PutColor(248, HazeShfClr);
    w.PutDoubles(260, {HazeOffset, HazeClpDst, HazeThick});
    w.PutColor(284, FogC);
    w.PutDoubles(296, {FogThick, FogAmount, FogOffset, FogClpDst});
    for (uint32_t i = 0; i < 2; ++i) {
        const C3dTexture* texture = CloudTextures[i];
        w.Put<uint32_t>(328 + 4 * i, texture ? texture->TypeCode() : 0);
        w.Put<int32_t>(336 + 4 * i, texture ? texture->ResourceId() : 0);
    }
    for (uint32_t i = 0; i < kChannelCount; ++i)
        w.Put<int32_t>(344 + 4 * i, TimelineIds[i]);
    w.PutDoubles(676, {MoonPhAng, MoonPhES, MoonPhTA, MoonPhHard, BaseIllScl, MaxIllScl, LinkColBl, LinkValBl,
                       RingInt, RingPriWid, RingSecWid, RBowDist, RBowVisi, RBowPriWid, RBowSecWid, RBowGndFad,
                       RBowGndPos, RBowCldFad, RBowCldPos, VisiAirDen});
    w.Put<int32_t>(836, VisiAirQuality);
    w.PutDoubles(840, {WindDir, WindDirCulumus, WindSpeed, WindSpeedCulumus, WindTurb, WindTurbCulumus});
    w.Put<int32_t>(888, StarSeed);
    w.Put<int32_t>(892, StarCount);
    w.Put<int32_t>(896, CometCount);
    w.PutDoubles(900, {StarInt, CometInt});
    const SSkySnapshot& memories = CurrentSkySnapshot();
    for (uint32_t i = 0; i < SSkySnapshot::kDots; ++i) {
        WriteSkyMemory(w.At(kSkyMemoryOffset + i * kSkyMemorySize), memories.settings[i]);
        w.Put<int32_t>(19776 + 4 * i, memories.dotUsed[i]);
        w.Put<int32_t>(19796 + 4 * i, memories.dotValues[i]);
    }
    w.PutDoubles(19816, {CloudPhase, CloudPhaseLow, CloudTurbulence, CloudTurbulenceLow});
    w.Put<uint32_t>(19848, SkyFlags2);
    w.PutDoubles(19852, {StarOrient.x, StarOrient.y, StarOrient.z, SunGlowS, MoonGlowS, SunDiscI, MoonDiscI});
    w.Put<int32_t>(19908, MoonImage ? MoonImageId : 0);
    w.Put<int32_t>(19912, HdrImage ? HdrImageId : 0);
    w.Put<int32_t>(19916, int32_t(SkyMemoryImages().mask));
    for (uint32_t i = 0; i < kMemoryDots; ++i)
        w.Put<int32_t>(19920 + 4 * i, DotHdriIds[i]);
    offset += kRecordSize;
    return kNoErr;
}

int32_t C3dSky::ChooseChannelRecordIds(C3dEntityStore& store, int32_t ids[kChannelCount]) const
{
    const w3dCTimelineList& list = Timelines();
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        ids[i] = 0;
        if (ChannelKind(i) == EChannelKind::kNone || i >= list.Count())
            continue;
        const w3dCTimelineBase* timeline = list.Timeline(int32_t(i));
        if (!timeline || timeline->KeyCount() == 0)
            continue;
        char name[16] = {};
        std::strncpy(name, SkyChannelName(i), 15);
        if (int32_t err = FindFreeChannelResourceId(store, name, ids[i]))
            return err;
    }
    return kNoErr;
}

int32_t C3dSky::AddResEntries(C3dEntityStore& store)
{
    for (C3dTexture* texture : CloudTextures) {
        if (!texture || texture->Owner())
            continue;
        if (texture->ResourceId() == 0)
            texture->SetResourceId(NewUnattachedId());
        if (int32_t err = texture->AddResEntries(store))
            return err;
    }
    // The moon picture goes into the file with the sky, which names it by its id.
    if (!MoonImage)
        MoonImageId = 0;
    else if (auto* moon = dynamic_cast<C3dCImage*>(MoonImage)) {
        if (int32_t err = StorePictureEntry(store, moon))
            return err;
        MoonImageId = moon->id;
    }
    if (HdrImage) {
        if (HdrImage->ResourceId() == 0)
            HdrImage->SetResourceId(NewUnattachedId());
        if (int32_t err = HdrImage->AddResEntries(store))
            return err;
        HdrImageId = HdrImage->ResourceId();
    } else {
        HdrImageId = 0;
    }
    // Only the memories that hold an image write it.
    SSkyMemoryImages& images = SkyMemoryImages();
    for (int32_t i = 0; i < int32_t(kMemoryDots); ++i) {
        C3dHDRImage* image = images.At(i);
        DotHdriIds[i] = 0;
        if (!image || !(uint16_t(images.mask) & (1u << i)))
            continue;
        if (image->ResourceId() == 0)
            image->SetResourceId(NewUnattachedId());
        if (int32_t err = image->AddResEntries(store))
            return err;
        DotHdriIds[i] = image->ResourceId();
    }

    if (int32_t err = ChooseChannelRecordIds(store, TimelineIds))
        return err;
    w3dCTimelineList& list = Timelines();
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        if (TimelineIds[i] == 0)
            continue;
        STimelineResWriter context;
        context.spoolSystem = &store;
        context.SetEntry(SkyChannelName(i), TimelineIds[i]);
        w3dCTimelineBase* timeline = list.Timeline(int32_t(i));
        int32_t err = kErrUnexpectedType;
        switch (ChannelKind(i)) {
        case EChannelKind::kColor:
            if (auto* t = dynamic_cast<CFloatColorTimeline*>(timeline))
                err = WriteColorKeys(*t, context);
            break;
        case EChannelKind::kVector:
            if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(timeline))
                err = WriteVectorKeys(*t, context);
            break;
        case EChannelKind::kDouble:
            if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(timeline))
                err = WriteDoubleTimeline(*t, context);
            break;
        case EChannelKind::kNone: break;
        }
        if (err)
            return err;
    }
    store.MarkSkyEntry();
    return C3dAnimBase::AddResEntries(store);
}

int32_t C3dSky::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    for (uint32_t i = 0; i < 2; ++i)
        if (C3dTexture* texture = CloudTextures[i])
            if (int32_t err = texture->RemoveResEntries(store, SkyLink.textureIds[i]))
                return err;
    return C3dAnimBase::RemoveResEntries(store, id);
}
