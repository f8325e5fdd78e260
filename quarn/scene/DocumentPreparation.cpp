// Making a document whole after it was opened or made: its fixed cast of cameras, its current
// camera, its tables and its selection.

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/HostServices.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dInstance.h"
#include "quarn/scene/LoadedGroups.h"
#include "quarn/scene/Selection.h"

// Slot i of dotCameras_ belongs to name i. PrepareDocument looks stored cameras up by these texts,
// so with a changed name the stored camera would not be found and a new one would be made beside
// it.
const char* const C3dDocument::kDotCameraNames[kNamedCameras] = {"dot0", "dot1", "dot2", "dot3",
                                                                "dot4", "dot5", "dot6", "dot7"};

namespace {
// A camera the stored file chose as its current one.
constexpr uint32_t kPreparedCurrentCamera = 0x20000000;

// Null stands both for a camera that is not there and for an entity that is no C3dObject; the
// caller then makes a new one.
C3dObject* FindPreparedCamera(C3dBaseSys* database, const char* name)
{
    C3dBase* found = nullptr;
    if (database->FindByName(name, FourCC("camr"), FourCC("base"), found))
        return nullptr;
    return dynamic_cast<C3dObject*>(found);
}
} // namespace

// Returns an image the caller owns, or null for a size outside the limits, a missing system or a
// lack of memory; nothing is thrown.
CImage* NewWhiteRenderImage(int32_t width, int32_t height)
{
    // The product is formed in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (width < 1 || height < 1 || width > C3dDocument::kMaxRenderSide || height > C3dDocument::kMaxRenderSide ||
        int64_t(width) * height > C3dDocument::kMaxRenderPixels)
        return nullptr;
    CSpoolSys* system = C3dBaseSysCreation::DefaultSystem();
    if (!system)
        return nullptr;
    CImage* image = nullptr;
    try {
        const CImCreation creation(system, uint32_t(width), uint32_t(height));
        CImParms parms;
        image = new CImage(creation, parms);
    } catch (...) {
        return nullptr;
    }
    if (!image->IsValid()) {
        delete image;
        return nullptr;
    }
    CHolder holder(image, true);
    if (!holder.IsHeld()) {
        delete image;
        return nullptr;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(image->Get());
    for (uint32_t y = 0; y < image->TotalRows(); ++y) {
        // Rows are stepped by their byte length, since a row may be longer than its pixels.
        auto* row = reinterpret_cast<CImVector*>(bytes + size_t(y) * image->BytesPerRow());
        for (uint32_t x = 0; x < image->UnitsPerRow(); ++x)
            row[x] = 0xFFFFFFu;
    }
    return image;
}

// Gives the document an image of the size in its settings, and a new float buffer with it. An
// image that already has that size stays with its content.
int32_t C3dDocument::PrepareRenderImage()
{
    int32_t width = 0, height = 0;
    {
        CHolder holder(&docSettings_);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        width = docSettings_.Record()->renderWidth;
        height = docSettings_.Record()->renderHeight;
    }
    // Settings that never held a size (a new document) keep the image.
    if (width == 0 && height == 0)
        return kNoErr;
    // Compared in 64 bits, so that a negative size in the settings cannot match a large unsigned
    // one.
    if (renderImage_ && int64_t(renderImage_->UnitsPerRow()) == width && int64_t(renderImage_->TotalRows()) == height)
        return kNoErr;
    // A size such as 640 by 0 is refused here, before the present image is given up.
    CImage* image = NewWhiteRenderImage(width, height);
    if (!image)
        return kErrFailedCreation;
    SetRenderImage(this, image);
    // The buffer may be missing: if it cannot be allocated, null takes the place of the old one,
    // whose size no longer fits, and the method still succeeds.
    SFloatColorBuffer* buffer = nullptr;
    try {
        buffer = new SFloatColorBuffer;
        buffer->Allocate(width, height);
    } catch (...) {
        delete buffer;
        buffer = nullptr;
    }
    SetRenderBuffer(this, buffer);
    return kNoErr;
}

