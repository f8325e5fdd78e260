#include "quarn/images/ImageServices.h"

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

namespace {

uint32_t ImageServicesChannel(float c)
{
    return uint32_t(int64_t(std::trunc(double(c) * 255.0))) & 0xFFu;
}

} // namespace

CImVector* ColorToRGB24(const float colour[3], CImVector* out)
{
    if (!out)
        return out;
    *out = CImVector(ImageServicesChannel(colour[0]) << 16 | ImageServicesChannel(colour[1]) << 8 |
                     ImageServicesChannel(colour[2]));
    return out;
}

int32_t ImageHasContent(CImage* image, bool* hasContent)
{
    if (!image || !hasContent)
        return kErrOutOfMemory;
    CImNavigator navigator(image);
    if (!navigator.IsValid())
        return kErrOutOfMemory;
    const int32_t width = navigator.TotalX(), height = navigator.TotalY();
    *hasContent = true;
    if (width <= 0 || height <= 0)
        return kNoErr;
    const uint32_t first = *navigator.AtAbs(0, 0);
    if (first != 0x00FFFFFFu)
        return kNoErr;
    for (int32_t y = 0; y < height; ++y) {
        const CImVector* row = navigator.AtAbs(0, y);
        for (int32_t x = 0; x < width; ++x)
            if (uint32_t(row[x]) != first)
                return kNoErr;
    }
    *hasContent = false;
    return kNoErr;
}
