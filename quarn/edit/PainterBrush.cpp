#include "quarn/edit/PainterBrush.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"

namespace {

int32_t PainterBrushAppend(int32_t x, int32_t y, void* userDatum)
{
    auto* offsets = static_cast<std::vector<C2iVector>*>(userDatum);
    try {
        offsets->push_back(C2iVector(x, y));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

} // namespace

int32_t RegenerateBrushSamples(SPainterBrush& brush)
{
    brush.baseOffsets.clear();
    return brush.shape.Enumerate(&PainterBrushAppend, &brush.baseOffsets);
}

int32_t SetBrushSize(SPainterBrush& brush, int32_t size)
{
    brush.size = size;
    brush.shape.radius = size / 2;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDensity(SPainterBrush& brush, int32_t density)
{
    brush.density = density;
    brush.shape.count = density;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDivergence(SPainterBrush& brush, float degrees)
{
    brush.divergence = degrees;
    brush.shape.divergence = degrees;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDistribution(SPainterBrush& brush, float distribution)
{
    brush.distribution = distribution;
    brush.shape.amplitude = distribution;
    return RegenerateBrushSamples(brush);
}

int32_t SetBrushDistributionType(SPainterBrush& brush, int32_t type)
{
    brush.distributionType = type;
    brush.shape.wobbleMode = type;
    return RegenerateBrushSamples(brush);
}

SPaintSample& ClearPaintSample(SPaintSample& record) { return record = SPaintSample(); }
