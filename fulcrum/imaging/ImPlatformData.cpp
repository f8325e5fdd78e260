/*
 * Holds an image's pixels and, once the hold has succeeded, fills a bitmap header for them;
 * without an image or a hold the constructor returns early and IsValid stays false.
 */
#include "fulcrum/imaging/ImPlatformData.h"

#include "fulcrum/imaging/Image.h"

CImPlatformData::CImPlatformData(CImage* image, bool changed, bool write, CHolder::ErrorProcT errorProc)
    : holder_(image, changed, write, errorProc, image != nullptr), image_(image)
{
    if (!image || !holder_.IsHeld())
        return;
    BITMAPINFOHEADER& h = map_.bmiHeader;
    h.biSize = 40;
    // Rows of padded images are as long as the row length allows.
    h.biWidth = int32_t(image->BytesPerRow() / 4);
    // A negative height tells Windows that the first row in memory is the top one.
    h.biHeight = -int32_t(image->TotalRows());
    h.biPlanes = 1;
    h.biBitCount = uint16_t(8 * image->BytesPerUnit());
    h.biCompression = 0;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    valid_ = true;
}

CImPlatformData::~CImPlatformData()
{
    valid_ = false;
}
