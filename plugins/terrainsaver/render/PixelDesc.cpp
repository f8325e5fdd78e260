/*
 * Records where a pixel buffer's rows lie and derives signed steps from that, so that callers walk
 * from row 0 downwards in the same way for either row order.
 */
#include "plugins/terrainsaver/render/PixelDesc.h"

void CPB_PixelDesc::Init(uint8_t* bitsIn, int32_t rowBytesIn, int32_t widthIn, int32_t heightIn,
                         int32_t bitsPerPixelIn, int32_t depthIn, int32_t bytesPerPixelIn, bool topDownIn,
                         int32_t formatCodeIn)
{
    bits = bitsIn;
    rowBytes = rowBytesIn;
    width = widthIn;
    height = heightIn < 0 ? -heightIn : heightIn;
    bitsPerPixel = bitsPerPixelIn;
    depth = depthIn;
    bytesPerPixel = bytesPerPixelIn;
    topDown = topDownIn ? 1 : 0;
    formatCode = formatCodeIn;
    valid = 1;
    Update();
}

void CPB_PixelDesc::Update()
{
    if (!valid)
        return;
    usedBytes = bytesPerPixel * width;
    rowRemainder = rowBytes - usedBytes;
    rowStep = topDown ? rowBytes : -rowBytes;
    stepRemainder = rowStep - usedBytes;
    // Bottom-up with rowBytes 64 and height 3, row 0 starts at bits + 128 and rowStep -64 leads
    // back towards bits. The product is taken in 64 bits so that a large buffer does not overflow
    // it.
    firstRow = topDown || height == 0 ? bits : bits + int64_t(rowBytes) * (height - 1);
}
