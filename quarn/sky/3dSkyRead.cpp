// Reading the sky's stored record in every version. Versions 1-9 have one cloud layer, whose
// values go into both layers (the upper one 24.4140625 higher); version 10 is the layout
// described in 3dSkyRecord.cpp. Every field is read through a bounds-checked accessor, and a
// record of any version must be whole before anything is taken from it. Load then resolves what
// the record names by id: textures, pictures, HDRI images and channel timelines.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/ColorKeys.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/sky/SkyFlags.h"

namespace {

// Turns a stored sky record back into members, program-wide memory dots and a C3dSkyLink of
// resource ids, then loads what those ids name. ReadRecord picks the decoder by version:
// ReadOldRecord_ finds its fields through an SSkyOldLayout and upgrades old flags and missing
// values, while ReadRecordV10 reads fixed offsets that must match WriteRecord. Load starts with
// the base class, works from the link the decoder left, and drops it once the timelines are bound.
// CurrentSkySnapshot and the SkyMemoryImages mask are shared by the whole program, so reading one
// sky changes them for all.
constexpr double kSkyReadLayerGap = 24.4140625;
// Lengths count from the version word, as do the field offsets below. Versions 4 to 6 share one
// length and versions 7 to 9 another; fields added within such a group lie inside that length and
// are read by version.
constexpr uint32_t kSkyReadV1Size = 1064;
constexpr uint32_t kSkyReadV2Size = 1080;
constexpr uint32_t kSkyReadV3Size = 2100;
constexpr uint32_t kSkyReadV4Size = 3084;
constexpr uint32_t kSkyReadV7Size = 13968;
constexpr uint32_t kSkyReadV7MemoryBytes = 2572;
// The range holds five entries of 3772 bytes, then five used marks and five values: 916 + 18860 =
// 19776, and 40 more bytes give 19816.
constexpr uint32_t kSkyReadV10Dots = 916;
constexpr uint32_t kSkyReadV10DotsEnd = 19816;
// Second-layer channels 56-62 and the first-layer channels whose ids they take in old records.
constexpr uint32_t kSkyReadTwinOf[7] = {40, 41, 42, 0, 5, 6, 7};

// A view of one record with offsets counted from its version word. It owns nothing, so the buffer
// must outlive it. Numbers are brought to native byte order one by one as they are read.
class CSkyRecordFields {
public:
    CSkyRecordFields(const uint8_t* data, uint32_t size, bool foreign) : data_(data), size_(size), foreign_(foreign) {}
    // Bytes past the end read as zero.
    template <class T>
    T Get(uint32_t at) const
    {
        T value{};
        if (!GetRecordField(data_, size_, at, foreign_, value))
            value = T{};
        return value;
    }
    double D(uint32_t at) const { return Get<double>(at); }
    int32_t I(uint32_t at) const { return Get<int32_t>(at); }
    uint32_t U(uint32_t at) const { return Get<uint32_t>(at); }
    C3dColor Color(uint32_t at) const { return C3dColor{Get<float>(at), Get<float>(at + 4), Get<float>(at + 8)}; }
    C3dVector Vector(uint32_t at) const { return C3dVector{D(at), D(at + 8), D(at + 16)}; }
    void Doubles(uint32_t at, std::initializer_list<double*> out) const
    {
        // The order of the pointers is the stored order: Doubles(8, {&SkyLevelLow, &SkyLevel})
        // takes offsets 8 and 16.
        for (double* v : out) {
            *v = D(at);
            at += 8;
        }
    }
    // An unswapped copy of count bytes at at (zeros past the end).
    void Copy(uint32_t at, uint8_t* out, uint32_t count) const
    {
        std::memset(out, 0, count);
        // The test comes before the subtraction, which is unsigned and would wrap for an offset
        // past the end.
        if (at < size_)
            std::memcpy(out, data_ + at, std::min(count, size_ - at));
    }
    bool Foreign() const { return foreign_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    bool foreign_;
};

// Where the fields of a one-layer record lie; 0 for a field the version lacks.
struct SSkyOldLayout {
    // Zero can mean absent because offset 0 holds the version word. SkyOldLayout fills the fields
    // by position, so a new one must be added there in the same place.
    uint32_t hazeExtra, fogC, fogOffset, textures, timelines, timelineCount, moon, visiQuality, wind, stars, starInt,
        phase, flags2, starOrient;
};

SSkyOldLayout SkyOldLayout(int32_t version)
{
    // The blocks follow one another: 43 ids from 244 end at 416, where the moon values start, and
    // their 20 doubles end at 576, the wind. Version 1 gets no ids, as its reading stops before
    // them.
    if (version <= 3)
        return {0, 200, 0, 228, 244, version == 1 ? 0u : 43u, 416, 0, 576, 600, 0, 0, 0, 0};
    if (version <= 6)
        return {200, 236, 264, 280, 296, 51, 500, 660, 664, 688, 700, 2616, 2632, 0};
    // Five more ids than in versions 4 to 6 push what follows on by 20 bytes: 296 + 56 * 4 = 520
    // instead of 500.
    return {200, 236, 264, 280, 296, 56, 520, 680, 684, 708, 720, 13636, 13652, 13656};
}

// Bits that records of older versions kept in SkyFlags with another meaning than now.
enum : uint32_t {
    kSkyV3HazeAndFog = 0x80,
    kSkyV5StarsAndComets = 0x8000,
    kSkyV3VisibleAir = 0x1000000,
};

// The layer options old SkyFlags kept, as SkyFlags2 bits, with kSky2LayerOptions.
uint32_t SkyOldLayerOptions(uint32_t flags)
{
    // One old bit served both layers, so each becomes an upper and a lower bit. The result is
    // meant to be ORed in: it can add options but not clear any.
    uint32_t out = kSky2LayerOptions;
    if (flags & kSkyOldLayerShells)
        out |= kSky2UpperShell | kSky2LowerShell;
    if (flags & kSkyOldLayerShadows)
        out |= kSky2UpperShadows | kSky2LowerShadows;
    if (flags & kSkyOldLayersFixed)
        out |= kSky2UpperFixed | kSky2LowerFixed;
    if (flags & kSkyOldLayersLinked)
        out |= kSky2UpperLinked | kSky2LowerLinked;
    return out;
}

// Memory dots of a record of version 3-9: count-byte entries from at, then the used marks and
// the values; each entry is swapped when needed and converted.
template <class Convert>
void SkyReadOldDots(const CSkyRecordFields& f, uint32_t at, uint32_t entryBytes, uint32_t marksAt, Convert convert)
{
    SSkySnapshot& dots = CurrentSkySnapshot();
    std::vector<uint8_t> entry(entryBytes);
    for (uint32_t i = 0; i < SSkySnapshot::kDots; ++i) {
        // The entry is a private copy, so convert may swap it in place without touching the
        // record.
        f.Copy(at + i * entryBytes, entry.data(), entryBytes);
        convert(entry.data(), dots.settings[i]);
        dots.dotUsed[i] = f.I(marksAt + 4 * i);
        // The values follow the five 4-byte marks, hence the 20: dot 2 has its mark at marksAt + 8
        // and its value at marksAt + 28.
        dots.dotValues[i] = f.I(marksAt + 20 + 4 * i);
    }
}

// A stored 2572-byte entry of versions 7-9 into the 372-byte intermediate form (zero where
// nothing is stored), then swapped when needed.
void SkyWidenV7Memory(const uint8_t* stored, uint8_t out[kSkyMemoryV4Bytes], bool foreign)
{
    struct SMove {
        uint16_t from, to, bytes;
    };
    // The fields at 200 and 202 change places on the way: the first goes to 212, the second to
    // 200. Nothing from stored byte 298 on is taken.
    static constexpr SMove kMoves[] = {{0, 0, 200},     {200, 212, 2},   {202, 200, 2},   {204, 204, 8},
                                       {212, 214, 4},   {216, 220, 24},  {240, 244, 4},   {244, 248, 4},
                                       {248, 252, 1},   {252, 256, 4},   {256, 272, 16},  {272, 288, 24},
                                       {296, 312, 2}};
    // The moves leave gaps, such as bytes 202 to 203 and 260 to 271, which would otherwise hold
    // stack garbage.
    std::memset(out, 0, kSkyMemoryV4Bytes);
    for (const SMove& m : kMoves)
        std::memcpy(out + m.to, stored + m.from, m.bytes);
    // The moves keep the stored byte order, so the swap can wait until the fields lie where the
    // 372-byte layout has them.
    if (foreign)
        SwapSkyMemory(out, kSkyMemoryV4Bytes, 7);
}

} // namespace

int32_t C3dSky::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dAnimBase::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    int32_t version = 0;
    // The version is only peeked at: offset stays on it, because the decoders count their fields
    // from there.
    if (!GetRecordField(data, size, offset, foreign, version))
        return kErrInvalidFormat;
    if (version <= 0) {
        offset = 0;
        return kErrOutOfMemory;
    }
    int32_t err = kNoErr;
    switch (version) {
    case 7:
        err = ReadRecordV7(data, size, offset);
        break;
    case 8:
        err = ReadRecordV8(data, size, offset);
        break;
    case 9:
        err = ReadRecordV9(data, size, offset);
        break;
    default:
        // A version above 10 is read by the version 10 layout; versions 1 to 6 share the old
        // reader.
        err = version >= 10 ? ReadRecordV10(data, size, offset) : ReadOldRecord_(data, size, offset, version);
        break;
    }
    // Version 1 returns before the star seed and counts are read, so its star field stays; the
    // other versions bring new ones.
    if (err == kNoErr && version != 1)
        ReleaseStarField();
    return err;
}

