// Host services: pictures loaded into the document's picture list, new pictures, their pixels
// held for a plug-in, picture textures put on materials, saving pictures, and the texture-map
// query of an export. A picture handle a plug-in hands back must be a picture of the list.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/TypeListPopup.h"
#include "platform/WinShim.h"
#include "quarn/files/PluginHostMaps.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/PictTexture.h"
#include "quarn/math/34Matrix.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/MapList.h"
#include "quarn/shell/DocWindow.h"

namespace {

// Caps the cost of the alpha test whatever the picture's size: a 4096 by 4096 picture has about
// 16.8 million pixels, but at most 10000 of them are read.
constexpr uint32_t kImageServicesSamples = 10000;
// The material channel of each of the ten map kinds.
constexpr int32_t kImageServicesMapChannels[PluginExportRecord::kMapKinds] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11};
// The pictures the map renderer made for plug-ins, until HostFreeTextureMaps.
std::vector<C3dCImage*> gImageServicesRenderedMaps;

int32_t ImageServicesAttributes(C3dObject* object, SAttributeEntry (&entries)[kAttributeListEntries]);
// The seed of the alpha samples: the same picture gives the same answer on every run.
constexpr uint32_t kImageServicesSeed = 0x51A7A;

// The list entry of a picture handle, or null when the handle is none of the list's pictures.
SImageListEntry* ImageServicesEntry(const void* image)
{
    // The handle is only compared with the pointers in the list and is not dereferenced, so a
    // stale or made-up address gives null here instead of a bad read. Callers use the picture only
    // after this look-up has found it.
    if (!gPictureList || !image)
        return nullptr;
    for (uint32_t i = 0; i < gPictureList->Used(); ++i)
        if (static_cast<const void*>(gPictureList->GetEntry(i)->picture) == image)
            return gPictureList->GetEntry(i);
    return nullptr;
}

// The first entry whose name matches exactly, case included. Entry names are cut to kNameSize - 1
// characters, so callers cut the name they look for in the same way; a longer one would not match
// its own entry.
SImageListEntry* ImageServicesEntryNamed(const std::string& name)
{
    if (!gPictureList)
        return nullptr;
    for (uint32_t i = 0; i < gPictureList->Used(); ++i)
        if (name == gPictureList->GetEntry(i)->name)
            return gPictureList->GetEntry(i);
    return nullptr;
}

// Describes a list picture in the plug-in's record. The pixels stay null because no hold is taken
// here: a plug-in gets them through HostLockImage, which reads null as "not locked yet". An entry
// without an image reports 0 by 0.
void ImageServicesFill(PluginImageRecord& record, const SImageListEntry& entry)
{
    CImage* image = entry.picture ? entry.picture->Image() : nullptr;
    record.valid = 1;
    record.width = image ? int32_t(image->UnitsPerRow()) : 0;
    record.height = image ? int32_t(image->TotalRows()) : 0;
    record.pixels = nullptr;
    record.image = entry.picture;
    std::snprintf(record.name, sizeof record.name, "%s", entry.name);
}

// The pixel at (x, y) of a held image.
uint32_t& ImageServicesPixel(CImage& image, uint32_t x, uint32_t y)
{
    // The row is found in bytes and the column in 32-bit pixels, since a row may be longer than
    // its visible pixels. With 16 bytes per row, (2, 3) lies at byte 3 * 16 + 2 * 4 = 56. The
    // image must be held while the reference is in use, and neither coordinate is checked.
    auto* base = reinterpret_cast<uint8_t*>(image.Get());
    return reinterpret_cast<uint32_t*>(base + size_t(y) * image.BytesPerRow())[x];
}

// Whether every one of up to 10000 sampled pixels has alpha 0 (wanted: true) or alpha 255.
bool ImageServicesAllSampled(CImage& image, uint32_t alpha)
{
    const uint32_t w = image.UnitsPerRow(), h = image.TotalRows();
    // An empty picture answers false for either alpha, which also keeps the remainders below from
    // dividing by zero.
    if (!w || !h)
        return false;
    // The seed object is local and starts from the constant on each call, so the positions depend
    // on the picture's size alone. Positions may repeat, and the first pixel with another alpha
    // ends the test.
    CRndSeed seed(kImageServicesSeed);
    for (uint32_t i = 0; i < kImageServicesSamples; ++i) {
        const uint32_t x = CRandom::uint32_(seed) % w;
        const uint32_t y = CRandom::uint32_(seed) % h;
        if ((ImageServicesPixel(image, x, y) >> 24) != alpha)
            return false;
    }
    return true;
}

