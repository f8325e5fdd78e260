#include "quarn/material/3dTexture.h"

#include "fulcrum/core/ResultCodes.h"

int32_t C3dTexture::GetChannelName(uint32_t, char*, uint32_t) const { return kErrNotFound; }
