/*
 * Fills a shadow record, the only member defined outside the class.
 */
#include "fulcrum/imaging/ShadowData.h"

// Nothing is range-checked here; MakeShadow limits opacity to 0..1 when it scales the shadow.
CShadowData::CShadowData(const C2iVector& offset, uint32_t blurRadius, float opacity, const CiRect& bounds,
                         bool normalize, EShadowStyle style, bool noAlphaOpt)
    : offset_(offset), blurRadius_(blurRadius), opacity_(opacity), bounds_(bounds), normalize_(normalize),
      style_(style), noAlphaOpt_(noAlphaOpt)
{
}
