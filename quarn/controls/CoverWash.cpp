// Washes of the pixels under a shown cover.

#include "quarn/controls/CoverWash.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/Element.h"

namespace {

// Both render procedures share this walk. The pixel rule is a template argument and sees one pixel
// at a time, so the washing can be done in place.
template <uint32_t (*Wash)(uint32_t)>
int32_t CoverWashImage(CElement* element, CImage* image)
{
    // A null element does not stop the wash; an active one does, and that counts as success.
    if (element && element->Active())
        return kNoErr;
    if (!image)
        return kErrOutOfMemory;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const int32_t rows = nav.TotalY(), columns = nav.TotalX();
    for (int32_t y = 0; y < rows; ++y) {
        // The row is fetched anew for each y, so nothing is assumed about the distance between
        // rows.
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < columns; ++x)
            row[x] = Wash(row[x].Get());
    }
    return kNoErr;
}

} // namespace

int32_t LightenCoveredImage(CElement* element, uint32_t, CImage* image)
{
    return CoverWashImage<&LightenCoveredPixel>(element, image);
}

int32_t GreyCoveredImage(CElement* element, uint32_t, CImage* image)
{
    return CoverWashImage<&GreyCoveredPixel>(element, image);
}

int32_t InstallCoverWash(CElement* host, CElement::TRenderProc wash)
{
    if (!host || !wash)
        return kErrInvalidParameter;
    CElement* cover = nullptr;
    if (const int32_t err = host->FindByPathName("cover", cover))
        return err;
    // CoverWashImage skips an active element, so without this step the wash would leave the panel
    // as drawn.
    cover->Deactivate(false);
    cover->SetAfterRender(wash);
    return kNoErr;
}