// Rewrites the picture in place, pixel by pixel. The caller must hold the image for the whole
// walk. The change is a plain function pointer, so a lambda passed here cannot capture anything.
void ImageServicesEachPixel(CImage& image, uint32_t (*change)(uint32_t))
{
    for (uint32_t y = 0; y < image.TotalRows(); ++y)
        for (uint32_t x = 0; x < image.UnitsPerRow(); ++x) {
            uint32_t& p = ImageServicesPixel(image, x, y);
            p = change(p);
        }
}

// Turns a failure of the image loader or the picture list into a plug-in code. It is meant for
// failures only: kNoErr has no case and would come out as kPlugErrFailed, so callers test for
// success first.
int32_t ImageServicesLoadCode(int32_t code)
{
    switch (code) {
    case kErrOutOfMemory:
        return kPlugErrMemory;
    case kErrFileNotFound:
        return kPlugErrNotFound;
    case kErrDamagedMedia:
        return kPlugErrFile;
    case kStatusCancelled:
        return kPlugErrCancelled;
    default:
        return kPlugErrFailed;
    }
}

// The file name of a path without its folder and extension.
std::string ImageServicesPictureName(const char* path)
{
    // "/maps/wood.old.png" becomes "wood.old": only the last extension goes. A dot in first place
    // is kept, so ".png" stays ".png" and does not become an empty name. The result is cut to the
    // length a list entry can store, so that it can be found again by name.
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.substr(0, SImageListEntry::kNameSize - 1);
}

// Paths exactly as the plug-in passed them. HostLoadImage compares them as text, so two spellings
// of one file count as two pictures.
std::vector<std::string> gDeclinedPictures;

// Loads a picture file into the document's list and describes it in the record. The steps run from
// cheap to costly: the list is searched by name, then the declined paths, and only then is the
// loader called, which may ask the user for a missing file.
int32_t HostLoadImage(PluginDoc doc, const char* path, PluginImageRecord* record)
{
    if (!PlugInDocument(doc))
        return kPlugErrNoDocument;
    if (!path)
        return kPlugErrNullArg;
    if (!record)
        return kPlugErrNullRecord;
    if (!gPictureList)
        return kPlugErrFailed;
    const std::string name = ImageServicesPictureName(path);
    // The name without folder and extension identifies a picture, so "/a/wood.png" gives the entry
    // already listed as "wood" without touching the disk. This still works when the file has since
    // gone.
    if (SImageListEntry* entry = ImageServicesEntryNamed(name)) {
        ImageServicesFill(*record, *entry);
        return kPlugOk;
    }
    CFileSp spec;
    if (spec.Set(path) != kNoErr)
        return kPlugErrNotFound;
    // A missing picture that the user did not give when asked is not asked for again: many
    // materials of one model often name the same picture.
    const bool missing = access(path, R_OK) != 0;
    if (missing && std::find(gDeclinedPictures.begin(), gDeclinedPictures.end(), path) != gDeclinedPictures.end())
        return kPlugErrCancelled;
    CImage* image = nullptr;
    const int32_t loaded = imGt::LoadImageA(&spec, image);
    // The loader can report success and yet leave no image, so both are tested. The zero code is
    // then reported as "not found", because ImageServicesLoadCode has no case for success.
    if (loaded != kNoErr || !image) {
        delete image;
        if (missing) {
            // Remembering the path is optional: if memory runs out here the load still returns its
            // own failure, and the user may merely be asked again. No exception may pass into the
            // plug-in that called.
            try {
                gDeclinedPictures.emplace_back(path);
            } catch (const std::bad_alloc&) {
            }
        }
        return loaded ? ImageServicesLoadCode(loaded) : kPlugErrNotFound;
    }
    {
        // The pixels can be read and changed only while held. The inner block ends the hold before
        // the image is handed to AdoptDocumentPicture.
        CHolder holder(image);
        if (!holder.IsHeld()) {
            delete image;
            return kPlugErrMemory;
        }
        // A picture whose samples are all transparent was saved without alpha: it is shown opaque.
        if (ImageServicesAllSampled(*image, 0))
            ImageServicesEachPixel(*image, [](uint32_t p) { return p | 0xFF000000u; });
    }
    C3dCImage* picture = AdoptDocumentPicture(image);
    if (!picture)
        return kPlugErrMemory;
    std::snprintf(picture->name, sizeof picture->name, "%s", name.c_str());
    // The use that came with the adopted picture is dropped before the result is tested, so both
    // outcomes give it up. After that the local pointer is not used again; the record is filled
    // from the list's entry.
    const int32_t added = gPictureList->Add(picture, name.c_str());
    CPictureHolder::DropUse(picture);
    if (added != kNoErr)
        return ImageServicesLoadCode(added);
    // Relies on Add putting the new entry at the end of the list.
    ImageServicesFill(*record, *gPictureList->GetEntry(gPictureList->Used() - 1));
    return kPlugOk;
}

