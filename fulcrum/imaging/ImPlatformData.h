#pragma once
// CImPlatformData: an image's pixels held and described as a top-down 32-bit device-independent
// bitmap, for handing to the drawing layer. The description covers the whole pixel block, a
// row being the image's row length.

#include "fulcrum/core/SpoolMem.h"
#include "platform/Bitmap.h"

class CImage;

class CImPlatformData : public CBaseObject {
public:
    // Holds the pixels with the flags; the object is valid when the hold succeeded.
    CImPlatformData(CImage* image, bool changed = false, bool write = false,
                    CHolder::ErrorProcT errorProc = nullptr);
    CImPlatformData(const CImPlatformData&) = delete;
    CImPlatformData& operator=(const CImPlatformData&) = delete;
    ~CImPlatformData() override;

    bool IsValid() const { return valid_; }
    CImage* Image() const { return image_; }
    const BITMAPINFO* ImageMap() const { return &map_; }
    // The description, to be changed for one drawing call and put back.
    BITMAPINFO& Map() { return map_; }
    CHolder& Holder() { return holder_; }

private:
    CHolder holder_;
    BITMAPINFO map_;
    CImage* image_;
    bool valid_ = false;
};
