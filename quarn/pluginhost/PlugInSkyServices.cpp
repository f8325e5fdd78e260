// Host services: path vertices, animation keys, and the sky's ambient light and star field.

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/render/PreviewRender.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/terrain/HeightField.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/StarField.h"

namespace {

// Resolves a handle to a path for the path services. The result is non-null exactly when code is
// kPlugOk, so callers test the pointer and pass the code on.
C3dPath* SkyServicesPath(PluginDoc doc, PluginObject handle, int32_t& code)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document) {
        code = kPlugErrNoDocument;
        return nullptr;
    }
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return nullptr;
    auto* path = dynamic_cast<C3dPath*>(object);
    // Both the class and the type code must match: an object that is a C3dPath by class but
    // carries another type code is refused too.
    if (!path || object->TypeCode() != FourCC("path"))
        code = kPlugErrWrongType;
    return code == kPlugOk ? path : nullptr;
}

// Hands out the address of the path's own vertex store, not a copy, so it is good only while the
// path lives. An empty path is no error: the plug-in gets kPlugOk and a null.
int32_t HostGetPathData(PluginDoc doc, PluginObject handle, void** out)
{
    int32_t code = kPlugOk;
    C3dPath* path = SkyServicesPath(doc, handle, code);
    if (!path)
        return code;
    if (!out)
        return kPlugErrNullArg;
    *out = path->VertexCount() ? static_cast<void*>(&path->vertices) : nullptr;
    return kPlugOk;
}

void SkyServicesVector(const C3dVector& v, float* out)
{
    out[0] = float(v.x);
    out[1] = float(v.y);
    out[2] = float(v.z);
}

// Copies one vertex into the plug-in's record. A negative index is refused before the document or
// handle is looked at; in a path of 4 vertices 0 to 3 are valid, and 4 answers kPlugErrNotFound.
int32_t HostGetPathPoint(PluginDoc doc, PluginObject handle, int32_t index, PluginPathPoint* out)
{
    if (index < 0)
        return kPlugErrNegativeIndex;
    int32_t code = kPlugOk;
    C3dPath* path = SkyServicesPath(doc, handle, code);
    if (!path)
        return code;
    if (!out)
        return kPlugErrNullArg;
    CPathVertex v;
    if (uint32_t(index) >= path->VertexCount() || path->GetVertex(uint32_t(index), v) != kNoErr)
        return kPlugErrNotFound;
    SkyServicesVector(v.inHandle, out->tangent1);
    SkyServicesVector(v.outHandle, out->tangent2);
    out->flags = int32_t(v.flags);
    const C3dLocation& l = v.location;
    // This order is shared with HostSetPathPoint, which reads the six floats back by position, so
    // the two must change together. The sixth is a whole number carried as a float, exact up to
    // 16777216.
    const float values[6] = {l.tension, l.continuity, l.bias, l.fourth, l.twist, float(l.sixth)};
    for (int i = 0; i < 6; ++i)
        out->location[i] = values[i];
    SkyServicesVector(l.position, out->position);
    return kPlugOk;
}

// Writes a whole vertex, both handles, flags and location included, so a plug-in that wants to
// change one value must first fetch the rest with HostGetPathPoint.
int32_t HostSetPathPoint(PluginDoc doc, PluginObject handle, int32_t index, const PluginPathPoint* point)
{
    // Unlike the getter, -1 is let through and reaches SetVertex as it is; -2 and below are
    // refused.
    if (index < -1)
        return kPlugErrNegativeIndex;
    int32_t code = kPlugOk;
    C3dPath* path = SkyServicesPath(doc, handle, code);
    if (!path)
        return code;
    if (!point)
        return kPlugErrNullArg;
    CPathVertex v;
    v.inHandle = C3dVector(point->tangent1[0], point->tangent1[1], point->tangent1[2]);
    v.outHandle = C3dVector(point->tangent2[0], point->tangent2[1], point->tangent2[2]);
    v.flags = uint32_t(point->flags);
    C3dLocation& l = v.location;
    l.tension = point->location[0];
    l.continuity = point->location[1];
    l.bias = point->location[2];
    l.fourth = point->location[3];
    l.twist = point->location[4];
    l.sixth = uint32_t(point->location[5]);
    l.position = C3dVector(point->position[0], point->position[1], point->position[2]);
    return path->SetVertex(v, index) == kNoErr ? kPlugOk : kPlugErrFailed;
}

