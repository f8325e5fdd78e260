/*
 * Keeps the settings and shared-exponent pixels of an HDR image, copies them, and converts them to
 * and from the stored record. Reading gathers the stored header in a local struct and decodes the
 * pixels into a fresh array, and the image's own fields change after both have succeeded. Copies
 * share one pixel array and one picture through shared pointers, so giving up pixels drops a
 * reference instead of clearing the data. Loading runs the base's load first, then fetches the
 * object names by their resource id and settles the tone-mapped picture according to the flags.
 * Saving fixes that resource id before it hands over to the base.
 */
#include "quarn/sky/3dHDRImage.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"

namespace {

constexpr uint32_t kHdriV1HeaderSize = 40;
constexpr uint32_t kHdriV2HeaderSize = 128;

// A stored pixel number to its byte: truncated toward zero, low 8 bits kept. Values no 32-bit
// integer holds (and NaN) give 0.
uint8_t HdriPixelByte(float value)
{
    // The test is written as a negated range because a comparison with NaN is false, so NaN also
    // ends here. Converting a float outside the range to int32_t would be undefined behaviour.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // Going through int32_t keeps negative values defined: 300.7 becomes 300 and keeps 44, and
    // -1.0 wraps to 255.
    return uint8_t(uint32_t(int32_t(value)));
}

// The header fields that the reader takes, collected before the image changes.
struct SHdriStoredHeader {
    uint32_t flags = 0;
    double quality = 0, intensity = 0, effect = 0;
    int32_t width = 0, height = 0;
    double radius = 0;
    uint8_t falloffMode = 0;
    double orientation[3] = {0, 0, 0};
    float saturation = 1, backgroundDof = 1, shadowIntensity = 1;
    uint8_t castShadows = 1;
    int32_t objectNameId = 0;
    int32_t excludeMode = 1;
    float shadowSoftness = 0, transparency = 0, specularity = 1;
};

// Reads the fields of h at offsets below limit from header (all of it lies in the record).
void HdriReadHeader(const uint8_t* header, uint32_t limit, bool foreign, SHdriStoredHeader& h)
{
    GetRecordField(header, limit, 4, foreign, h.flags);
    GetRecordField(header, limit, 8, foreign, h.quality);
    GetRecordField(header, limit, 16, foreign, h.intensity);
    GetRecordField(header, limit, 24, foreign, h.effect);
    GetRecordField(header, limit, 32, foreign, h.width);
    GetRecordField(header, limit, 36, foreign, h.height);
    if (limit <= kHdriV1HeaderSize)
        return;
    GetRecordField(header, limit, 40, foreign, h.radius);
    GetRecordField(header, limit, 48, false, h.falloffMode);
    GetRecordField(header, limit, 52, foreign, h.orientation[0]);
    GetRecordField(header, limit, 60, foreign, h.orientation[1]);
    if (limit < C3dHDRImage::kHeaderSize)
        return;
    GetRecordField(header, limit, 68, foreign, h.orientation[2]);
    GetRecordField(header, limit, 76, foreign, h.saturation);
    GetRecordField(header, limit, 80, foreign, h.backgroundDof);
    GetRecordField(header, limit, 84, foreign, h.shadowIntensity);
    GetRecordField(header, limit, 88, false, h.castShadows);
    GetRecordField(header, limit, 92, foreign, h.objectNameId);
    GetRecordField(header, limit, 96, foreign, h.excludeMode);
    GetRecordField(header, limit, 100, foreign, h.shadowSoftness);
    GetRecordField(header, limit, 104, foreign, h.transparency);
    GetRecordField(header, limit, 108, foreign, h.specularity);
}

} // namespace

C3dHDRImage::C3dHDRImage() = default;

C3dHDRImage::~C3dHDRImage()
{
    ReleasePixels();
    ReleasePicture();
    objectNames.Clear();
}

// ChannelCount is 0, so no channel number has a name; text is left untouched.
int32_t C3dHDRImage::GetChannelName(uint32_t, char*, uint32_t) const { return kErrNotFound; }

void C3dHDRImage::SetDefaults()
{
    C3dAnimBase::SetDefaults();
    ResetValues();
}

void C3dHDRImage::ResetValues()
{
    // These are the background and no-intensity bits (0x4 + 0x40). A newly constructed object
    // starts from kDefaultFlags and intensity 0 instead, so the two states differ until this has
    // run.
    flags = kResetFlags;
    effect = 1.0;
    intensity = 1.0;
    radius = 1.0;
    quality = 0.5;
    orientation[0] = 0.0;
    orientation[1] = 1.5707963267948966;
    orientation[2] = 0.0;
    falloffMode = 0;
    transparency = 0.0f;
    specularity = 1.0f;
    if (!objectNames.Empty())
        objectNames.Clear();
    excludeMode = 1;
    ReleasePixels();
    ReleasePicture();
}