// The record is input and output: its width and height give the wanted size, and it is then filled
// from the entry. When the name is already in the list that picture is returned, the wanted size
// is not looked at, and the record receives the existing one's size.
int32_t HostNewImage(PluginDoc doc, const char* name, PluginImageRecord* record)
{
    if (!PlugInDocument(doc))
        return kPlugErrNoDocument;
    if (!record)
        return kPlugErrNullRecord;
    if (!gPictureList || !HostPresent())
        return kPlugErrFailed;
    std::string chosen;
    if (name) {
        chosen = std::string(name, strnlen(name, SImageListEntry::kNameSize - 1));
        if (SImageListEntry* entry = ImageServicesEntryNamed(chosen)) {
            ImageServicesFill(*record, *entry);
            return kPlugOk;
        }
    } else {
        // The empty name forces the first pass, so numbering starts at "Texture Image 1" and goes
        // up until a name is free. With 1 and 2 taken, the result is "Texture Image 3".
        for (uint32_t n = 1; chosen.empty() || ImageServicesEntryNamed(chosen); ++n)
            chosen = "Texture Image " + std::to_string(n);
    }
    // At most 2^26 pixels: 8192 by 8192 is exactly the limit and passes, 8192 by 8193 is refused.
    // The product is formed in 64 bits, since two large 32-bit sides would overflow before the
    // comparison.
    if (record->width <= 0 || record->height <= 0 || int64_t(record->width) * record->height > (int64_t(1) << 26))
        return kPlugErrBadSize;
    C3dCImage* picture = nullptr;
    if (NewPictureInList(HostScratchSpool(), uint32_t(record->width), uint32_t(record->height), picture) !=
        kNoErr)
        return kPlugErrMemory;
    // NewPictureInList has put the picture into the list, so its entry is found by pointer. The
    // name goes to both the entry and the picture: look-ups read the entry's, while AddPictTexture
    // names textures after the picture's.
    SImageListEntry* entry = ImageServicesEntry(picture);
    std::snprintf(entry->name, sizeof entry->name, "%s", chosen.c_str());
    std::snprintf(picture->name, sizeof picture->name, "%s", chosen.c_str());
    ImageServicesFill(*record, *entry);
    return kPlugOk;
}

int32_t HostReleaseImage(PluginDoc doc, PluginImageRecord* record)
{
    if (!PlugInDocument(doc))
        return kPlugErrNoDocument;
    if (!record)
        return kPlugErrNullArg;
    if (!record->image)
        return kPlugErrWrongType;
    // The handle must be found in the list before it is cast. It was stored from a C3dCImage
    // pointer, so it is turned back into that type first and only then into the base the list
    // takes; going straight from the untyped pointer to the base could give a wrong address.
    // Rendered maps are not accepted here; HostFreeTextureMaps gives those back.
    if (!ImageServicesEntry(record->image))
        return kPlugErrNotFound;
    (void)gPictureList->Remove(static_cast<const CPictureHolder*>(static_cast<C3dCImage*>(record->image)));
    record->pixels = nullptr;
    record->image = nullptr;
    return kPlugOk;
}

// Rendered maps are kept in their own vector and not added to the picture list, so they need this
// second look-up. Like the first, it compares addresses only.
C3dCImage* ImageServicesRendered(const void* image)
{
    for (C3dCImage* picture : gImageServicesRenderedMaps)
        if (image && static_cast<const void*>(picture) == image)
            return picture;
    return nullptr;
}

// The picture of a record, when it is one of the list's or a rendered map.
C3dCImage* ImageServicesPicture(const PluginImageRecord* record)
{
    if (!record)
        return nullptr;
    SImageListEntry* entry = ImageServicesEntry(record->image);
    return entry ? entry->picture : ImageServicesRendered(record->image);
}

// Holds the picture's pixels and puts their address into the record. The record's pixels field is
// the mark of the lock: a second call with the same record takes no second hold, while another
// record of the same picture takes its own. Maps from HostRenderTextureMaps arrive with the field
// set and are already held.
int32_t HostLockImage(PluginDoc doc, PluginImageRecord* record)
{
    if (!PlugInDocument(doc))
        return kPlugErrNoDocument;
    if (!record)
        return kPlugErrNullArg;
    C3dCImage* picture = ImageServicesPicture(record);
    if (!picture || !picture->Image())
        return kPlugErrWrongType;
    if (!record->pixels) {
        if (!picture->Image()->Hold())
            return kPlugErrMemory;
        record->pixels = reinterpret_cast<uint32_t*>(picture->Image()->Get());
    }
    return kPlugOk;
}

