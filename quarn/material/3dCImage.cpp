#include "quarn/material/3dCImage.h"

#include <new>

#include "fulcrum/imaging/Image.h"

C3dCImage::~C3dCImage() { delete image_; }

bool C3dCImage::IsValid() const { return image_ && image_->IsValid(); }

C3dCImage* NewDocumentPicture(CSpoolSys* system, uint32_t width, uint32_t height)
{
    if (!system)
        return nullptr;
    CImage* image = nullptr;
    try {
        CImParms parms;
        image = new CImage(CImCreation(system, width, height), parms);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return AdoptDocumentPicture(image);
}

C3dCImage* AdoptDocumentPicture(CImage* image)
{
    if (!image)
        return nullptr;
    auto* picture = new (std::nothrow) C3dCImage(image);
    if (!picture) {
        delete image;
        return nullptr;
    }
    if (!picture->IsValid()) {
        delete picture;
        return nullptr;
    }
    return picture;
}
