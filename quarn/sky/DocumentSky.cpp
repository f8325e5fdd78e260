// What a scene document needs of its sky: a new sky for a document without one, and the
// sky's HDRI image for the document's dome light.

#include <cstdio>

#include "quarn/scene/3dDocument.h"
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
    return sky && sky->HdrImage && sky->HdrImage->HasPixels() ? sky->HdrImage : nullptr;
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

} // namespace

void InstallDocumentSkyServices()
{
    C3dDocument::sSkyServices.createSky = &MakeDocumentSky;
    C3dDocument::sSkyServices.hdrImageOf = &DocumentSkyHdrImage;
    C3dDocument::sSkyServices.resetHdrRecord = &ResetDocumentSkyHdrRecord;
}