int32_t HostUnlockImage(PluginDoc doc, PluginImageRecord* record)
{
    if (!PlugInDocument(doc))
        return kPlugErrNoDocument;
    if (!record)
        return kPlugErrNullArg;
    C3dCImage* picture = ImageServicesPicture(record);
    if (!picture || !picture->Image())
        return kPlugErrWrongType;
    // Without pixels in the record there is no hold to give back, and the call succeeds. The field
    // is cleared before the release, so the record counts as unlocked even when the release fails
    // and a full disk is reported.
    if (record->pixels) {
        record->pixels = nullptr;
        if (!picture->Image()->Release(true, false))
            return kPlugErrDiskFull;
    }
    return kPlugOk;
}

// Makes alpha from brightness. An unknown picture, one without an image or one that cannot be held
// is left alone and still reported as success; only a null record is an error.
int32_t HostMakeAlphaFromColor(PluginImageRecord* record, uint8_t force)
{
    if (!record)
        return kPlugErrNullArg;
    C3dCImage* picture = ImageServicesPicture(record);
    if (!picture || !picture->Image())
        return kPlugOk;
    CImage& image = *picture->Image();
    CHolder holder(&image);
    if (!holder.IsHeld())
        return kPlugOk;
    // Unless forced, only a picture whose samples are all opaque is changed, so that transparency
    // it already carries is not overwritten.
    if (!force && !ImageServicesAllSampled(image, 255))
        return kPlugOk;
    ImageServicesEachPixel(image, [](uint32_t p) {
        // The plain mean of red, green and blue: 0xFF306090 gives (48 + 96 + 144) / 3 = 96 = 0x60
        // and becomes 0x60306090. The mean cannot exceed 255, so it fits the alpha byte, and the
        // colour itself is unchanged.
        const uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
        return (p & 0x00FFFFFFu) | grey << 24;
    });
    return kPlugOk;
}

// The picture texture of a document picture, with the mapping of the record.
struct SImageServicesChannelBit {
    // One bit of the mapping's channel word and the material channel it selects.
    uint32_t bit;
    int32_t channel;
};
// The bits do not run on without a gap: 0x100 has no entry here and selects nothing.
// HostApplyImage tells colour channels from value channels by comparing the channel number with
// kMatTransC, so a new entry must respect that order.
constexpr SImageServicesChannelBit kImageServicesChannels[] = {
    {0x1, kMatAmbient},   {0x2, kMatAmbientC}, {0x4, kMatDiffuse},   {0x8, kMatDiffuseC},
    {0x10, kMatSpecular}, {0x20, kMatSpecularC}, {0x40, kMatTrans},  {0x80, kMatTransC},
    {0x200, kMatSpecExp}, {0x400, kMatReflect}, {0x800, kMatMetallic}, {0x1000, kMatBump},
};

// The top four bits of the channel word carry the combination mode. When several are set the
// lowest wins: 0x30000000 gives 0x10000000. None set gives 0.
uint32_t ImageServicesCombination(uint32_t channels)
{
    for (uint32_t mode : {0x10000000u, 0x20000000u, 0x40000000u, 0x80000000u})
        if (channels & mode)
            return mode;
    return 0;
}

// Puts the texture in the channel's first place after releasing the textures it had. Each channel
// takes a reference of its own, so one texture can serve several. It is a template because colour
// and value channels are records of different types.
template <class R>
void ImageServicesPutTexture(R& record, CBaseTexture* texture, uint32_t mode)
{
    ReleaseComponentTextures(record);
    record.components[0] = texture;
    MaterialTextureOps().Reference(texture);
    record.blendMode = int32_t(mode);
}

