// The lights a document makes for itself: its default sun and the dome light of its sky's
// HDRI image, made here for the document through its light makers.

#include "quarn/light/Lights.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"

namespace {

// A new light of the class with the light defaults and its own (see NewEntityInDatabase).
template <class Light>
int32_t CreateDocumentLight(Light*& out, C3dBaseSys* database)
{
    if (int32_t err = NewEntityInDatabase(out, database))
        return err;
    C3dLight::SetDefaults(out);
    out->SetDefaults();
    return kNoErr;
}

int32_t MakeDocumentSun(C3dBaseSys* database, C3dObject*& out)
{
    C3dSunLight* sun = nullptr;
    const int32_t err = CreateSunLight(sun, database);
    out = sun;
    if (err || !sun)
        return err;
    sun->discColor = sun->haloColor = C3dColor(1.0f, 1.0f, 1.0f);
    sun->sunVector = C3dVector(40.0, 30.0, -20.0);
    sun->sunVector.Normalize();
    return kNoErr;
}

int32_t MakeDocumentHdriLight(C3dBaseSys* database, void* hdrImage, C3dObject*& out)
{
    C3dHDRILight* light = nullptr;
    const int32_t err = CreateDocumentLight(light, database);
    out = light;
    if (err || !light)
        return err;
    light->SetHDRImage(static_cast<C3dHDRImage*>(hdrImage));
    return kNoErr;
}

} // namespace

int32_t CreateSunLight(C3dSunLight*& out, C3dBaseSys* database)
{
    return CreateDocumentLight(out, database);
}

void InstallDocumentLightMakers()
{
    C3dDocument::sLightMakers.createSunLight = &MakeDocumentSun;
    C3dDocument::sLightMakers.createHdriLight = &MakeDocumentHdriLight;
}
