/*
 * Puts the document's picture list aside during a read, then brings it back or settles it. An
 * entry owns its navigator and one use of its picture, so a list is emptied before its table is
 * deleted. SetPictureListAside comes first; RestorePictureList or SettlePictureList then ends the
 * swap.
 */
#include "quarn/material/PictureListSwap.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictureHolder.h"

void ClearPictureList(CPictTexture::CImageList& list)
{
    // Raised before the first delete, so that textures stop using the borrowed navigators they
    // cached.
    if (list.Used())
        ++gPictureNavigatorGeneration;
    while (list.Used()) {
        SImageListEntry* entry = list.GetEntry(list.Used() - 1);
        delete entry->navigator;
        C3dCImage* held = entry->picture;
        list.CDynTable<SImageListEntry>::Remove(list.Used() - 1, 1);
        CPictureHolder::DropUse(held);
    }
}

int32_t SetPictureListAside(CPictTexture::CImageList*& kept)
{
    kept = gPictureList;
    gPictureList = nullptr;
    if (int32_t err = CreatePictureList()) {
        gPictureList = kept;
        kept = nullptr;
        return err;
    }
    return kNoErr;
}

void RestorePictureList(CPictTexture::CImageList* kept)
{
    if (gPictureList)
        ClearPictureList(*gPictureList);
    DestroyPictureList();
    gPictureList = kept;
}

int32_t SettlePictureList(CPictTexture::CImageList* kept, bool merge)
{
    ++gPictureNavigatorGeneration;
    if (!kept)
        return kNoErr;
    int32_t result = kNoErr;
    if (merge && gPictureList) {
        // The entries move: each taken over leaves the kept list without being released.
        while (kept->Used()) {
            const SImageListEntry entry = *kept->GetEntry(0);
            // The entry leaves the kept list only once Grow has succeeded; after a failure it is
            // still there and is released below.
            if (!gPictureList->Grow(&entry, 1)) {
                result = kErrOutOfMemory;
                break;
            }
            kept->CDynTable<SImageListEntry>::Remove(0, 1);
        }
    }
    ClearPictureList(*kept);
    delete kept;
    return result;
}