// ---- Keys ---------------------------------------------------------------------------------------

int32_t HostGetTimeline(PluginDoc doc, PluginObject handle, int32_t channel, void** out)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    // Checked after the handle, so a bad handle is reported ahead of a null out.
    if (!out)
        return kPlugErrNullArg;
    *out = object->Timelines().Timeline(channel);
    return *out ? kPlugOk : kPlugErrNotFound;
}

// Finds the timeline through HostGetTimeline into a local first, so the document, handle and
// channel errors come back unchanged and leave the plug-in's out untouched. An index outside the
// keys sets out to null and answers kPlugErrNotFound.
int32_t HostGetTimelineKey(PluginDoc doc, PluginObject handle, int32_t channel, int32_t index, void** out)
{
    void* line = nullptr;
    if (const int32_t err = HostGetTimeline(doc, handle, channel, &line))
        return err;
    if (!out)
        return kPlugErrNullArg;
    auto* timeline = static_cast<w3dCTimelineBase*>(line);
    *out = index >= 0 && uint32_t(index) < timeline->KeyCount() ? timeline->KeyAt(index) : nullptr;
    return *out ? kPlugOk : kPlugErrNotFound;
}

// The common course of the key services: check the document and, if wanted, the object, settle the
// time, let keying record, then refresh. Keying returns a framework code and reports through
// changed whether it altered anything; a failure becomes kPlugErrFailed whatever its code.
template <class Keying>
int32_t SkyServicesKey(PluginDoc doc, PluginObject handle, bool needsObject, float time, Keying keying)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    C3dObject* object = nullptr;
    if (needsObject) {
        int32_t code = kPlugOk;
        object = PlugInTarget(*document, handle, 0, 0, code);
        if (!object)
            return code;
    }
    // With animation off nothing is recorded and the plug-in is told kPlugOk. The handle has been
    // checked by now, so a bad one is still reported.
    if (!document->AnimationMode())
        return kPlugOk;
    // Exactly -1 stands for the document's current key time; any other value, negative ones
    // included, is used as given.
    const double t = time == -1.0f ? document->CurrentKeyTime() : double(time);
    uint8_t changed = 0;
    if (keying(*document, object, t, changed) != kNoErr)
        return kPlugErrFailed;
    // A call that succeeds without altering a key skips the refresh and has its own answer,
    // distinct from kPlugOk.
    if (!changed)
        return kPlugNoChange;
    if (PlugInDocHost())
        PlugInDocHost()->RefreshAfterKeys();
    return kPlugOk;
}

int32_t HostAddKey(PluginDoc doc, PluginObject handle, int32_t channel, float time)
{
    return SkyServicesKey(doc, handle, true, time, [channel](C3dDocument&, C3dObject* o, double t, uint8_t& changed) {
        return o->SetKeyAtTime(&t, &changed, channel);
    });
}

int32_t HostAddTransformKey(PluginDoc doc, PluginObject handle, float time)
{
    return SkyServicesKey(doc, handle, true, time, [](C3dDocument&, C3dObject* o, double t, uint8_t& changed) {
        return o->AutoRecordKeys(&t, &changed, 0, 1);
    });
}

int32_t HostAddAllKeys(PluginDoc doc, PluginObject handle, float time)
{
    return SkyServicesKey(doc, handle, true, time, [](C3dDocument&, C3dObject* o, double t, uint8_t& changed) {
        return o->RecordKeys(&t, &changed, true);
    });
}

int32_t HostAddSkyKey(PluginDoc doc, int32_t channel, float time)
{
    // The sky is no plug-in object, so no handle is passed or checked. A document without a sky
    // gives kErrNotFound here, which the plug-in sees as kPlugErrFailed, and only when animation
    // is on.
    return SkyServicesKey(doc, nullptr, false, time, [channel](C3dDocument& d, C3dObject*, double t, uint8_t& changed) {
        C3dAnimBase* sky = d.Sky();
        return sky ? sky->SetKeyAtTime(&t, &changed, channel) : int32_t(kErrNotFound);
    });
}

