/*
 * Takes the hold on an image before reading its pixel address, because the address can be relied
 * on only while the memory is held, and releases it with the object.
 */
#include "plugins/terrainsaver/render/HeldPixels.h"

#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"

CHeldPixels::CHeldPixels(CImage* image) : grid(image)
{
    if (!image)
        return;
    holder = new CHolder(image);
    if (!holder->IsHeld())
        return;
    desc.Init(reinterpret_cast<uint8_t*>(image->Get()), int32_t(image->BytesPerRow()), int32_t(image->UnitsPerRow()),
              int32_t(image->TotalRows()), 32, 32, 4, true, 0);
    area = image->ActiveArea();
}

CHeldPixels::~CHeldPixels()
{
    // Deleting a null holder does nothing, so an object built without an image needs no check.
    delete holder;
}

bool CHeldPixels::IsValid() const
{
    return grid && holder && holder->IsHeld();
}
