#include "fulcrum/imaging/FoStyle.h"

#include "fulcrum/core/ResultCodes.h"

CFoStyle::CFoStyle(const C22Matrix& transform, const CImVector& color, bool alpha, bool)
    : transform_(transform), color_(color), alpha_(alpha)
{
}

int32_t CFoStyle::SetFont(CResourceEnv&, const char*, bool)
{
    return kErrNotImplemented;
}

CiRect CFoStyle::Bounds(const char*, const C2Vector&, CIntlSupport::EEncoding) const
{
    return CiRect(0, 0, 0, 0);
}

int32_t CFoStyle::Draw(const char*, const C2Vector&, CImage*, CIntlSupport::EEncoding) const
{
    return kNoErr;
}
