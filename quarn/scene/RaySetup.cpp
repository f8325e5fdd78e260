#include "quarn/scene/RaySetup.h"

SRayIdentityCounter gRayIdentityST;
SRayIdentityCounter gRayIdentityMT[kRenderThreadSlots];
