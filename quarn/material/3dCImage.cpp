/*
 * Makes document pictures from a size, a device-independent bitmap or a stored resource. Each
 * maker builds the framework image first and hands it to AdoptDocumentPicture, which owns it from
 * then on and deletes it on failure, so a caller must not delete it afterwards. A picture draws
 * its identity from a shared atomic counter when it is constructed; a picture read from a resource
 * then has its id replaced by the stored one.
 */
#include "quarn/material/3dCImage.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Bitmap.h"

namespace {

// Identities are drawn in turn; 0 means "no picture" to the records that store them.
std::atomic<int32_t> gNextPictureIdentity{1};

int32_t DrawPictureIdentity()
{
    // Past 2147483647 the atomic counter wraps to negative numbers, which is defined for atomics;
    // the loop then restarts it at 1, so 0 and negative numbers are not handed out.
    int32_t id = gNextPictureIdentity.fetch_add(1);
    while (id <= 0) {
        gNextPictureIdentity.store(1);
        id = gNextPictureIdentity.fetch_add(1);
    }
    return id;
}

} // namespace

C3dImResRef::C3dImResRef(int32_t identity) : CImResRef(identity, true)
{
    SetType(kType);
}

C3dCImSuParms::C3dCImSuParms(bool restore, const CImResRef& reference)
    : CImParms(restore, reference, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, 0x3fffffff)
{
}

C3dCImage::C3dCImage(CImage* image) : image_(image), ownIdentity_(DrawPictureIdentity())
{
    id = ownIdentity_;
}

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
    // The picture owns the image by now, so deleting the picture frees both; deleting the image as
    // well would free it twice.
    if (!picture->IsValid()) {
        delete picture;
        return nullptr;
    }
    return picture;
}

C3dCImage* NewPictureFromDIB(CImCreation& creation, const C3dCImSuParms& parms, const BITMAPINFOHEADER* dib)
{
    uint32_t width = 0, height = 0;
    if (!dib || !CImage::PictDimensions(dib, width, height))
        return nullptr;
    // The caller's creation object is changed here and keeps the bitmap's size even when a later
    // step fails.
    creation.SetWidth(width);
    creation.SetHeight(height);
    C3dCImSuParms own = parms;
    CImage* image = nullptr;
    try {
        image = new CImage(creation, own);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // No picture owns the image yet, so a failure at this point has to delete it directly.
    if (!image->IsValid() || !image->From(dib, true, false)) {
        delete image;
        return nullptr;
    }
    return AdoptDocumentPicture(image);
}

int32_t ReadStoredPicture(CResourceEnv* env, const CResRef& reference, CSpoolSys* scratch, C3dCImage*& picture)
{
    picture = nullptr;
    if (!env || !scratch)
        return kErrOutOfMemory;
    // The reference's type, cut to what a reference holds.
    C3dImResRef stored(reference.Identity());
    char type[CResRef::kTypeSize] = {};
    std::snprintf(type, sizeof type, "%s", reference.Type());
    stored.SetType(type);
    CImage* image = nullptr;
    try {
        CImParms own;
        image = new CImage(CImCreation(scratch, 0, 0), own);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    C3dCImSuParms parms(true, stored);
    if (CResourceEnv::LoadResource(env, *image, parms, true) != kNoErr) {
        delete image;
        return kErrOutOfMemory;
    }
    picture = AdoptDocumentPicture(image);
    if (!picture)
        return kErrOutOfMemory;
    // Only id takes the stored number; OwnIdentity() still answers the one drawn at construction.
    picture->id = reference.Identity();
    CResRef named(type, reference.Identity());
    // A resource without a readable entry name is no error: the picture then keeps the name it was
    // constructed with.
    if (env->GetResEntryName(named))
        std::snprintf(picture->name, sizeof picture->name, "%s", named.Name());
    return kNoErr;
}
