/*
 * Small pixel helpers over CImage, plus one that makes an image from a resource. The pixel
 * functions work through a CImNavigator and give up with kErrOutOfMemory when it is not valid,
 * before any pixel is read or written. SpreadChannels runs one line routine first over the rows
 * and then over the columns, so the second pass works on the first one's result. Nothing is kept
 * between calls.
 */
#include "quarn/images/ImageServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElKindImage.h"

namespace {

// The step through int64_t keeps negative input defined: -0.5 gives -127, whose low byte is 129.
uint32_t ImageServicesChannel(float c)
{
    return uint32_t(int64_t(std::trunc(double(c) * 255.0))) & 0xFFu;
}

// One line of pixels (stride apart) spread from its copy.
void ImageServicesSpreadLine(CImVector* first, int32_t count, int32_t stride, std::vector<uint32_t>& copy)
{
    // Neighbours are read from the copy, so a pixel already brightened does not pass its gain on
    // along the line. The buffer is the caller's and is reused from line to line.
    copy.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        copy[size_t(i)] = uint32_t(first[i * stride]);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t out = copy[size_t(i)] & 0xFF000000u;
        for (int32_t shift = 0; shift <= 16; shift += 8) {
            const auto channel = [&](int32_t k) { return int32_t((copy[size_t(k)] >> shift) & 0xFFu); };
            int32_t v = channel(i);
            // Integer division drops small shares: a neighbour of 33 adds 0, one of 34 adds 1. A
            // channel of 100 between 200 and 30 becomes 106.
            if (i > 0)
                v += channel(i - 1) * 3 / 100;
            if (i + 1 < count)
                v += channel(i + 1) * 3 / 100;
            out |= uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        first[i * stride] = CImVector(out);
    }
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
    // An image without pixels counts as having content; on the error returns above, hasContent is
    // left untouched.
    const int32_t width = navigator.TotalX(), height = navigator.TotalY();
    *hasContent = true;
    if (width <= 0 || height <= 0)
        return kNoErr;
    const uint32_t first = *navigator.AtAbs(0, 0);
    // The alpha byte takes part in the test, so opaque white (0xFFFFFFFF) is content.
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

int32_t SpreadChannels(CImage* image, const CiRect& area)
{
    if (!image)
        return kErrOutOfMemory;
    CImNavigator navigator(image);
    if (!navigator.IsValid())
        return kErrOutOfMemory;
    const int32_t left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int32_t right = std::min(area.right, int32_t(navigator.TotalX()));
    const int32_t bottom = std::min(area.bottom, int32_t(navigator.TotalY()));
    if (right - left <= 0 || bottom - top <= 0)
        return kNoErr;
    // The distance between rows is measured, since it need not equal the width. Row 1 is touched
    // only when the clipped area has two rows or more; a single row never uses the stride.
    const int32_t stride = bottom - top > 1 ? int32_t(navigator.AtAbs(0, 1) - navigator.AtAbs(0, 0)) : 0;
    std::vector<uint32_t> copy;
    for (int32_t y = top; y < bottom; ++y)
        ImageServicesSpreadLine(navigator.AtAbs(left, y), right - left, 1, copy);
    for (int32_t x = left; x < right; ++x)
        ImageServicesSpreadLine(navigator.AtAbs(x, top), bottom - top, stride, copy);
    return kNoErr;
}

int32_t NewImageInResourceEnv(CResourceEnv* env, int32_t identity, CImage*& image)
{
    image = nullptr;
    if (!env)
        return kErrUnexpectedStatus;
    if (!env->IsValid())
        return kErrUnexpectedType;
    // A subscription that reports success but yields no image becomes kErrOutOfMemory below, so
    // kNoErr guarantees a non-null image.
    if (int32_t err = elkind::SubscribeImage(*env, identity, false, true, nullptr, image)) {
        image = nullptr;
        return err;
    }
    return image ? kNoErr : kErrOutOfMemory;
}
