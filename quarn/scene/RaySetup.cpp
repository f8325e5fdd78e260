/*
 * Gives the identity counters declared in the header their single definition.
 */
#include "quarn/scene/RaySetup.h"

SRayIdentityCounter gRayIdentityST;
CPagedThreadArray<SRayIdentityCounter, kRenderThreadSlots> gRayIdentityMT;
