/*
 * Reverses the row order of an image rectangle on construction and, since the same exchange run
 * twice restores the rows, runs it again on destruction unless abort is set. The navigator serves
 * both passes, so it is deleted last.
 */
#include "fulcrum/imaging/ImSwapper.h"

#include "fulcrum/imaging/Image.h"

#include <algorithm>

CImSwapper::CImSwapper(CImage* image, const CiRect* area)
{
    if (!image || !image->IsValid())
        return;
    // A rectangle reaching beyond the image is cut to it, so that no row outside is touched.
    const CiRect rows = area ? CiRect::Intersection(*area, image->TotalArea()) : image->ActiveArea();
    const CiRect covered = rows.Empty() ? CiRect() : rows;
    navigator_ = new CImNavigator(image, &covered, false);
    if (IsValid())
        Swapper();
}

CImSwapper::~CImSwapper()
{
    if (!abort_ && IsValid())
        Swapper();
    delete navigator_;
}

bool CImSwapper::IsValid() const
{
    return navigator_ && navigator_->IsValid();
}

void CImSwapper::Swapper()
{
    const int32_t rows = navigator_->TotalY(), width = navigator_->TotalX();
    // With 5 rows i takes 0 and 1 and row 2 stays put; 0 or 1 rows swap nothing.
    for (int32_t i = 0; 2 * i < rows - 1; ++i) {
        CImVector* upper = navigator_->AtAbs(0, i);
        std::swap_ranges(upper, upper + width, navigator_->AtAbs(0, rows - 1 - i));
    }
}
