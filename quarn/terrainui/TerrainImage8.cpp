/*
 * Renders the picture's active area into a temporary 32-bit image and copies that to the device
 * context with StretchDIBits. The temporary lives in the application's spool environment, so
 * without a CAppl nothing can be drawn.
 */
#include "quarn/terrainui/TerrainImage8.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/Image8.h"
#include "platform/Bitmap.h"
#include "platform/GdiDraw.h"

namespace {


} // namespace

bool DrawImage8(CImage8* picture, HDC dc)
{
    CAppl* appl = CAppl::Appl();
    if (!picture || !appl || !appl->SpoolEnv())
        return false;
    const CiRect area = picture->LogicalActiveArea();
    const int32_t w = area.Width(), h = area.Height();
    // An empty area counts as drawn.
    if (w <= 0 || h <= 0)
        return true;
    CImParms parms;
    std::unique_ptr<CImage> pixels(
        new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), uint32_t(w), uint32_t(h)), parms));
    if (!pixels || !pixels->IsValid() || !picture->Draw(pixels.get(), CiRect(0, 0, h, w)))
        return false;
    // The hold must last through StretchDIBits, which reads the pixels through Get().
    CHolder hold(pixels.get());
    if (!hold.IsHeld())
        return false;
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = -h; // rows from the top
    header.biBitCount = 32;
    return platform::StretchDIBits(dc, area.left, area.top, w, h, 0, 0, w, h, pixels->Get(), header) > 0;
}

