/*
 * Keeps one table that is built on first use and whose image array is allocated only on request.
 */
#include "quarn/sky/SkyMemoryImages.h"

#include <new>

#include "quarn/sky/3dHDRImage.h"

SSkyMemoryImages& SkyMemoryImages()
{
    static SSkyMemoryImages table;
    return table;
}

bool SSkyMemoryImages::Create()
{
    if (images)
        return true;
    // Destroy leaves the count at 0, so Create fails after it until Reset or a caller sets a count
    // again.
    if (count < 1)
        return false;
    try {
        images = new C3dHDRImage[size_t(count)];
    } catch (const std::bad_alloc&) {
        images = nullptr;
    }
    return images != nullptr;
}

void SSkyMemoryImages::Destroy()
{
    delete[] images;
    images = nullptr;
    mask = 0;
    count = 0;
}

void SSkyMemoryImages::Reset()
{
    Destroy();
    count = kDefaultCount;
}

C3dHDRImage* SSkyMemoryImages::At(int32_t i) const
{
    if (!images || i < 0 || i >= count)
        return nullptr;
    return &images[i];
}
