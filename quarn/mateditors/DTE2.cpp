#include "quarn/mateditors/DTE2.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ViewLines.h"

int32_t CDTE2::PlayAnimationPreview(int32_t index)
{
    if (!source || !texture || !animation)
        return kNoErr;
    WaitMouseUp();
    FlushEvents();
    const double savedTime = animation->AnimationTime();
    const C3dTexture::SData savedData = texture->data;
    const w3dCTimelineList& timelines = source->Timelines();
    animation->SetAnimationTime(timelines.EarliestKeyTime());
    const double latest = timelines.LatestKeyTime();
    for (;;) {
        const double t = animation->AnimationTime();
        uint8_t changed = 0;
        if (source->EvaluateChannelRange(&t, &changed, C3dTexture::kDescriptionChannel,
                                         C3dTexture::kDescriptionChannel) != kNoErr)
            break;
        texture->data = source->data;
        texture->PrepareEvaluation(false);
        InvalidatePreview(index);
        bool pressed = false;
        while (!RenderPreviewStep(index))
            if ((pressed = MouseDown()))
                break;
        if (pressed || animation->AnimationTime() > latest || !animation->StepFrame())
            break;
    }
    animation->SetAnimationTime(savedTime);
    const double t = animation->AnimationTime();
    int32_t err = kNoErr;
    for (int32_t attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        uint8_t changed = 0;
        err = source->EvaluateChannelRange(&t, &changed, C3dTexture::kDescriptionChannel,
                                           C3dTexture::kDescriptionChannel);
        if (err == kNoErr)
            break;
    }
    if (err != kNoErr)
        ReportRestoreFailure(err);
    texture->data = savedData;
    texture->PrepareEvaluation(false);
    RedrawPreview(index, redrawFlag);
    return kNoErr;
}

void CDTE2::DelayTicks(uint32_t ticks)
{
    CTimer timer;
    timer.DelayTicks(ticks);
}

int32_t CDTE2::OnAddTexture()
{
    DelayTicks(2);
    if (CImElement* element = AddTextureElement())
        (void)element->SetImOpacity(element->ImOpacity() == 1.0f ? 0.0f : 1.0f, true);
    if (const int32_t error = SetupPresetLibrary())
        return error;
    resultSlot = 0;
    OpenPresetLibraryForAdding(texture, "dte", &resultSlot);
    return kNoErr;
}

int32_t CDTE2::EditTexture(C3dTexture* edited)
{
    if (!texture)
        return kErrInvalidParameter;
    if (const int32_t error = SetupWindow())
        return error;
    source = edited;
    if (edited)
        (void)edited->CopyValuesTo(texture);
    else
        texture->SetDefaults();
    RefreshEditor();
    texture->PrepareEvaluation(false);
    ShowEditor(!OnSecondMonitor());
    return kNoErr;
}

int32_t CDTE2::DrawCurvePreview(bool redraw)
{
    CImElement* element = CurvePictureElement();
    CImage* picture = element ? element->Image() : nullptr;
    if (!texture || !picture || selection < 0 || selection > 3)
        return kErrInvalidParameter;
    const STextureFilter& curve =
        selection == 3 ? texture->data.outputFilter : texture->data.components[selection].filter;
    if (!picture->ZeroIVs())
        return kErrOutOfMemory;
    CImNavigator pixels(picture, nullptr, true, true);
    if (!pixels.IsValid())
        return kErrOutOfMemory;
    C3dDraw draw;
    draw.SetTargetImage(&pixels);
    draw.currentColour = 0x0000FFC4u;
    const int32_t w = pixels.TotalX(), h = pixels.TotalY();
    SLineContext bounds;
    bounds.width = w;
    bounds.height = h;
    // The single-thread evaluation on one processor, thread 0's otherwise, as the previews use.
    const bool threaded = GetProcessorCount() >= 2;
    STextureContext& context = threaded ? gTextureContextMT[0] : gTextureContextST;
    float px = 0.0f, py = float(h - 1);
    for (int32_t i = 0; i < w; ++i) {
        const double u = double(i) / double(w);
        context.a = u;
        const double v = (1.0 - std::sin(12.48 * u)) * 0.5;
        const double t = threaded ? FilterValueMT(0, curve, v) : FilterValueST(curve, v);
        // Conversions round toward minus infinity; a filter that answers no number draws
        // nothing for its column.
        const double y = std::floor(double(h) * t);
        double a = std::floor(y * 0.95);
        if (!std::isfinite(a))
            continue;
        // Far outside the picture a value only needs to keep its side and steepness.
        a = std::clamp(a, -1e7, 1e7);
        const float nx = float(i), ny = float(double(h) - a - 2.0);
        float x0 = px, y0 = py, x1 = nx, y1 = ny;
        if (ClipLineToImage(bounds, x0, y0, x1, y1))
            draw.DrawLine2D(x0, y0, x1, y1);
        px = nx;
        py = ny;
    }
    draw.DetachTarget();
    if (redraw)
        (void)element->Invalidated(false);
    return kNoErr;
}