int32_t HostAddAllSkyKeys(PluginDoc doc, float time)
{
    return SkyServicesKey(doc, nullptr, false, time, [](C3dDocument& d, C3dObject*, double t, uint8_t& changed) {
        C3dAnimBase* sky = d.Sky();
        return sky ? sky->RecordKeys(&t, &changed, true) : int32_t(kErrNotFound);
    });
}

// ---- Sky ----------------------------------------------------------------------------------------

C3dSky* SkyServicesSky(PluginDoc doc, int32_t& code)
{
    // A document with no sky, or with one that is not a C3dSky, answers kPlugErrWrongType; only a
    // missing document answers kPlugErrNoDocument. The callers below rely on that difference to
    // order their checks.
    C3dDocument* document = PlugInDocument(doc);
    if (!document) {
        code = kPlugErrNoDocument;
        return nullptr;
    }
    auto* sky = dynamic_cast<C3dSky*>(document->Sky());
    code = sky ? kPlugOk : kPlugErrWrongType;
    return sky;
}

int32_t HostGetSkyAmbient(PluginDoc doc, float rgb[3], float* intensity)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    // The answers have a fixed precedence: no document, then null rgb, then null intensity, then
    // an unusable sky. Nothing is written to the plug-in's memory until all four have passed.
    if (!rgb)
        return code == kPlugErrNoDocument ? code : kPlugErrNullArg;
    if (!intensity)
        return code == kPlugErrNoDocument ? code : kPlugErrNullRecord;
    if (!sky)
        return code;
    rgb[0] = sky->AmbientC.r;
    rgb[1] = sky->AmbientC.g;
    rgb[2] = sky->AmbientC.b;
    *intensity = float(sky->AmbientInt);
    return kPlugOk;
}

int32_t HostSetSkyAmbient(PluginDoc doc, float r, float g, float b, float intensity)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    if (!sky)
        return code;
    // Sets the values directly and records no key; keys on the sky are the business of
    // HostAddSkyKey and HostAddAllSkyKeys.
    sky->AmbientC = C3dColor(r, g, b);
    sky->AmbientInt = double(intensity);
    return kPlugOk;
}

int32_t HostClearStarField(PluginDoc doc)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    if (!sky)
        return code;
    // HostSetStarField adds to the stars already there, so a plug-in that wants to replace them
    // calls this first.
    sky->ReleaseStarField();
    return kPlugOk;
}

// Appends count stars to the sky's field, making the field on first use. The grid is not built
// here, so a plug-in can send its stars in several batches and then call HostUpdateStarField once.
int32_t HostSetStarField(PluginDoc doc, const PluginStarRecord* stars, int32_t count)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    if (code == kPlugErrNoDocument)
        return code;
    if (!stars)
        return kPlugErrNullArg;
    if (count <= 0)
        return kPlugErrNullRecord;
    if (!sky)
        return code;
    if (!sky->StarField) {
        sky->StarField = new (std::nothrow) C3dStarField;
        // A field that was allocated but is not ready is released as well, so a later call starts
        // afresh.
        if (!sky->StarField || !sky->StarField->IsReady()) {
            sky->ReleaseStarField();
            return kPlugErrMemory;
        }
    }
    C3dStarField& field = *sky->StarField;
    // The field holds at most kMostStars; a larger count from a plug-in is refused whole.
    if (uint64_t(field.Used()) + uint64_t(count) > uint64_t(kMostStars)) {
        // Giving up drops the entire field, including the stars of earlier successful calls, and
        // so does a failed Grow below.
        sky->ReleaseStarField();
        return kPlugErrMemory;
    }
    // Taken before Grow, which extends the used count. With 500 stars present and 200 coming,
    // start is 500 and the loop fills slots 500 to 699.
    const uint32_t start = field.Used();
    if (!field.Grow(C3dStar{}, uint32_t(count))) {
        sky->ReleaseStarField();
        return kPlugErrMemory;
    }
    for (int32_t i = 0; i < count; ++i) {
        const PluginStarRecord& in = stars[i];
        C3dStar& star = *field[start + uint32_t(i)];
        star.direction = C3dVector(in.direction[0], in.direction[1], in.direction[2]);
        // Colour words run from 0 to 255 and are scaled to 0 to 1, so 51 becomes 0.2 and 255
        // becomes 1.
        star.colour = C3dColor(float(in.words[0]) / 255.0f, float(in.words[1]) / 255.0f, float(in.words[2]) / 255.0f);
        star.brightness = double(in.values[0]);
        star.outer = double(in.values[1]);
        star.core = double(in.values[2]);
        // The two flags are independent: a star may have both, one or neither.
        star.flags = (in.flag4 ? C3dStar::kHalo : 0) | (in.flag2 ? C3dStar::kComet : 0);
    }
    return kPlugOk;
}

