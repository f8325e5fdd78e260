/*
 * Carries slider values into the record and on into its footprint, which holds the sample pattern.
 * The control callback picks a setter by identity, and the four setters that shape the pattern
 * call the footprint's own setter, an overload chosen by the argument's type. The record and the
 * footprint each hold the values, so a change to one alone leaves them apart.
 */
#include "quarn/edit/PainterBrushRecord.h"

#include "fulcrum/core/ResultCodes.h"

namespace {

void PainterRecordCentre(SPainterBrushRecord& brush)
{
    brush.centre[0] = brush.previewHeight / 2;
    brush.centre[1] = brush.previewWidth / 2;
}

// The footprint rebuilt (when asked) and the preview drawn again.
int32_t PainterRecordDone(SPainterBrushRecord& brush, int32_t rebuilt)
{
    // The footprint's setter ran while the arguments were evaluated, so the redraw comes after the
    // rebuild; it also runs when the rebuild failed.
    if (brush.redrawPreview)
        brush.redrawPreview();
    return rebuilt;
}

} // namespace

int32_t SetBrushSize(SPainterBrushRecord& brush, float value)
{
    // The pixels are truncated: 25 with a preview 300 high gives 75, and a half size of 37.
    // Because pixels are compared, the same percentage counts as a change once the preview's
    // height differs.
    const int32_t pixels = int32_t(value / 100.0f * float(brush.previewHeight));
    if (pixels == brush.size)
        return kNoErr;
    PainterRecordCentre(brush);
    brush.size = pixels;
    brush.halfSize = pixels / 2;
    return PainterRecordDone(brush, SetBrushSize(brush.footprint, pixels));
}

int32_t SetBrushDensity(SPainterBrushRecord& brush, float value)
{
    // The test sees the value before truncation: 40.5 over a stored 40 goes on and stores 40
    // again.
    if (value == float(brush.density))
        return kNoErr;
    PainterRecordCentre(brush);
    brush.density = brush.labDensity = int32_t(value);
    return PainterRecordDone(brush, SetBrushDensity(brush.footprint, brush.density));
}

int32_t SetBrushDivAngle(SPainterBrushRecord& brush, float value)
{
    if (value == brush.divangle[0])
        return kNoErr;
    PainterRecordCentre(brush);
    brush.divangle[0] = brush.divangle[1] = value;
    return PainterRecordDone(brush, SetBrushDivergence(brush.footprint, value));
}

int32_t SetBrushDistribution(SPainterBrushRecord& brush, float value)
{
    if (value == brush.distribution[0])
        return kNoErr;
    PainterRecordCentre(brush);
    brush.distribution[0] = brush.distribution[1] = value;
    return PainterRecordDone(brush, SetBrushDistribution(brush.footprint, value));
}

int32_t SetBrushRandomness(SPainterBrushRecord& brush, float value)
{
    if (value == brush.randomness)
        return kNoErr;
    PainterRecordCentre(brush);
    brush.randomness = value;
    // The base offsets do not depend on the jitter, so nothing is laid out again and the result is
    // plain success.
    brush.footprint.randomness = value;
    return PainterRecordDone(brush, kNoErr);
}

int32_t SetBrushSeed(SPainterBrushRecord& brush, float value)
{
    if (value == float(brush.seed))
        return kNoErr;
    PainterRecordCentre(brush);
    brush.seed = brush.footprint.seed = int32_t(value);
    return PainterRecordDone(brush, kNoErr);
}

int32_t SetPainterBrushControl(SPainterBrushRecord& brush, int32_t control, float value)
{
    switch (control) {
    case kPainterSizeSlider: return SetBrushSize(brush, value);
    case kPainterDensitySlider: return SetBrushDensity(brush, value);
    case kPainterDivangleSlider: return SetBrushDivAngle(brush, value);
    case kPainterDistributionSlider: return SetBrushDistribution(brush, value);
    case kPainterRandomnessSlider: return SetBrushRandomness(brush, value);
    case kPainterSeedSlider: return SetBrushSeed(brush, value);
    default: return kNoErr;
    }
}
