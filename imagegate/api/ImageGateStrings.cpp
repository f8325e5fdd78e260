#include "imagegate/api/ImageGateStrings.h"

void FitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& outWidth,
             int32_t& outHeight)
{
    if (width == boxWidth && height == boxHeight) {
        outWidth = boxWidth, outHeight = boxHeight;
        return;
    }
    if (boxWidth == 0 && boxHeight == 0) {
        outWidth = width, outHeight = height;
        return;
    }
    if (width == 0 || boxWidth == 0) {
        outWidth = 0, outHeight = boxHeight;
        return;
    }
    // Products in 64 bits: image sides times box sides overflow 32.
    const int64_t w = width, h = height, bw = boxWidth, bh = boxHeight;
    int64_t ow, oh;
    if (float(boxHeight) / float(boxWidth) < float(height) / float(width)) {
        oh = bh;
        ow = h != 0 ? (w * bh + h / 2) / h : bw;
    } else {
        ow = bw;
        oh = (h * bw + w / 2) / w;
    }
    outWidth = int32_t(ow < 1 ? 1 : ow > INT32_MAX ? INT32_MAX : ow);
    outHeight = int32_t(oh < 1 ? 1 : oh > INT32_MAX ? INT32_MAX : oh);
}
