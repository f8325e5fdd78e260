#include "quarn/render/RaySetup.h"

SRayIdentityCounter gRayIdentityST;
SRayIdentityCounter gRayIdentityMT[kRenderThreadSlots];
