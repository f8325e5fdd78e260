// The sky lab's time-controls strip: its key commands on the lab's own sky and sun light, the
// lab following a new time, and the strip's "ok" and "cancel".

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/scene/NeighbourKey.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/EditSkyFog.h"

int32_t CEditSkyFog::TimeControlEvent(int32_t code, bool shift)
{
    if (!document || !labSky || !previewSun)
        return kNoErr;
    w3dCAnimManager& clock = document->Clock();
    const double t = clock.AnimationTime();
    C3dAnimBase* const keyed[2] = {labSky, previewSun};
    switch (code) {
    case 0: {
        clock.ExtendDurationToCurrent();
        uint8_t added = 0;
        for (C3dAnimBase* entity : keyed)
            entity->SetKeyAtTime(&t, &added, -1);
        CommitToDocument();
        return kNoErr;
    }
    case 1:
        for (C3dAnimBase* entity : keyed)
            if (shift)
                entity->DeleteAllTimelines(true);
            else
                entity->RemoveKeysAt(&t);
        CommitToDocument();
        return kNoErr;
    case 4:
    case 5: {
        const double best = NeighbourKeyTime({labSky, previewSun}, t, clock.Duration(), code == 4);
        clock.SetAnimationTime(best);
        return TimeChanged(best, true);
    }
    case 11: {
        // A frame of the strip's preview movie: the lab at the time, its preview drawn whole.
        if (int32_t err = TimeChanged(t, false))
            return err;
        return DrawWholePreview();
    }
    default: return kStatusHandled;
    }
}

int32_t CEditSkyFog::TimeChanged(double time, bool restart)
{
    if (!labSky || !previewSun)
        return kNoErr;
    uint8_t changed = 0;
    if (const int32_t err = labSky->EvaluateAtTime(&time, &changed, -1))
        return err;
    if (const int32_t err = previewSun->EvaluateAtTime(&time, &changed, -1))
        return err;
    if (sceneMode) {
        bool moved = false;
        preview.UpdateView(time, moved, true);
        changed = changed || moved;
    }
    CaptureLabSky();
    previous = edited;
    RefreshControls();
    previewSun->SetName("sunlight");
    preview.PrepareSky();
    if (restart && changed)
        RestartPreview();
    return kNoErr;
}

int32_t CEditSkyFog::HandleTimeControls(CUIMessage* message)
{
    // The strip's buttons, and "ok" and "cancel" wherever the layout puts them.
    const bool strip = message->GroupEqual("time controls") || message->ClassEqual("time controls");
    if (message->NameEqual("ok") || message->NameEqual("cancel")) {
        if (strip || message->GroupEqual("edit skyfog"))
            return CloseLab(message->NameEqual("ok"));
        return kNotTheStrip;
    }
    if (!strip)
        return kNotTheStrip;
    // The rest of the strip's messages go to the strip itself.
    if (const int32_t handled = timeControls.HandleMessage(message))
        return handled;
    return kNotTheStrip;
}

int32_t SkyLabKeyCommand(int32_t code)
{
    CEditSkyFog* lab = CEditSkyFog::Current();
    CPlatform* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
    return lab ? lab->TimeControlEvent(code, platform && platform->ShiftDown()) : kNoErr;
}

int32_t SkyLabTimeChanged(double time, bool)
{
    CEditSkyFog* lab = CEditSkyFog::Current();
    return lab ? lab->TimeChanged(time, true) : kNoErr;
}
