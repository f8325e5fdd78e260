#pragma once
// C3dCImage: a document picture. It is a picture holder (use count, name, resource id) that
// owns the pixels, a framework image in a spool system; the holder that gives up the last use
// deletes it with its image.

#include <cstdint>

#include "fulcrum/imaging/Image.h"
#include "quarn/material/PictureHolder.h"

class CImage;
class CResourceEnv;
class CSpoolSys;
struct BITMAPINFOHEADER;

// The reference of a stored picture: type "C3dCImage", the identity, no name, can be global.
class C3dImResRef : public CImResRef {
public:
    static constexpr const char* kType = "C3dCImage";
    explicit C3dImResRef(int32_t identity);
};

// A picture's subscription: the 32-bit image storage, the spool system's scratch files.
class C3dCImSuParms : public CImParms {
public:
    C3dCImSuParms(bool restore, const CImResRef& reference);
};

// Pictures are known by their identity, a number no two live pictures share: each picture
// draws its own when it is made and takes it as its id; a picture read from a file takes the
// id it was stored under until its list is relinked.
class C3dCImage : public CPictureHolder {
public:
    // Takes the image (null allowed: a picture without pixels).
    explicit C3dCImage(CImage* image);
    ~C3dCImage() override;
    C3dCImage(const C3dCImage&) = delete;
    C3dCImage& operator=(const C3dCImage&) = delete;

    CImage* Image() const { return image_; }
    bool IsValid() const;

    // The identity the picture drew when it was made.
    int32_t OwnIdentity() const { return ownIdentity_; }

    // The picture library's mark while it fills its grid.
    uint8_t selected = 0;
    uint8_t secondFlag = 0;

private:
    CImage* image_;
    int32_t ownIdentity_;
};

// A picture of width x height pixels in the spool system; null when it cannot be made.
C3dCImage* NewDocumentPicture(CSpoolSys* system, uint32_t width, uint32_t height);
// A picture holding image (taken over: deleted when the picture cannot be made); null when there
// is no image or the picture is not valid.
C3dCImage* AdoptDocumentPicture(CImage* image);

// A new picture holding the device-independent bitmap, made with the creation (its size set
// from the bitmap) and the subscription; null, with nothing left behind, when the bitmap's size
// cannot be read, memory runs out or the bitmap cannot be converted.
C3dCImage* NewPictureFromDIB(CImCreation& creation, const C3dCImSuParms& parms, const BITMAPINFOHEADER* dib);

// Reads the picture stored under the reference's type (its first 15 characters) and identity
// in the resource environment into a new picture of the scratch spool system, named after the
// resource and carrying the stored identity; the caller holds its one use. 9 when it cannot be
// read or memory runs out; nothing is left behind then.
[[nodiscard]] int32_t ReadStoredPicture(CResourceEnv* env, const CResRef& reference, CSpoolSys* scratch,
                                        C3dCImage*& picture);