// Completes the scene in a fixed order: image, cameras, sky, sun, HDRI light, tables, older
// groups, instance links, optimizer, selection. The fixed entities are looked up by name first and
// made only when missing, so preparing a document again adds no second set.
int32_t C3dDocument::PrepareDocument(bool olderFormat, bool merging)
{
    if (!database_)
        return kErrUnexpectedStatus;
    HostSetPointerBusy(true);
    if (int32_t err = PrepareRenderImage())
        return err;
    // The last marked camera wins: with slots 2 and 5 marked, slot 5 becomes current. The mark is
    // taken off each one, since from here on currentCamera_ holds the choice.
    C3dObject* flagged = nullptr;
    for (uint32_t i = 0; i < kNamedCameras; ++i) {
        if (C3dObject* camera = FindPreparedCamera(database_, kStandardCameraNames[i])) {
            standardCameras_[i] = camera;
            if (camera->Flags() & kPreparedCurrentCamera) {
                C3dObject::SetObjectFlags(kPreparedCurrentCamera, camera, false);
                flagged = camera;
            }
            continue;
        }
        C3dCamera* made = nullptr;
        const int32_t err = CreateNamedCamera(made, kStandardCameraNames[i], database_);
        if (err || !made) {
            // Without a perspective camera the document cannot be shown; the others may be
            // missing.
            if (i == 0)
                return err ? err : kErrFailedCreation;
            continue;
        }
        standardCameras_[i] = made;
        if (int32_t setUp = SetUpStandardCamera(int32_t(i)))
            return setUp;
        // A first choice, replaced below once all the cameras are known.
        if (i == 0)
            currentCamera_ = made;
    }
    for (uint32_t i = 0; i < kNamedCameras; ++i) {
        if (C3dObject* camera = FindPreparedCamera(database_, kDotCameraNames[i])) {
            // The mark is worked out again from the camera itself, not taken over as stored.
            C3dObject::SetAttributeFlag(C3dObject::kSavedView, camera, C3dObject::HasSavedView(*camera));
            dotCameras_[i] = camera;
            continue;
        }
        C3dCamera* made = nullptr;
        // Unlike the later standard cameras, a dot camera that cannot be made ends the
        // preparation.
        if (int32_t err = CreateNamedCamera(made, kDotCameraNames[i], database_))
            return err;
        dotCameras_[i] = made;
    }
    C3dBase* sky = nullptr;
    if (FindSky(sky, *database_) == kNoErr) {
        sky_ = dynamic_cast<C3dAnimBase*>(sky);
    } else if (sSkyServices.createSky) {
        C3dAnimBase* made = nullptr;
        if (int32_t err = sSkyServices.createSky(database_, made))
            return err;
        // Set before ResetSky, which is given no sky and so depends on the member.
        sky_ = made;
        if (int32_t err = ResetSky())
            return err;
    }
    C3dBase* sun = nullptr;
    // A code other than 0 means there is no sun yet; CreateDefaultSun sets sunLight_ itself.
    if (database_->FindByName("sunlight", FourCC("lght"), FourCC("sunl"), sun)) {
        if (int32_t err = CreateDefaultSun())
            return err;
    } else {
        sunLight_ = dynamic_cast<C3dAnimBase*>(sun);
    }
    if (sky_ && sSkyServices.hdrImageOf)
        if (void* image = sSkyServices.hdrImageOf(sky_))
            CreateHdriLightForSky(database_, image);
    // Without a marked camera the last standard one is used.
    currentCamera_ = flagged ? flagged : standardCameras_[kNamedCameras - 1];
    if (int32_t err = UpdateViewGrid())
        return err;
    // Waits until the cameras, the sky and the lights exist, so that the tables take them in.
    if (int32_t err = RebuildSpools(false))
        return err;
    renderParms_.SetCamera(currentCamera_);
    if (!merging)
        if (int32_t err = renderParms_.RebuildIndexedObjects())
            return err;
    if (olderFormat) {
        // Taken out of the member first, so the records are used once, even if resolving them
        // fails.
        std::vector<SOlderGroupRecord> groups = std::move(olderGroups_);
        olderGroups_.clear();
        if (!ResolveOlderGroups(groups))
            return kErrOutOfMemory;
    }
    // Needs the object table built above, and comes before the optimizer so that it is built with
    // the instances linked.
    LinkStoredInstances(objectTable_, *database_);
    if (!renderParms_.RebuildOptimizer())
        return kErrOutOfMemory;
    return RebuildSelection(selection_);
}

bool RebindStoredMaster(C3dInstance& instance, const C3dBaseSys& database)
{
    const int32_t id = instance.StoredMasterId();
    C3dObject* held = instance.InstanceMaster();
    // Identity 0 names no master, and an instance that already has the right one is left alone, so
    // a second call changes nothing.
    if (id == 0 || (held && held->ResourceId() == id))
        return false;
    C3dBase* found = nullptr;
    auto* master = database.FindById(id, found) == kNoErr ? dynamic_cast<C3dObject*>(found) : nullptr;
    // An instance is no master, and the master must be another object.
    if (!master || master == &instance || (master->StateFlags() & C3dObject::kIsInstance))
        return false;
    // Out of the chain of the master it held.
    if (held) {
        C3dObject* link = held;
        while (link->NextInstance() && link->NextInstance() != &instance)
            link = link->NextInstance();
        if (link->NextInstance() == &instance)
            link->SetNextInstance(instance.NextInstance());
        // Otherwise the instance would bring the rest of its old chain into the new one.
        instance.SetNextInstance(nullptr);
        // The flag stands for a chain that is not empty, so it goes with the last instance.
        if (!held->NextInstance())
            C3dObject::SetStateFlags(C3dObject::kHasInstances, held, false);
    }
    instance.SetMaster(master);
    // The master's chain ends with the instance, as for one made in the document.
    C3dObject* last = master;
    // Stops at the end or just before the instance if the chain already has it; adding it a second
    // time would close the chain into a loop.
    while (last->NextInstance() && last->NextInstance() != &instance)
        last = last->NextInstance();
    if (!last->NextInstance())
        last->SetNextInstance(&instance);
    C3dObject::SetStateFlags(C3dObject::kHasInstances, master, true);
    return true;
}