int32_t HostUpdateStarField(PluginDoc doc)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    if (!sky)
        return code;
    // A sky without stars gives the same answer as a missing sky, so the plug-in cannot tell the
    // two apart.
    if (!sky->StarField)
        return kPlugErrWrongType;
    sky->StarField->FieldScale = 1.0;
    const int32_t built = sky->StarField->BuildGrid();
    if (built != kNoErr)
        return built == kErrOutOfMemory ? kPlugErrMemory : kPlugErrFailed;
    return kPlugOk;
}

// Bits of SkyFlags that survive a new backdrop. The complement is 0x0180417F, so bits 0 to 6, 8,
// 14, 23 and 24 are cleared, while bit 7 and the rest stay.
constexpr uint32_t kSkyServicesBackdropMask = 0xFE7FBE80;
// An attribute flag of the sun object, held apart from SkyFlags although bit 8 is cleared there
// too.
constexpr uint32_t kSkyServicesSunShown = 0x100;

int32_t HostSetSkyBackdrop(PluginDoc doc, float r, float g, float b, uint8_t hideSun)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    if (!sky)
        return code;
    sky->SkyFlags &= kSkyServicesBackdropMask;
    sky->DefaultC = C3dColor(r, g, b);
    // Zero leaves the sun as it is and does not show it again. PlugInDocument can be used
    // unchecked here because finding the sky already proved that the document exists.
    if (hideSun)
        if (auto* sun = dynamic_cast<C3dObject*>(PlugInDocument(doc)->SunLight()))
            C3dObject::SetAttributeFlag(kSkyServicesSunShown, sun, false);
    return kPlugOk;
}

// The most pixels an HDR image a plug-in fills may have.
constexpr int64_t kSkyServicesMostHdrPixels = int64_t(1) << 26;

// Builds the sky's HDR image from four separate planes of one byte per pixel. The image object
// must already exist, as only its contents are replaced. The size is multiplied in 64 bits: 8192 x
// 8192 is exactly the limit of 67108864 and passes, while 65536 x 65536 would wrap to 0 in 32
// bits.
int32_t HostSetHdriImage(PluginDoc doc, const char* name, const uint8_t* red, const uint8_t* green,
                         const uint8_t* blue, const uint8_t* exponent, int32_t width, int32_t height)
{
    int32_t code = kPlugOk;
    C3dSky* sky = SkyServicesSky(doc, code);
    if (code == kPlugErrNoDocument)
        return code;
    if (!sky || !sky->HdrImage)
        return kPlugErrWrongType;
    // The planes are read for width x height pixels: the size must be one the host can hold.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kSkyServicesMostHdrPixels)
        return kPlugErrBadSize;
    if (!red || !green || !blue || !exponent)
        return kPlugErrNullArg;
    C3dHDRImage& image = *sky->HdrImage;
    // The pixels are gathered in a buffer of their own and put in place only when complete, so a
    // refused size, a null plane or a failed resize leaves the former image whole.
    auto pixels = std::make_shared<C3dHDRImage::CPixels>();
    try {
        pixels->resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        return kPlugErrMemory;
    }
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = C3dHDRIColor{red[i], green[i], blue[i], exponent[i]};
    // Pixels, width and height change together, since the buffer's length must remain width x
    // height.
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    // Cleared so that lighting prepared from the former pixels is not taken for that of the new
    // ones.
    image.lightingPrepared = 0;
    // A null name keeps the image's present one; a longer name is cut to 255 characters and the
    // terminator.
    if (name) {
        char bounded[256];
        std::snprintf(bounded, sizeof bounded, "%s", name);
        image.SetName(bounded);
    }
    return kPlugOk;
}

