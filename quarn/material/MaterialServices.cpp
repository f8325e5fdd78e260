#include "quarn/material/MaterialServices.h"

#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/PictureListSwap.h"
#include "quarn/scene/FloorServices.h"

void InstallMaterialServices()
{
    SSceneFloorServices services = SceneFloorServices();
    services.fillSampleFromMaterial = &FillSampleFromMaterial;
    services.setPictureListAside = [](void*& kept) {
        auto* list = static_cast<CPictTexture::CImageList*>(kept);
        const int32_t result = SetPictureListAside(list);
        kept = list;
        return result;
    };
    services.restorePictureList = [](void* kept) { RestorePictureList(static_cast<CPictTexture::CImageList*>(kept)); };
    services.settlePictureList = [](void* kept, bool merge) {
        return SettlePictureList(static_cast<CPictTexture::CImageList*>(kept), merge);
    };
    services.ensureNoiseState = &EnsureNoiseState;
    SetSceneFloorServices(services);
}
