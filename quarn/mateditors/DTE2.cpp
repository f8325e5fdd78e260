#include "quarn/mateditors/DTE2.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineList.h"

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
