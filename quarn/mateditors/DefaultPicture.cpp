/*
 * Copies an image resource into a new entry of the global picture list, then inverts the alpha of
 * the list's first entry in place. The resource subscription is released before any copy error is
 * returned.
 */
#include "quarn/mateditors/DefaultPicture.h"

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElKindImage.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"

int32_t LoadDefaultPicture(CResourceEnv& env, CSpoolSys* spool)
{
    if (!gPictureList)
        return 6;
    CImage* resource = nullptr;
    if (const int32_t error = elkind::SubscribeImage(env, kDefaultPictureResource, false, true, nullptr, resource))
        return error;
    if (!resource)
        return 6;
    C3dCImage* picture = nullptr;
    int32_t error = NewPictureInList(spool, resource->UnitsPerRow(), resource->TotalRows(), picture);
    if (error == 0 && !picture->Image()->CopyIVs(resource))
        error = 9;
    elkind::ReleaseImage(resource, false);
    if (error)
        return error;
    // Entry 0 is not necessarily the picture just added: with others already in the list, theirs
    // is the alpha that flips.
    C3dCImage* first = gPictureList->GetEntry(0)->picture;
    CImNavigator nav(first->Image(), nullptr, true, true);
    if (!nav.IsValid())
        return 9;
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x) {
            CImVector& p = *nav.AtAbs(x, y);
            // The XOR flips the top byte and leaves the colour: 0x00123456 becomes 0xFF123456.
            p = CImVector(p.Get() ^ 0xFF000000u);
        }
    return 0;
}
