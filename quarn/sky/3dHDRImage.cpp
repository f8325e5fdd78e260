#include "quarn/sky/3dHDRImage.h"

#include "fulcrum/core/ResultCodes.h"

int32_t C3dHDRImage::GetChannelName(uint32_t, char*, uint32_t) const { return kErrNotFound; }
