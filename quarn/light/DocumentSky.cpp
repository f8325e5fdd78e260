// What a scene document needs of its sky: a new sky for a document without one, the sky's HDRI
// image for the document's dome light, and the sky entries of a document being opened.

#include "quarn/light/DocumentSky.h"

#include <cstdio>
#include <new>

#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

int32_t MakeDocumentSky(C3dBaseSys* database, C3dAnimBase*& out)
{
    C3dSky* sky = nullptr;
    const int32_t err = CreateSky(sky, database);
    out = sky;
    return err;
}

void* DocumentSkyHdrImage(C3dAnimBase* base)
{
    auto* sky = dynamic_cast<C3dSky*>(base);
    // An image of no pixels (as a sky without one reads back) lights nothing and makes no light.
    return sky && sky->HdrImage && sky->HdrImage->UsablePixelCount() != 0 ? sky->HdrImage : nullptr;
}

void* ResetDocumentSkyHdrRecord(C3dAnimBase* base)
{
    auto* sky = dynamic_cast<C3dSky*>(base);
    C3dHDRImage* record = sky ? sky->HdrImage : nullptr;
    if (!record)
        return nullptr;
    char name[C3dBase::kNameSize];
    std::snprintf(name, sizeof name, "%s", record->Name());
    record->SetDefaults();
    record->SetName(name);
    return record;
}

// Reads the entity from the file's entry; an entry that cannot be read leaves the entity with
// its defaults and marks it unread. Then the database takes it.
int32_t AddDocumentSkyEntity(C3dEntityStore& store, C3dBaseSys* database, C3dBase* entity,
                             C3dEntityStore::EDocumentEntry which, uint32_t mark, uint32_t& unread)
{
    int32_t id = 0;
    if (store.DocumentEntryId(which, id) != kNoErr || entity->Load(store, id) != kNoErr) {
        entity->DropLoadLink();
        entity->SetDefaults();
        unread |= mark;
    }
    const int32_t err = AddToBaseSystem(database, entity);
    if (err)
        DisposeObject(entity);
    return err;
}

// An older file's first entry of the type, read into the entity and added to the database.
int32_t AddOlderDocumentSkyEntity(C3dEntityStore& store, C3dBaseSys* database, C3dBase* entity, const char* type)
{
    int32_t id = 0;
    int32_t err = store.FirstEntryId(type, id);
    if (!err)
        err = entity->Load(store, id);
    if (!err)
        err = AddToBaseSystem(database, entity);
    if (err)
        DisposeObject(entity);
    return err;
}

// Sky flag of a render from an orthographic camera: the dome shows no haze.
constexpr uint32_t kDocumentSkyOrthographic = 0x400;

void PrepareDocumentSkyForRender(C3dAnimBase* base, bool orthographic, C3dEnvParm& env, C3dBaseSpoolTable* lights,
                                 const C34Matrix* cameraMatrix)
{
    auto* sky = dynamic_cast<C3dSky*>(base);
    env.sky = sky;
    if (!sky)
        return;
    sky->SetFlag(kDocumentSkyOrthographic, orthographic);
    sky->PrepareForRender(lights, cameraMatrix);
}

// A scene file's objects, then its sky entries. A composite file written without the sky's
// records keeps the sky and sun the document's preparation makes.
int32_t ReadDocumentScene(C3dEntityStore& store, C3dBaseSys* database, int32_t rootListId)
{
    int32_t id = 0;
    if (store.SceneFileVersion() == 6 ||
        (store.FirstEntryId("C3dBaseSky", id) == kNoErr && store.FirstEntryId("C3dSunLight", id) == kNoErr))
        return LoadDocumentSky(store, database, 0, rootListId, nullptr);
    return C3dBaseSys::LoadRootObjList(database, store, rootListId, false);
}

} // namespace

void InstallDocumentSkyServices()
{
    C3dDocument::sSkyServices.readScene = &ReadDocumentScene;
    C3dDocument::sSkyServices.createSky = &MakeDocumentSky;
    C3dDocument::sSkyServices.hdrImageOf = &DocumentSkyHdrImage;
    C3dDocument::sSkyServices.resetHdrRecord = &ResetDocumentSkyHdrRecord;
    C3dDocument::sSkyServices.prepareForRender = &PrepareDocumentSkyForRender;
}

C3dSky* NewSky()
{
    C3dSky* sky = nullptr;
    return CreateSky(sky, nullptr) == kNoErr ? sky : nullptr;
}

C3dSunLight* NewSunLight()
{
    C3dSunLight* sun = nullptr;
    return CreateSunLight(sun, nullptr) == kNoErr ? sun : nullptr;
}

int32_t CreateDefaultSunLight(C3dSunLight** out)
{
    if (!out)
        return kErrInvalidParameter;
    *out = new (std::nothrow) C3dSunLight;
    if (!*out)
        return kErrOutOfMemory;
    if (!(*out)->IsValid()) {
        DisposeObject(*out);
        *out = nullptr;
        return kErrFailedCreation;
    }
    (*out)->SetDefaults();
    return kNoErr;
}

int32_t LoadDocumentSky(C3dEntityStore& store, C3dBaseSys* database, int32_t mode, int32_t rootListId,
                        uint32_t* unread)
{
    uint32_t unreadEntries = 0;
    if (unread)
        *unread = 0;
    if (!database)
        return kErrOutOfMemory;
    // A missing text leaves the indicator without a message; the document still opens.
    char message[CProgress::kMessageSize] = {};
    if (gLoadRenderText("progress load", message, sizeof message) != kNoErr)
        message[0] = 0;
    CProgress progress(1, message, 0);
    if (int32_t err = store.ReadyToRead())
        return err;
    if (mode == 0 || mode == 1) {
        if (int32_t err = C3dBaseSys::LoadRootObjList(database, store, rootListId, false))
            return err;
        progress.Advance(nullptr, 1);
    }

    C3dSky* sky = nullptr;
    if (int32_t err = CreateSky(sky, nullptr))
        return err;
    C3dSunLight* sun = NewSunLight();
    if (!sun) {
        DisposeObject(sky);
        return kErrOutOfMemory;
    }
    if (store.SceneFileVersion() != 6) {
        int32_t err = AddOlderDocumentSkyEntity(store, database, sky, "C3dBaseSky");
        if (err) {
            DisposeObject(sun);
            return err;
        }
        return AddOlderDocumentSkyEntity(store, database, sun, "C3dSunLight");
    }

    using E = C3dEntityStore::EDocumentEntry;
    int32_t err = AddDocumentSkyEntity(store, database, sky, E::kSky, kDocumentSkyUnread, unreadEntries);
    err = AddDocumentSkyEntity(store, database, sun, E::kSun, kDocumentSunUnread, unreadEntries);
    C3dHDRImage* image = CreateHDRImage();
    if (!image)
        err = kErrOutOfMemory;
    else
        err = AddDocumentSkyEntity(store, database, image, E::kHdri, kDocumentHdriUnread, unreadEntries);
    if (unread)
        *unread = unreadEntries;
    return err;
}
