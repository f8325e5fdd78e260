#pragma once
// C3dCImage: a document picture. It is a picture holder (use count, name, resource id) that
// owns the pixels, a framework image in a spool system; the holder that gives up the last use
// deletes it with its image.

#include <cstdint>

#include "quarn/material/PictureHolder.h"

class CImage;
class CSpoolSys;

class C3dCImage : public CPictureHolder {
public:
    // Takes the image (null allowed: a picture without pixels).
    explicit C3dCImage(CImage* image) : image_(image) {}
    ~C3dCImage() override;
    C3dCImage(const C3dCImage&) = delete;
    C3dCImage& operator=(const C3dCImage&) = delete;

    CImage* Image() const { return image_; }
    bool IsValid() const;

    // The picture library's mark while it fills its grid.
    uint8_t selected = 0;

private:
    CImage* image_;
};

// A picture of width x height pixels in the spool system; null when it cannot be made.
C3dCImage* NewDocumentPicture(CSpoolSys* system, uint32_t width, uint32_t height);
// A picture holding image (taken over: deleted when the picture cannot be made); null when there
// is no image or the picture is not valid.
C3dCImage* AdoptDocumentPicture(CImage* image);
