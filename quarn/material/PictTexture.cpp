#include "quarn/material/PictTexture.h"

#include "fulcrum/core/ResultCodes.h"

CPictTexture::CImageList* gPictureList = nullptr;

CPictTexture::CImageList::CImageList() : CDynTable<SImageListEntry>(CDynParms(0, kGrowth)) {}

CPictTexture::CImageList::~CImageList() = default;

int32_t CPictTexture::CImageList::AppendAll(const CImageList& other)
{
    // Counted first: a list appended to itself doubles once.
    const uint32_t count = other.Used();
    for (uint32_t i = 0; i < count; ++i)
        if (!Grow(other.GetEntry(i), 1))
            return kErrOutOfMemory;
    return kNoErr;
}

void DestroyPictureList()
{
    delete gPictureList;
    gPictureList = nullptr;
}