// Puts one new picture texture, with the mapping's placement, on each material channel the mapping
// selects. Object, record, mapping, material and picture are all checked before the texture is
// made, so a refused request leaves the material as it was.
int32_t HostApplyImage(PluginDoc doc, PluginObject handle, PluginImageRecord* record,
                       const PluginTextureMapping* mapping)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    if (!record)
        return kPlugErrNullArg;
    if (!mapping)
        return kPlugErrNullRecord;
    auto* material = dynamic_cast<C3dMaterial*>(object->Material());
    if (!material || !material->IsValid())
        return kPlugErrWrongType;
    C3dCImage* picture = ImageServicesPicture(record);
    if (!picture)
        return kPlugErrNotFound;
    CPictTexture* texture = nullptr;
    if (AddPictTexture(picture, document->Database(), texture) != kNoErr || !texture)
        return kPlugErrMemory;
    texture->mapping.mode = mapping->mapping[0];
    texture->mapping.flags = mapping->mapping[1];
    C34Matrix turn;
    // The plug-in's three angles are turned into a matrix, applied as X, Y, Z, and the texture's
    // rotation is set from that. Of the six transform numbers the first three are the scale and
    // the last three the offset.
    turn.SetEulerAnglesXYZ(C3dVector(mapping->rotation[0], mapping->rotation[1], mapping->rotation[2]));
    texture->rotation.SetFromMatrix33(turn);
    texture->scale = C3dVector(mapping->transform[0], mapping->transform[1], mapping->transform[2]);
    texture->offset = C3dVector(mapping->transform[3], mapping->transform[4], mapping->transform[5]);
    const uint32_t mode = ImageServicesCombination(mapping->channels);
    bool taken = false;
    for (const SImageServicesChannelBit& c : kImageServicesChannels) {
        if (!(mapping->channels & c.bit))
            continue;
        // Selected channels share the one texture: 0x4 and 0x10 together put it on two channels
        // with two references. The mark decides below whether anything owns it.
        taken = true;
        if (c.channel <= kMatTransC)
            ImageServicesPutTexture(material->ColorChannel(c.channel), texture, mode);
        else
            ImageServicesPutTexture(material->ValueChannel(c.channel), texture, mode);
        // The transparency channel also needs material flag 0x8; the other channels leave the
        // flags alone.
        if (c.bit == 0x40)
            material->SetFlag(0x8, true);
    }
    // The channels hold the texture's references; a texture no channel took goes again.
    if (!taken)
        MaterialTextureOps().Dispose(texture);
    // Both calls come after the loop because they concern the material as a whole, with its
    // channels in their final state.
    material->UpdateTexturedFlag();
    material->RebindChannelTextures();
    return kPlugOk;
}

// Writes a list picture or a rendered map to the path. The record's extension chooses the format,
// not the path's; without one the file is written as ".bmp" with option 0, and the record's own
// option is ignored.
int32_t HostSaveImage(PluginImageRecord* record, const char* path)
{
    if (!record)
        return kPlugErrNullArg;
    if (!path)
        return kPlugErrNullRecord;
    C3dCImage* picture = ImageServicesPicture(record);
    if (!picture || !picture->Image())
        return kPlugErrWrongType;
    // The record's extension may fill its field without a closing zero. The copy has one byte more
    // and starts as zeros, so it always ends properly.
    char extension[sizeof record->extension + 1] = {};
    std::memcpy(extension, record->extension, strnlen(record->extension, sizeof record->extension));
    const bool plain = !extension[0];
    CFileSp spec;
    if (spec.Set(path) != kNoErr)
        return kPlugErrFile;
    const int32_t saved = imGt::SaveImage(&spec, picture->Image(), plain ? ".bmp" : extension,
                                          plain ? 0 : record->formatOption, nullptr);
    if (saved == kNoErr)
        return kPlugOk;
    if (saved == kErrOutOfMemory)
        return kPlugErrMemory;
    return saved == kErrDamagedMedia || saved == kErrDiskFull ? kPlugErrFile : kPlugErrFailed;
}

// The entry for the table: it makes sure that the handle is an object of the current document
// before HostGetTextureMapSizes works with it.
int32_t HostGetTextureMapSizesChecked(PluginObject handle, PluginImageRecord maps[10])
{
    C3dObject* object = static_cast<C3dObject*>(handle);
    CPlugInDocHost* host = PlugInDocHost();
    C3dDocument* document = host ? host->Document() : nullptr;
    if (!object || !document || !IsPlugInObject(*document, object))
        return kPlugErrNullObject;
    return HostGetTextureMapSizes(object, maps);
}

// The maps the object's material would produce: the attribute list of a mesh or terrain.
int32_t ImageServicesMapQuery(C3dObject* object, SPluginMapSizes& sizes)
{
    // Map kinds and material channels are numbered differently, so the table translates: kind 3
    // reads entry 5, for example. This query answers 0 for success and 1 for failure, not the
    // plug-in codes. An object that is neither mesh nor terrain succeeds with no map wanted.
    SAttributeEntry entries[kAttributeListEntries];
    if (ImageServicesAttributes(object, entries) != kPlugOk)
        return 1;
    for (int k = 0; k < PluginExportRecord::kMapKinds; ++k) {
        const SAttributeEntry& e = entries[kImageServicesMapChannels[k]];
        sizes.wanted[k] = e.wanted;
        sizes.width[k] = e.width;
        sizes.height[k] = e.height;
    }
    return 0;
}