int32_t C3dSky::ReadRecordV7(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    return ReadOldRecord_(data, size, offset, 7);
}

int32_t C3dSky::ReadRecordV8(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    return ReadOldRecord_(data, size, offset, 8);
}

int32_t C3dSky::ReadRecordV9(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    return ReadOldRecord_(data, size, offset, 9);
}

int32_t C3dSky::ReadOldRecord_(const uint8_t* data, uint32_t size, uint32_t& offset, int32_t version)
{
    const uint32_t length = version == 1   ? kSkyReadV1Size
                            : version == 2 ? kSkyReadV2Size
                            : version == 3 ? kSkyReadV3Size
                            : version <= 6 ? kSkyReadV4Size
                                           : kSkyReadV7Size;
    // Checking offset first keeps the unsigned subtraction from wrapping. Nothing has been changed
    // yet when this fails.
    if (offset > size || size - offset < length)
        return kErrInvalidFormat;
    const CSkyRecordFields f(data + offset, length, RecordIsForeign(data));
    const SSkyOldLayout at = SkyOldLayout(version);
    offset += length;

    const uint32_t stored = f.U(4);
    if (version <= 3) {
        // Up to version 3 a single bit switched haze and fog together. Their present bits are
        // cleared first, so whatever the record held there has no effect: with 0x80 set both are
        // on, without it both are off. Shadows are on in either case.
        SkyFlags = (stored & ~uint32_t(kSkyHaze | kSkyFog)) | kSkyShadows;
        if (stored & kSkyV3HazeAndFog)
            SkyFlags |= kSkyHaze | kSkyFog;
    } else {
        SkyFlags = stored;
    }
    SkyLevelLow = f.D(8);
    // A stored level of 100 gives a lower layer at 100 and an upper one at 124.4140625.
    SkyLevel = SkyLevelLow + kSkyReadLayerGap;
    CumulusC = f.Color(16);
    CirrusC = f.Color(28);
    CloudX = CloudXLow = f.D(40);
    CloudZ = CloudZLow = f.D(48);
    Cover = CoverLow = f.D(56);
    Amplitude = AmplitudeLow = f.D(64);
    Frequency = FrequencyLow = f.D(72);
    BaseC = f.Color(104);
    HorizontC = f.Color(116);
    DomeC = f.Color(128);
    DefaultC = f.Color(140);
    ShadowInt = f.D(152);
    AmbientC = f.Color(160);
    AmbientInt = f.D(172);
    HazeC = f.Color(180);
    HazeAmount = f.D(192);
    if (at.hazeExtra) {
        HazeShfClr = f.Color(at.hazeExtra);
        f.Doubles(at.hazeExtra + 12, {&HazeOffset, &HazeClpDst, &HazeThick});
    }
    FogC = f.Color(at.fogC);
    f.Doubles(at.fogC + 12, {&FogThick, &FogAmount});
    if (at.fogOffset)
        f.Doubles(at.fogOffset, {&FogOffset, &FogClpDst});

    // The program-wide memory dots.
    const bool foreign = f.Foreign();
    // Versions 1 and 2 store no dots, so the program's current ones stay as they are.
    if (version == 3) {
        SkyReadOldDots(f, 1080, kSkyMemoryV1Bytes, 1080 + 5 * kSkyMemoryV1Bytes, [&](uint8_t* e, SSkySettings& s) {
            if (foreign)
                SwapSkyMemory(e, kSkyMemoryV1Bytes, 3);
            ConvertMemoryV1(e, s);
        });
    } else if (version >= 4 && version <= 6) {
        SkyReadOldDots(f, 716, kSkyMemoryV4Bytes, 716 + 5 * kSkyMemoryV4Bytes, [&](uint8_t* e, SSkySettings& s) {
            if (foreign)
                SwapSkyMemory(e, kSkyMemoryV4Bytes, 4);
            ConvertMemoryV4(e, s);
        });
    } else if (version >= 7) {
        // Five entries of 2572 bytes make the 12860 before the marks. SkyWidenV7Memory has already
        // swapped the entry, so it must not be swapped again here.
        SkyReadOldDots(f, 736, kSkyReadV7MemoryBytes, 736 + 12860, [&](uint8_t* e, SSkySettings& s) {
            uint8_t intermediate[kSkyMemoryV4Bytes];
            SkyWidenV7Memory(e, intermediate, foreign);
            ConvertMemoryV7(intermediate, s);
        });
    }

    auto* link = new (std::nothrow) C3dSkyLink;
    if (!link)
        return kErrOutOfMemory;
    link->version = version;
    for (uint32_t i = 0; i < 2; ++i) {
        link->textureTypes[i] = f.U(at.textures + 4 * i);
        link->textureIds[i] = f.I(at.textures + 8 + 4 * i);
    }
    // The link is still filled through this pointer below, so SetLoadLink has to leave the object
    // alive.
    SetLoadLink(link);
    // Version 1 ends here: wind, stars, moon values, SkyFlags2 and TimelineIds keep what they had
    // before.
    if (version == 1) {
        SkyLink = *link;
        return kNoErr;
    }
    for (uint32_t i = 0; i < at.timelineCount; ++i)
        link->timelineIds[i] = f.I(at.timelines + 4 * i);
    // Old records hold at most 56 ids, so 56 to 62 are not in them. Each takes its upper twin's
    // id, for example 60 that of channel 5, and Load recognises the pair by the equal ids. The
    // loop above must have run first.
    for (uint32_t i = 0; i < 7; ++i)
        link->timelineIds[56 + i] = link->timelineIds[kSkyReadTwinOf[i]];
    std::memcpy(TimelineIds, link->timelineIds, sizeof TimelineIds);
    // This copy outlasts the load link, which Load drops; RemoveResEntries takes the texture ids
    // from it.
    SkyLink = *link;

    f.Doubles(at.moon, {&MoonPhAng, &MoonPhES, &MoonPhTA, &MoonPhHard, &BaseIllScl, &MaxIllScl, &LinkColBl,
                        &LinkValBl, &RingInt, &RingPriWid, &RingSecWid, &RBowDist, &RBowVisi, &RBowPriWid,
                        &RBowSecWid, &RBowGndFad, &RBowGndPos, &RBowCldFad, &RBowCldPos, &VisiAirDen});
    if (at.visiQuality)
        VisiAirQuality = f.I(at.visiQuality);
    WindDir = WindDirCulumus = f.D(at.wind);
    WindSpeed = WindSpeedCulumus = f.D(at.wind + 8);
    WindTurb = WindTurbCulumus = f.D(at.wind + 16);
    StarSeed = f.I(at.stars);
    StarCount = f.I(at.stars + 4);
    CometCount = f.I(at.stars + 8);
    if (at.starInt)
        f.Doubles(at.starInt, {&StarInt, &CometInt});
    if (at.phase) {
        CloudPhase = CloudPhaseLow = f.D(at.phase);
        CloudTurbulence = CloudTurbulenceLow = f.D(at.phase + 8);
    }

    // Values the version lacks.
    if (version <= 4) {
        HazeShfClr = C3dColor{0.0f, 0.05f, 0.25f};
        HazeOffset = 0.5;
        HazeClpDst = FogClpDst = std::numeric_limits<double>::infinity();
        HazeThick = 0.5;
        FogOffset = 0.11;
        VisiAirQuality = 500;
        StarInt = CometInt = 1.0;
    }
    // This must follow the block above, which sets the air quality to 500 and would undo the 1000.
    // It must also precede the effect test below, which looks for kSkyVisibleAir, the bit the old
    // one is moved to. A MaxIllScl of 2.0 becomes 1.5.
    if (version <= 3) {
        MaxIllScl *= 0.75;
        if (SkyFlags & kSkyV3VisibleAir) {
            VisiAirQuality = 1000;
            SkyFlags = (SkyFlags & ~uint32_t(kSkyV3VisibleAir)) | kSkyVisibleAir;
        }
        CloudPhase = CloudPhaseLow = CloudTurbulence = CloudTurbulenceLow = 0.5;
        SkyFlags2 = 1 | SkyOldLayerOptions(SkyFlags);
    } else {
        SkyFlags2 = f.U(at.flags2) | SkyOldLayerOptions(SkyFlags);
    }

    bool custom = false;
    if (version <= 3 && !(SkyFlags & kSkyModes)) {
        // An effect counts only when its flag is set and its amounts are above zero. Fog with
        // FogAmount 0.4 but FogThick 0 does not count.
        const bool effect = ((SkyFlags & kSkyHaze) && HazeAmount > 0.0) ||
                            ((SkyFlags & kSkyFog) && FogAmount > 0.0 && FogThick > 0.0) ||
                            ((SkyFlags & kSkyRainbows) && RBowVisi > 0.0) ||
                            ((SkyFlags & kSkyVisibleAir) && VisiAirDen > 0.0);
        if (effect) {
            // Such a sky turns into a custom one without cloud layers, whose base and horizon both
            // take the default colour, replacing those read above.
            SkyFlags = (SkyFlags & ~uint32_t(kSkyUpperLayer | kSkyLowerLayer)) | kSkyCustom;
            BaseC = HorizontC = DefaultC;
            custom = true;
        }
    }
    if (version <= 5 && (SkyFlags & kSkyV5StarsAndComets)) {
        SkyFlags2 |= kSky2Stars | kSky2Comets;
        SkyFlags &= ~uint32_t(kSkyV5StarsAndComets);
    }
    // This waits until the old star and comet bit has been tested and cleared, so that step sees
    // only what the record stored.
    if (custom)
        SkyFlags |= kSkyNoSunMoon;

    if (at.starOrient) {
        StarOrient = f.Vector(at.starOrient);
        f.Doubles(13680, {&SunGlowS, &MoonGlowS, &SunDiscI, &MoonDiscI});
    }
    if (version >= 8)
        MoonImageId = f.I(13712);
    if (version >= 9) {
        HdrImageId = f.I(13716);
        // The mask is stored as a sign-widened int32 and only its low 16 bits count: 0xFFFF8001
        // becomes 0x8001, which is -32767 as int16_t.
        SkyMemoryImages().mask = int16_t(uint16_t(f.U(13720)));
        for (uint32_t i = 0; i < kMemoryDots; ++i)
            DotHdriIds[i] = f.I(13724 + 4 * i);
    }
    return kNoErr;
}