void C3dHDRImage::ReleasePixels()
{
    pixels.reset();
    width = 0;
    height = 0;
}

void C3dHDRImage::ReleasePicture()
{
    // The navigator is built from the picture's raw pointer, so it goes before the picture it
    // refers to.
    pictureNavigator.reset();
    picture.reset();
}

// The answer is all or nothing: a 4 x 2 image with 7 stored pixels gives 0, and with 9 it gives 8.
// Callers can therefore index every pixel below the result.
uint64_t C3dHDRImage::UsablePixelCount() const
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    const uint64_t n = uint64_t(width) * uint64_t(height);
    return pixels->size() >= n ? n : 0;
}

int32_t C3dHDRImage::CopyValues(C3dHDRImage* destination, const C3dHDRImage* source)
{
    // This test comes before the null checks, so two null pointers also count as success.
    if (destination == source)
        return kNoErr;
    if (!source)
        return kErrGeneric;
    if (!destination)
        return kErrGeneric;
    C3dHDRImage& d = *destination;
    const C3dHDRImage& s = *source;
    // The light samples stay behind in the source, so the copy must not claim to have them
    // prepared.
    d.lightingPrepared = 0;
    d.flags = s.flags;
    d.quality = s.quality;
    d.intensity = s.intensity;
    d.effect = s.effect;
    std::memcpy(d.orientation, s.orientation, sizeof d.orientation);
    d.falloffMode = s.falloffMode;
    d.radius = s.radius;
    d.transparency = s.transparency;
    d.specularity = s.specularity;
    d.saturation = s.saturation;
    d.backgroundDof = s.backgroundDof;
    d.skyBlend = s.skyBlend;
    d.castShadows = s.castShadows;
    d.shadowIntensity = s.shadowIntensity;
    d.shadowSoftness = s.shadowSoftness;
    d.excludeMode = s.excludeMode;
    d.objectNames.CopyFrom(s.objectNames);
    d.SetName(s.Name());
    // Width and height drop to 0 here and are set again only along with a pixel array, so a source
    // without pixels leaves an empty image.
    d.ReleasePixels();
    if (s.pixels) {
        d.width = s.width;
        d.height = s.height;
        d.pixels = s.pixels;
    }
    if (!s.picture) {
        d.ReleasePicture();
    } else {
        // The old navigator goes before the assignment, which may release the picture it points
        // to. The copy gets a navigator of its own on the shared picture; if that allocation fails
        // it stays null and the copy still reports success.
        d.pictureNavigator.reset();
        d.picture = s.picture;
        d.pictureNavigator.reset(new (std::nothrow) CImNavigator(d.picture.get()));
    }
    return kNoErr;
}

// The pieces meet at 50, where both give 1. For example, 25 gives 0.5, 75 gives 9 x 75 / 50 - 8 =
// 5.5, and 100 gives 10. Values above 100 are not clamped and continue along the last line.
void C3dHDRImage::SetRadiusFromSlider(double v)
{
    if (v < 5.0)
        radius = 0.1;
    else if (v <= 50.0)
        radius = v / 50.0;
    else
        radius = 9.0 * v / 50.0 - 8.0;
}

double C3dHDRImage::RadiusSliderValue() const
{
    if (radius < 0.1)
        return 5.0;
    if (radius < 1.0)
        return 50.0 * radius;
    // Inverts the upper piece: radius 5.5 gives 13.5 x 100 / 18 = 75. Radii of 10 and more all
    // show as 100, so a larger radius does not survive a round trip through the slider.
    if (radius < 10.0)
        return (radius + 8.0) * 100.0 / 18.0;
    return 100.0;
}