// The object behind a handle, or null when there is no host, no document, or the object is not in
// that document. The cast alone proves nothing; the result may be used only because of the check.
C3dObject* ImageServicesMapObject(PluginObject handle)
{
    CPlugInDocHost* host = PlugInDocHost();
    C3dDocument* document = host ? host->Document() : nullptr;
    auto* object = static_cast<C3dObject*>(handle);
    return object && document && IsPlugInObject(*document, object) ? object : nullptr;
}

// The object's attribute list (meshes and terrains bake maps; other objects none): 0 or 10024.
int32_t ImageServicesAttributes(C3dObject* object, SAttributeEntry (&entries)[kAttributeListEntries])
{
    // Cleared first, so that an object without maps returns an empty list and not what the
    // caller's array held before.
    for (SAttributeEntry& e : entries)
        e = SAttributeEntry{};
    if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(object))
        return mesh->GetAttributeList(entries) == kNoErr ? kPlugOk : kPlugErrFailed;
    if (auto* terrain = dynamic_cast<C3dHeightField*>(object))
        return terrain->GetAttributeList(entries) == kNoErr ? kPlugOk : kPlugErrFailed;
    return kPlugOk;
}

// Bakes the wanted maps and hands them over with their pixels already held. The records ask and
// answer: valid, size and flags state the wish, and afterwards valid marks the maps that were
// really delivered. The pictures remain in gImageServicesRenderedMaps until HostFreeTextureMaps
// takes them back.
int32_t HostRenderTextureMaps(PluginObject handle, PluginImageRecord maps[10], int32_t size, PluginImageRecord* extra)
{
    C3dObject* object = ImageServicesMapObject(handle);
    if (!object)
        return kPlugErrNullObject;
    if (!maps)
        return kPlugErrNullArg;
    SAttributeEntry entries[kAttributeListEntries] = {};
    SAttributeEntry extraEntry;
    constexpr int32_t kMostMapSide = 8192;
    // Takes over one wish. Sides must lie between 1 and 8192; a map outside that is not baked and
    // is no error. The low two bits of the flags give the orientation. Clearing valid here means
    // that only a delivered map has it set at the end.
    auto want = [](SAttributeEntry& e, PluginImageRecord& r) {
        e.wanted = r.valid && r.width > 0 && r.height > 0 && r.width <= kMostMapSide && r.height <= kMostMapSide;
        e.width = r.width;
        e.height = r.height;
        e.orientation = r.flags & 3u;
        r.valid = 0;
    };
    for (int k = 0; k < PluginExportRecord::kMapKinds; ++k)
        want(entries[kImageServicesMapChannels[k]], maps[k]);
    // Must be read before the wish is taken over, since that clears the extra record's valid mark;
    // the later steps use this copy.
    const bool extraWanted = extra && extra->valid;
    if (extraWanted)
        want(extraEntry, *extra);
    // An object that is neither mesh nor terrain bakes nothing: the code stays at success, and all
    // records come back not valid.
    int32_t baked = kNoErr;
    if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(object))
        baked = mesh->BakeAttributeMaps(entries, size, extraWanted ? &extraEntry : nullptr);
    else if (auto* terrain = dynamic_cast<C3dHeightField*>(object))
        baked = terrain->RenderAttributeMaps(entries, 0, extraWanted ? &extraEntry : nullptr);
    if (baked != kNoErr)
        return baked == kStatusCancelled ? kPlugErrCancelled : kPlugErrMemory;
    int32_t result = kPlugOk;
    // Hands one baked picture to the plug-in. The entry's pointer is cleared once the picture is
    // adopted, so the clean-up loop at the end does not delete it again. A failure undoes this one
    // map and sets the result, while the other maps are still delivered, so a memory error can
    // come with some valid records.
    auto take = [&result](SAttributeEntry& e, PluginImageRecord& r) {
        if (!e.picture)
            return;
        C3dCImage* picture = AdoptDocumentPicture(e.picture);
        e.picture = nullptr;
        if (!picture || !picture->Image()->Hold()) {
            CPictureHolder::DropUse(picture);
            result = kPlugErrMemory;
            return;
        }
        try {
            gImageServicesRenderedMaps.push_back(picture);
        } catch (const std::bad_alloc&) {
            // Undone in reverse order: first the hold, then the use, as the picture may be gone
            // once its use is dropped.
            picture->Image()->Release(false, false);
            CPictureHolder::DropUse(picture);
            result = kPlugErrMemory;
            return;
        }
        r.valid = 1;
        r.width = int32_t(picture->Image()->UnitsPerRow());
        r.height = int32_t(picture->Image()->TotalRows());
        r.pixels = reinterpret_cast<uint32_t*>(picture->Image()->Get());
        r.image = picture;
    };
    for (int k = 0; k < PluginExportRecord::kMapKinds; ++k)
        take(entries[kImageServicesMapChannels[k]], maps[k]);
    if (extraWanted)
        take(extraEntry, *extra);
    // Pictures of channels outside the ten kinds are not handed over.
    for (SAttributeEntry& e : entries)
        delete e.picture;
    return result;
}

