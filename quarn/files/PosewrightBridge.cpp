#include "quarn/files/PosewrightBridge.h"

#include "fulcrum/core/ResultCodes.h"

int32_t PosewrightBridge::Open()
{
    linkOpen_ = false;
    return kErrNotImplemented;
}

void PosewrightBridge::Close()
{
    linkOpen_ = false;
}