// Takes no document and uses the host's current one. The plug-in gets the live buffer itself
// without its size, and because this raw pointer holds no share in the buffer, it must be fetched
// again after HostSetHdriImage has replaced the pixels. Null stands for any missing link in the
// chain or an empty image.
void* HostGetHdriPixels()
{
    CPlugInDocHost* host = PlugInDocHost();
    C3dDocument* document = host ? host->Document() : nullptr;
    auto* sky = document ? dynamic_cast<C3dSky*>(document->Sky()) : nullptr;
    if (!sky || !sky->HdrImage || !sky->HdrImage->pixels || sky->HdrImage->pixels->empty())
        return nullptr;
    return sky->HdrImage->pixels->data();
}

int32_t HostDrawDocument(PluginDoc doc, void* picture, int32_t mode)
{
    // The document is only checked for here; the drawing itself goes through the host.
    if (!PlugInDocument(doc))
        return kPlugErrNoDocument;
    // The image is a picture of the document's list (the handle of a picture record).
    CImage* image = PlugInPictureImage(picture);
    if (!image)
        return kPlugErrFailed;
    const int32_t drawn = PlugInDocHost()->DrawInto(image, mode);
    return drawn == kNoErr ? kPlugOk : drawn == kErrOutOfMemory ? kPlugErrMemory : kPlugErrFailed;
}

// Renders through the document's current camera into a picture of its list. The last argument is
// accepted for the table's signature and ignored.
int32_t HostRenderPreview(PluginDoc doc, void* picture, int32_t value, [[maybe_unused]] void* data)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    CImage* image = PlugInPictureImage(picture);
    // An image without columns or rows is turned away before the renderer sees it, with the same
    // answer as an unknown picture handle.
    if (!image || image->UnitsPerRow() == 0 || image->TotalRows() == 0)
        return kPlugErrFailed;
    const int32_t err = RenderDocumentPreview(*document, image, document->CurrentCamera(), value);
    // Only lack of memory keeps its own code; every other failure of the renderer becomes
    // kPlugErrFailed.
    return err == kNoErr ? int32_t(kPlugOk) : err == kErrOutOfMemory ? int32_t(kPlugErrMemory) : int32_t(kPlugErrFailed);
}

} // namespace

// The services above have internal linkage, so plug-ins reach them only through these slots. A new
// service needs its slot in PluginHostTable and its line here.
void FillSkyServices(PluginHostTable& t)
{
    t.HostRenderPreview = HostRenderPreview;
    t.HostSetSkyBackdrop = HostSetSkyBackdrop;
    t.HostSetHdriImage = HostSetHdriImage;
    t.HostGetHdriPixels = HostGetHdriPixels;
    t.HostDrawDocument = HostDrawDocument;
    t.HostGetPathData = HostGetPathData;
    t.HostGetPathPoint = HostGetPathPoint;
    t.HostSetPathPoint = HostSetPathPoint;
    t.HostGetTimeline = HostGetTimeline;
    t.HostGetTimelineKey = HostGetTimelineKey;
    t.HostAddKey = HostAddKey;
    t.HostAddSkyKey = HostAddSkyKey;
    t.HostAddTransformKey = HostAddTransformKey;
    t.HostAddAllKeys = HostAddAllKeys;
    t.HostAddAllSkyKeys = HostAddAllSkyKeys;
    t.HostGetSkyAmbient = HostGetSkyAmbient;
    t.HostSetSkyAmbient = HostSetSkyAmbient;
    t.HostClearStarField = HostClearStarField;
    t.HostSetStarField = HostSetStarField;
    t.HostUpdateStarField = HostUpdateStarField;
}