// The record's extension, ".bmp" when it is empty.
std::string ImageServicesExtension(const PluginImageRecord& r)
{
    const std::string extension(r.extension, strnlen(r.extension, sizeof r.extension));
    return extension.empty() ? ".bmp" : extension;
}

// Writes the name with the record's own extension in place of the one it had. A dot counts only
// after the last slash: with an empty extension "maps/wall.png" becomes "maps/wall.bmp", and
// "maps.v2/wall" becomes "maps.v2/wall.bmp" with its folder intact.
void ImageServicesName(PluginImageRecord& r, const char* name)
{
    std::string text(name, strnlen(name, SMapEntry::kNameSize));
    const size_t slash = text.rfind('/');
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    std::snprintf(r.name, sizeof r.name, "%s", (text + ImageServicesExtension(r)).c_str());
}

// Names the maps without baking them. All ten records get a name, whether valid or not, and their
// extension fields are read, so the plug-in sets those beforehand. The extra record is named only
// when it is marked valid.
int32_t HostGetTextureMapNames(PluginObject handle, PluginImageRecord maps[10], int32_t a, const char* baseName,
                               PluginImageRecord* extra)
{
    C3dObject* object = ImageServicesMapObject(handle);
    if (!object)
        return kPlugErrNullObject;
    if (!maps)
        return kPlugErrNullArg;
    SMapList list;
    SMapEntry height;
    const bool withExtra = extra && extra->valid;
    // The base name is copied into a buffer of the map name's size and cut to fit. A null base
    // stays null for NameMaps and is not turned into an empty name.
    char base[SMapEntry::kNameSize] = {};
    if (baseName)
        std::snprintf(base, sizeof base, "%s", baseName);
    if (object->NameMaps(&list, a, baseName ? base : nullptr, withExtra ? &height : nullptr) != kNoErr)
        return kPlugErrFailed;
    for (int k = 0; k < PluginExportRecord::kMapKinds; ++k)
        ImageServicesName(maps[k], list.entries[kImageServicesMapChannels[k]].name);
    if (withExtra)
        ImageServicesName(*extra, height.name);
    return kPlugOk;
}

int32_t HostSaveImage(PluginImageRecord* record, const char* path);

// Saves the valid maps next to the file the path names. They are gathered first so that the
// progress has its total. The first failure or a cancel ends the run, and files written up to then
// stay.
int32_t HostSaveTextureMaps(PluginImageRecord maps[10], const char* path, PluginImageRecord* extra)
{
    if (!maps)
        return kPlugErrNullArg;
    if (!path)
        return kPlugErrNullRecord;
    std::vector<PluginImageRecord*> records;
    for (int k = 0; k < PluginExportRecord::kMapKinds; ++k)
        if (maps[k].valid)
            records.push_back(&maps[k]);
    if (extra && extra->valid)
        records.push_back(extra);
    std::string folder = path;
    // Keeps everything up to and including the last slash: "out/model.obj" gives "out/", and
    // "model.obj" gives an empty folder, that is, the current one.
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    for (size_t i = 0; i < records.size(); ++i) {
        CPlugInDocHost* host = PlugInDocHost();
        // Progress is reported before each file, so the first call says 0 of the total; any answer
        // other than 0 cancels.
        if (host && PlugInHostTable() && PlugInHostTable()->HostShowProgress(nullptr, int32_t(i), int32_t(records.size())))
            return kPlugErrCancelled;
        PluginImageRecord& r = *records[i];
        std::string name(r.name, strnlen(r.name, sizeof r.name));
        // Only the bare name is used, so a folder in the record's name cannot lead the file
        // elsewhere: "maps/wall.png" is saved as "wall" plus the record's extension. A name with
        // nothing before its dot ends the run as failed.
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
        if (name.empty())
            return kPlugErrFailed;
        const std::string target = folder + name + ImageServicesExtension(r);
        if (const int32_t err = HostSaveImage(&r, target.c_str()))
            return err;
    }
    return kPlugOk;
}