// Walks the object table, which must be held while it is indexed; an entry may be null.
void LinkStoredInstances(C3dObjectSpoolTable& objects, const C3dBaseSys& database)
{
    CHolder holder(&objects);
    if (!holder.IsHeld())
        return;
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        // The flag first: the cast is for the few objects that carry it.
        C3dBase* entry = *objects[i];
        C3dObject* object = entry ? entry->AsObject() : nullptr;
        if (!object || !(object->StateFlags() & C3dObject::kIsInstance))
            continue;
        if (auto* instance = dynamic_cast<C3dInstance*>(object))
            RebindStoredMaster(*instance, database);
    }
}

// The services are tested before they are called, so one that is not set leaves its step out or
// gives way to a plain default.
SDocumentSkyServices C3dDocument::sSkyServices;
SDocumentLightMakers C3dDocument::sLightMakers;

namespace {
// Light attribute bits of the default sun and the HDRI light.
constexpr uint32_t kDefaultSunAttributes = 0x100 | 0x400 | 0x1 | 0x400000;
constexpr uint32_t kHdriLightOn = 256 | 1024;
constexpr uint32_t kHdriLightOff = 2048;
constexpr int32_t kSunKeyedChannels[] = {18, 16, 17};
} // namespace

// Without a maker, or when the maker gives no sun, the document does without one and this is no
// error.
int32_t C3dDocument::CreateDefaultSun()
{
    if (!sLightMakers.createSunLight)
        return kNoErr;
    C3dObject* sun = nullptr;
    if (int32_t err = sLightMakers.createSunLight(database_, sun))
        return err;
    if (!sun)
        return kNoErr;
    sunLight_ = sun;
    // All bits are cleared first, so the sun ends with just the ones set below, whatever the maker
    // gave it.
    C3dObject::SetObjectFlags(0xFFFFFFFF, sun, false);
    C3dObject::SetAttributeFlag(0xFFFFFFFF, sun, false);
    C3dObject::SetAttributeFlag(kDefaultSunAttributes, sun, true);
    C3dObject::SetObjectFlags(0x4, sun, true);
    sun->GetTransform().Reset();
    sun->PlaceAtWorldPosition(C3dVector(0, 0, 0), false, false);
    // PrepareDocument looks for this name; under another one each preparation would add a further
    // sun.
    sun->SetName("sunlight");
    if (AutoKey()) {
        clock_.ExtendDurationToCurrent();
        const double t0 = 0.0;
        // The keys go to time 0, wherever the clock stands.
        uint8_t changed = 0;
        for (int32_t channel : kSunKeyedChannels)
            sun->SetKeyAtTime(&t0, &changed, channel);
    }
    return kNoErr;
}

void C3dDocument::CreateHdriLightForSky(C3dBaseSys* database, void* hdrImage)
{
    // One HDRI light per document: a second call changes nothing until EmptyForOpen clears the
    // pointer. A failure is passed over, and the scene goes on without the light.
    if (hdriLight_ || !sLightMakers.createHdriLight)
        return;
    C3dObject* light = nullptr;
    if (sLightMakers.createHdriLight(database, hdrImage, light) || !light)
        return;
    C3dObject::SetAttributeFlag(kHdriLightOn, light, true);
    C3dObject::SetAttributeFlag(kHdriLightOff, light, false);
    hdriLight_ = light;
}

namespace {
// Three kinds count as broken: an instance without a master, a mesh without vertices and a group
// without children. An entity that is no C3dObject never does.
bool BrokenBetaEntity(C3dBase* entity)
{
    auto* object = dynamic_cast<C3dObject*>(entity);
    if (!object)
        return false;
    if (object->FamilyCode() == FourCC("3dob") && (object->StateFlags() & C3dObject::kIsInstance) &&
        !object->InstanceMaster())
        return true;
    if (object->IsMeshWithoutVertices())
        return true;
    return object->TypeCode() == FourCC("grou") && object->CountChildren(false) == 0;
}
} // namespace

int32_t C3dDocument::RepairBetaScene()
{
    if (!database_)
        return kNoErr;
    // Each removal can leave another group empty: the scan starts again from the first entry.
    for (uint32_t i = 0; i < database_->Count();) {
        C3dBase* entity = nullptr;
        if (database_->EntityAt(i, entity) || !BrokenBetaEntity(entity)) {
            ++i;
            continue;
        }
        // An entity that cannot be removed is stepped over, or the scan would meet it forever. The
        // scan restarts only after a removal, so the count falls each time and the loop ends.
        if (database_->Remove(entity, true, true)) {
            ++i;
            continue;
        }
        // With an outer group, an inner group and an empty mesh as entries 0, 1 and 2, the first
        // scan removes the mesh, the second the inner group and the third the outer one.
        i = 0;
    }
    return kNoErr;
}