uint32_t C3dHDRImage::PersistentSize() const
{
    const uint64_t w = width > 0 ? uint64_t(width) : 0, h = height > 0 ? uint64_t(height) : 0;
    // The base header's 264 bytes are included, so a 512 x 256 image needs 144 + 264 + 16 x 131072
    // = 2097560 bytes.
    const uint64_t size = uint64_t(kHeaderSize) + C3dBase::kHeaderSize + kPixelSize * w * h;
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

int32_t C3dHDRImage::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dAnimBase::WriteRecord(data, size, offset))
        return err;
    // A size that the pixel array does not back is written as 0 x 0, which keeps the header in
    // agreement with the pixel data that follows it.
    const uint64_t count = UsablePixelCount();
    const uint64_t need = kHeaderSize + kPixelSize * count;
    // Testing offset first keeps the unsigned subtraction from wrapping. Passing also proves that
    // need fits in 32 bits for the final advance of offset.
    if (offset > size || size - offset < need)
        return kErrBufferSize;
    uint8_t* h = data + offset;
    const uint32_t n = kHeaderSize;
    // Clears the padding and the reserved bytes 112 to 143, which no field below writes.
    std::memset(h, 0, kHeaderSize);
    PutRecordField<int32_t>(h, n, 0, int32_t(kVersion));
    PutRecordField<uint32_t>(h, n, 4, flags);
    PutRecordField<double>(h, n, 8, quality);
    PutRecordField<double>(h, n, 16, intensity);
    PutRecordField<double>(h, n, 24, effect);
    PutRecordField<int32_t>(h, n, 32, count ? width : 0);
    PutRecordField<int32_t>(h, n, 36, count ? height : 0);
    PutRecordField<double>(h, n, 40, radius);
    PutRecordField<uint8_t>(h, n, 48, falloffMode);
    PutRecordField<double>(h, n, 52, orientation[0]);
    PutRecordField<double>(h, n, 60, orientation[1]);
    PutRecordField<double>(h, n, 68, orientation[2]);
    PutRecordField<float>(h, n, 76, saturation);
    PutRecordField<float>(h, n, 80, backgroundDof);
    PutRecordField<float>(h, n, 84, shadowIntensity);
    PutRecordField<uint8_t>(h, n, 88, castShadows);
    PutRecordField<int32_t>(h, n, 92, objectNameId);
    PutRecordField<int32_t>(h, n, 96, excludeMode);
    PutRecordField<float>(h, n, 100, shadowSoftness);
    PutRecordField<float>(h, n, 104, transparency);
    PutRecordField<float>(h, n, 108, specularity);
    uint8_t* p = h + kHeaderSize;
    for (uint64_t i = 0; i < count; ++i, p += kPixelSize) {
        const C3dHDRIColor& c = (*pixels)[i];
        // Each byte is stored as a whole number from 0 to 255, which a float holds exactly, so
        // HdriPixelByte gives the same byte back on reading.
        const float values[4] = {float(c.r), float(c.g), float(c.b), float(c.e)};
        std::memcpy(p, values, sizeof values);
    }
    offset += uint32_t(need);
    return kNoErr;
}

int32_t C3dHDRImage::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dAnimBase::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    int32_t version = 0;
    if (!GetRecordField(data, size, offset, foreign, version))
        return kErrInvalidFormat;

    SHdriStoredHeader h;
    // An unknown version takes no header, so the image's present size decides how many pixels are
    // expected right after the 4-byte version word.
    h.width = width;
    h.height = height;
    uint32_t headerSize = 4;
    bool takeHeader = true;
    switch (version) {
    case 1:
    case 2: {
        headerSize = version == 1 ? kHdriV1HeaderSize : kHdriV2HeaderSize;
        if (size - offset < headerSize)
            return kErrInvalidFormat;
        // Values for what the older headers lack. Version 1 keeps both, while a version 2 header
        // overwrites them with its own fields.
        h.radius = 10.0;
        h.orientation[1] = 1.5707963267948966;
        HdriReadHeader(data + offset, headerSize, foreign, h);
        break;
    }
    case 3: {
        // A short remainder leaves the rest of the header zero.
        uint8_t header[kHeaderSize] = {};
        const uint32_t have = size - offset < kHeaderSize ? size - offset : kHeaderSize;
        std::memcpy(header, data + offset, have);
        // Reading the zero-filled copy with the full limit means that fields cut off from a
        // version 3 record become 0, not the struct's initial values: a missing saturation is 0
        // here, not 1.
        HdriReadHeader(header, kHeaderSize, foreign, h);
        headerSize = kHeaderSize;
        break;
    }
    default:
        takeHeader = false;
        break;
    }

    if (h.width < 0 || h.height < 0)
        return kErrInvalidFormat;
    const uint64_t count = uint64_t(h.width) * uint64_t(h.height);
    // With a version 3 header cut short, start can lie beyond size. That is accepted only when
    // there are no pixels, and the offset is then held at size at the end.
    const uint64_t start = uint64_t(offset) + headerSize;
    // Every pixel must lie in the record before anything is allocated or taken.
    if (count != 0 && (start > size || (uint64_t(size) - start) / kPixelSize < count))
        return kErrInvalidFormat;
    // Versions 1 and 2 with an empty size end up with no pixel array at all. A version 3 record of
    // 0 x 0 gets an empty array instead, so HasPixels is true while UsablePixelCount is 0.
    const bool noPixels = (version == 1 || version == 2) && count == 0;
    // An image that takes its size has both sides or neither: one side of 0 with the other
    // up to 2^31 holds no pixel yet would size every projection of it.
    if (!noPixels && count == 0 && (h.width != 0 || h.height != 0))
        return kErrInvalidFormat;

    // A new array is filled instead of the current one because copies may share that one. It also
    // lets a failed allocation return before this class's fields have changed.
    std::shared_ptr<CPixels> fresh;
    if (!noPixels) {
        try {
            fresh = std::make_shared<CPixels>(size_t(count));
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        const uint8_t* p = data + start;
        for (uint64_t i = 0; i < count; ++i, p += kPixelSize) {
            float v[4];
            for (int k = 0; k < 4; ++k)
                GetRecordField(p, kPixelSize, uint32_t(4 * k), foreign, v[k]);
            (*fresh)[i] = C3dHDRIColor{HdriPixelByte(v[0]), HdriPixelByte(v[1]), HdriPixelByte(v[2]),
                                       HdriPixelByte(v[3])};
        }
    }

    if (takeHeader) {
        flags = h.flags;
        quality = h.quality;
        intensity = h.intensity;
        effect = h.effect;
        radius = h.radius;
        falloffMode = h.falloffMode;
        std::memcpy(orientation, h.orientation, sizeof orientation);
        saturation = h.saturation;
        backgroundDof = h.backgroundDof;
        shadowIntensity = h.shadowIntensity;
        castShadows = h.castShadows;
        shadowSoftness = h.shadowSoftness;
        transparency = h.transparency;
        specularity = h.specularity;
        if (version == 3) {
            objectNameId = h.objectNameId;
            // Only the low byte counts, so a stored 0x101 becomes 1.
            excludeMode = uint8_t(h.excludeMode);
        } else {
            excludeMode = 1;
        }
    }
    // This clears width and height too, so the new size has to be assigned after it.
    ReleasePixels();
    const uint64_t end = start + kPixelSize * count;
    if (noPixels) {
        offset = uint32_t(start);
        return kNoErr;
    }
    width = h.width;
    height = h.height;
    pixels = std::move(fresh);
    if (end != size)
        objectNameId = 0;
    offset = end > size ? size : uint32_t(end);
    return kNoErr;
}