int32_t C3dSky::ReadRecordV10(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    // A cut record is damaged, as in every older version: nothing is taken from it, and the
    // program-wide memory dots keep their settings.
    if (offset > size || size - offset < kRecordSize)
        return kErrInvalidFormat;
    // A copy is needed because the dots may be blanked below, and the caller's data is const.
    std::vector<uint8_t> record;
    try {
        record.assign(kRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    std::memcpy(record.data(), data + offset, kRecordSize);
    // This has to be worked out before offset moves. Any bytes after the record, not just a higher
    // version, make it false.
    const bool whole = size - offset == kRecordSize;
    offset += kRecordSize;
    if (!whole) {
        // Memory dots of a longer record are not trusted: they become empty ones.
        std::memset(record.data() + kSkyReadV10Dots, 0, kSkyReadV10DotsEnd - kSkyReadV10Dots);
        // These 24 bytes are the image mask and the five image ids; a zero mask keeps Load from
        // fetching images for the emptied dots.
        std::memset(record.data() + 19916, 0, 24);
    }
    const bool foreign = RecordIsForeign(data);
    const CSkyRecordFields f(record.data(), kRecordSize, foreign);

    SkyFlags = f.U(4);
    f.Doubles(8, {&SkyLevelLow, &SkyLevel});
    CumulusC = f.Color(24);
    CirrusC = f.Color(36);
    // The order within pairs varies: offsets and frequency have the upper layer first, cover and
    // amplitude the lower. It must stay as WriteRecord has it.
    f.Doubles(48, {&CloudX, &CloudXLow, &CloudZ, &CloudZLow, &CoverLow, &Cover, &AmplitudeLow, &Amplitude,
                   &Frequency, &FrequencyLow});
    BaseC = f.Color(152);
    HorizontC = f.Color(164);
    DomeC = f.Color(176);
    DefaultC = f.Color(188);
    ShadowInt = f.D(200);
    AmbientC = f.Color(208);
    AmbientInt = f.D(220);
    HazeC = f.Color(228);
    HazeAmount = f.D(240);
    HazeShfClr = f.Color(248);
    f.Doubles(260, {&HazeOffset, &HazeClpDst, &HazeThick});
    FogC = f.Color(284);
    f.Doubles(296, {&FogThick, &FogAmount, &FogOffset, &FogClpDst});
    f.Doubles(676, {&MoonPhAng, &MoonPhES, &MoonPhTA, &MoonPhHard, &BaseIllScl, &MaxIllScl, &LinkColBl, &LinkValBl,
                    &RingInt, &RingPriWid, &RingSecWid, &RBowDist, &RBowVisi, &RBowPriWid, &RBowSecWid, &RBowGndFad,
                    &RBowGndPos, &RBowCldFad, &RBowCldPos, &VisiAirDen});
    VisiAirQuality = f.I(836);
    f.Doubles(840, {&WindDir, &WindDirCulumus, &WindSpeed, &WindSpeedCulumus, &WindTurb, &WindTurbCulumus});
    StarSeed = f.I(888);
    StarCount = f.I(892);
    CometCount = f.I(896);
    f.Doubles(900, {&StarInt, &CometInt});

    SkyReadOldDots(f, kSkyReadV10Dots, kSkyMemoryBytes, 19776, [&](uint8_t* e, SSkySettings& s) {
        if (foreign)
            SwapSkyMemory(e, kSkyMemoryBytes, 10);
        ReadMemoryV10(e, s);
    });

    auto* link = new (std::nothrow) C3dSkyLink;
    if (!link)
        return kErrOutOfMemory;
    link->version = f.I(0);
    for (uint32_t i = 0; i < 2; ++i) {
        link->textureTypes[i] = f.U(328 + 4 * i);
        link->textureIds[i] = f.I(336 + 4 * i);
    }
    // Both layers have ids of their own here, so no twin is copied.
    for (uint32_t i = 0; i < kChannelCount; ++i)
        link->timelineIds[i] = f.I(344 + 4 * i);
    SetLoadLink(link);
    SkyLink = *link;
    std::memcpy(TimelineIds, link->timelineIds, sizeof TimelineIds);

    f.Doubles(19816, {&CloudPhase, &CloudPhaseLow, &CloudTurbulence, &CloudTurbulenceLow});
    SkyFlags2 = f.U(19848);
    // A record with none of these bits gets the add mode, so a SkyFlags2 of 0 becomes kSky2Add.
    if (!(SkyFlags2 & (kSky2Add | kSky2BlendDome | kSky2LayerOptions)))
        SkyFlags2 |= kSky2Add;
    StarOrient = f.Vector(19852);
    f.Doubles(19876, {&SunGlowS, &MoonGlowS, &SunDiscI, &MoonDiscI});
    MoonImageId = f.I(19908);
    HdrImageId = f.I(19912);
    SkyMemoryImages().mask = int16_t(uint16_t(f.U(19916)));
    for (uint32_t i = 0; i < kMemoryDots; ++i)
        DotHdriIds[i] = f.I(19920 + 4 * i);
    return kNoErr;
}

int32_t C3dSky::Load(C3dEntityStore& store, int32_t id)
{
    // Records before version 9 carry no HDRI id, so one left from an earlier load would otherwise
    // be taken for this sky's.
    HdrImageId = 0;
    if (int32_t err = C3dAnimBase::Load(store, id))
        return err;
    if (!LoadLink)
        return kNoErr;
    // The reference points into the load link, so it must not be used after DropLoadLink.
    const C3dSkyLink& link = *LoadLink;

    for (uint32_t i = 0; i < 2; ++i) {
        // A cloud layer needs both a type and an id; with either at zero its texture is left
        // alone.
        if (!link.textureTypes[i] || !link.textureIds[i])
            continue;
        CBaseTexture* loaded = nullptr;
        if (int32_t err = LoadTextureByType(store, link.textureTypes[i], link.textureIds[i], loaded))
            return err;
        // Clouds are procedural: a picture texture under a cloud's code is a damaged link.
        auto* texture = dynamic_cast<C3dTexture*>(loaded);
        if (!texture) {
            // The object has not been handed to the sky yet, so it must be disposed of here.
            DisposeObject(loaded);
            return kErrUnexpectedType;
        }
        SetTexture(i, texture);
    }

    // The moon picture: the document's list, else the file it was saved in. A picture that
    // cannot be had leaves the sky without one rather than the whole sky unread (its clouds,
    // colours and keys would go with it).
    if (MoonImageId != 0) {
        const int32_t moonId = MoonImageId;
        C3dCImage* picture = nullptr;
        // A picture loaded from the file goes into the list, so it is looked up there a second
        // time.
        if (!FindImageById(gPictureList, moonId, picture) && gPictureList && gLoadPictureResource &&
            gLoadPictureResource(store, moonId, gPictureList) == kNoErr)
            FindImageById(gPictureList, moonId, picture);
        SetMoonImage(picture);
        // The id is put back whatever SetMoonImage did to it, even when no picture was found.
        MoonImageId = moonId;
    }

    if (HdrImage) {
        if (HdrImageId != 0) {
            if (int32_t err = HdrImage->Load(store, HdrImageId))
                return err;
        } else {
            HdrImage->SetDefaults();
        }
    }

    for (uint32_t c = 0; c < kChannelCount; ++c) {
        const int32_t recordId = link.timelineIds[c];
        const EChannelKind kind = ChannelKind(c);
        // Channels 43 to 48 drive the haze shift and clip values and the fog offset and clip,
        // which ReadOldRecord_ sets to fixed values before version 5; keys on them would override
        // those.
        if (!recordId || kind == EChannelKind::kNone || (link.version < 5 && c >= 43 && c <= 48))
            continue;
        // The timeline must exist before its keys are read, since the reader fills the one placed
        // in the context.
        if (int32_t err = CreateChannelTimeline(c))
            return err;
        // A lower-layer channel keyed with its upper twin's record (an older single-layer
        // document) reads that record under the twin's name.
        const char* name = SkyChannelName(c);
        // The c >= 56 test also keeps the table index from wrapping. With channel 60 and channel 5
        // on the same record, the name of channel 5 is used.
        if (c >= 56 && recordId == link.timelineIds[kSkyReadTwinOf[c - 56]])
            name = SkyChannelName(kSkyReadTwinOf[c - 56]);
        STimelineResWriter context;
        context.spoolSystem = &store;
        context.timeline = Timelines().Timeline(int32_t(c));
        context.SetEntry(name, recordId);
        int32_t err = kNoErr;
        switch (kind) {
        case EChannelKind::kColor: err = ReadStoredLinksEx(context); break;
        case EChannelKind::kVector: err = ReadVectorKeys(context); break;
        case EChannelKind::kDouble: err = ReadScalarKeys(context); break;
        case EChannelKind::kNone: break;
        }
        if (err)
            return err;
    }
    BindTimelines();
    DropLoadLink();

    const SSkyMemoryImages& images = SkyMemoryImages();
    // An image is loaded only where its mask bit is set and an image object exists: a mask of 5
    // selects dots 0 and 2.
    for (int32_t i = 0; i < int32_t(kMemoryDots); ++i)
        if ((uint16_t(images.mask) & (1u << i)) && images.At(i))
            images.At(i)->Load(store, DotHdriIds[i]);
    return kNoErr;
}