// The counterpart of HostRenderTextureMaps, which also accepts records of list pictures: a
// rendered map loses its use, a list picture is removed from the list. Each record's handle is
// cleared, so a second call with the same records does nothing.
int32_t HostFreeTextureMaps(PluginImageRecord maps[10], PluginImageRecord* extra)
{
    if (!maps)
        return kPlugErrNullArg;
    auto release = [](PluginImageRecord& r) {
        // Only pictures of the list are released; anything else a plug-in wrote is cleared.
        if (C3dCImage* picture = ImageServicesPicture(&r)) {
            // The hold is given back while the picture surely still exists; dropping its use or
            // removing it from the list may end it.
            if (r.pixels && picture->Image())
                picture->Image()->Release(false, false);
            if (ImageServicesRendered(picture)) {
                // The pointer leaves the vector before the use is dropped, so the vector never
                // names a picture that is gone. If a second record shows the same map, it is no
                // longer found and is only cleared.
                std::erase(gImageServicesRenderedMaps, picture);
                CPictureHolder::DropUse(picture);
            } else {
                (void)gPictureList->Remove(static_cast<const CPictureHolder*>(picture));
            }
        }
        r.pixels = nullptr;
        r.image = nullptr;
    };
    for (int i = 0; i < PluginExportRecord::kMapKinds; ++i)
        release(maps[i]);
    if (extra)
        release(*extra);
    return kPlugOk;
}

// The image library's file-type menu; the chosen type's description, extension and option
// into the caller's fields.
int32_t HostChooseImageType(char* name, int32_t nameSize, char* extension, int32_t* option)
{
    // Returns success even when the user chooses nothing. The plug-in recognises that by the empty
    // extension and the option 0; the name field is then left as it was. The extension buffer must
    // have room for 8 bytes.
    CImLink_TypeListPopup popup(0);
    char chosenExtension[8] = {};
    if (popup.DoTypeListPopup(nullptr) == kNoErr && popup.Descriptor() && popup.Extension(chosenExtension)) {
        if (name && nameSize > 0)
            std::snprintf(name, size_t(nameSize), "%s", popup.Descriptor());
        if (extension)
            std::snprintf(extension, 8, "%s", chosenExtension);
        if (option)
            *option = int32_t(popup.Compression());
        return kPlugOk;
    }
    if (extension)
        extension[0] = 0;
    if (option)
        *option = 0;
    return kPlugOk;
}

} // namespace

// For callers outside this namespace. It finds pictures of the list only; a rendered map gives
// null. The image is returned without a hold.
CImage* PlugInPictureImage(const void* picture)
{
    SImageListEntry* entry = ImageServicesEntry(picture);
    return entry && entry->picture ? entry->picture->Image() : nullptr;
}

// Returns the program's own result codes, not the plug-in ones, so HostApplyImage translates the
// failure. Without a database the id is 0, and without a picture the texture gets no name.
int32_t AddPictTexture(C3dCImage* picture, C3dBaseSys* database, CPictTexture*& out)
{
    out = NewPictTexture();
    if (!out)
        return kErrOutOfMemory;
    out->SetPicture(picture);
    // A provisional id no other entity holds, as for any entity that joins without one.
    out->SetResourceId(database ? database->NewEntityId() : 0);
    if (picture)
        out->SetName(picture->name);
    return kNoErr;
}

void FillImageServices(PluginHostTable& t)
{
    // Set only when no query is there yet, so one installed earlier stays and filling a second
    // table changes nothing.
    if (!gObjectMapQuery)
        gObjectMapQuery = ImageServicesMapQuery;
    t.HostRenderTextureMaps = HostRenderTextureMaps;
    t.HostGetTextureMapNames = HostGetTextureMapNames;
    t.HostSaveTextureMaps = HostSaveTextureMaps;
    t.HostLoadImage = HostLoadImage;
    t.HostNewImage = HostNewImage;
    t.HostReleaseImage = HostReleaseImage;
    t.HostApplyImage = HostApplyImage;
    t.HostMakeAlphaFromColor = HostMakeAlphaFromColor;
    t.HostLockImage = HostLockImage;
    t.HostUnlockImage = HostUnlockImage;
    // The checked version goes into the table, so that a plug-in's handle is tested before it is
    // used.
    t.HostGetTextureMapSizes = HostGetTextureMapSizesChecked;
    t.HostFreeTextureMaps = HostFreeTextureMaps;
    t.HostSaveImage = HostSaveImage;
    t.HostChooseImageType = HostChooseImageType;
}

void ForgetDeclinedPictures() { gDeclinedPictures.clear(); }