int32_t C3dHDRImage::Load(C3dEntityStore& store, int32_t id)
{
    // The result is kept and returned at the end; the names and the picture are handled even when
    // the base reports an error.
    const int32_t result = C3dAnimBase::Load(store, id);
    if (objectNameId != 0) {
        STimelineResWriter context;
        context.spoolSystem = &store;
        context.reference = CResRef(CObjectNameSet::kResourceType, objectNameId);
        (void)ReadObjectNameSet(context, objectNames);
    }
    // The tone-mapped picture is rebuilt while flag 0x10 is set; without it there is none.
    if (!TestFlags(kToneMapped))
        ReleasePicture();
    else if (UsablePixelCount() != 0) {
        // The rebuild reports on the program-wide progress indicator, made for it when there
        // is none and removed afterwards.
        CreateGlobalProgress();
        // The outcome is not checked, so a failed rebuild does not change what Load returns.
        ToneMap(&HdriProgressCallback);
        DestroyGlobalProgress();
    }
    return result;
}

int32_t C3dHDRImage::AddResEntries(C3dEntityStore& store)
{
    STimelineResWriter context;
    context.spoolSystem = &store;
    // Starts true so that an image without an id goes straight to getting a free one. An existing
    // id is kept when the store reports it as not taken.
    bool taken = true;
    if (objectNameId != 0) {
        if (int32_t err = store.LookUpResEntry(CResRef(CObjectNameSet::kResourceType, objectNameId), taken))
            return err;
    }
    if (taken) {
        int32_t id = 0;
        if (int32_t err = FindFreeChannelResourceId(store, CObjectNameSet::kResourceType, id))
            return err;
        // WriteRecord stores this id, so it has to be settled before the image's own record is
        // written.
        objectNameId = id;
    }
    context.SetEntry(CObjectNameSet::kResourceType, objectNameId);
    if (int32_t err = WriteObjectNameSet(objectNames, context))
        return err;
    // Reached only once the names are written; an earlier failure returns without marking the
    // store.
    store.MarkHdriEntry();
    return C3dAnimBase::AddResEntries(store);
}

// The caller owns the returned image and must delete it.
C3dHDRImage* CreateHDRImage()
{
    C3dHDRImage* image = NewOrNull_<C3dHDRImage>();
    if (!image)
        return nullptr;
    if (!image->IsValid()) {
        delete image;
        return nullptr;
    }
    // Replaces the constructor's initial flags and intensity with the reset values, so images made
    // here start with intensity 1.
    image->SetDefaults();
    return image;
}

std::ostream& operator<<(std::ostream& os, const C3dHDRImage& image)
{
    // The switch back to decimal keeps hex from sticking to the stream for later integers, and the
    // int cast prints excludeMode as a number, since a uint8_t would come out as a character.
    return os << static_cast<const C3dBase&>(image) << " hdri " << image.width << "x" << image.height
              << " flags 0x" << std::hex << image.flags << std::dec << " intensity " << image.intensity
              << " radius " << image.radius << " exclude " << int(image.excludeMode) << " "
              << image.objectNames;
}
