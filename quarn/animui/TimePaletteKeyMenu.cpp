/*
 * Turns a press on the delete button into a quick deletion or a menu choice, and a choice into
 * removed keys. PressDeleteKeyButton times the press and hands a long one to RunKeyMenuPopup,
 * which passes the chosen item to DeleteChosenKeys and then refreshes the scene. Result 24 travels
 * back up as "nothing done", apart from real errors.
 */
#include "quarn/animui/TimePaletteKeyMenu.h"

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dAnimBase.h"

namespace {

constexpr int32_t kKeyMenuNothingDone = 24;
constexpr double kKeyMenuSameTime = 0.0001;

}  // namespace

int32_t DeleteChosenKeys(C3dAnimBase& object, int32_t item, int32_t channel, double time, bool shiftAtPress,
                         bool shiftNow)
{
    const bool shift = shiftAtPress || shiftNow;
    w3dCTimelineList& list = object.Timelines();
    if (item == kKeyMenuAllChannels) {
        const int32_t err = shift ? list.DeleteTimelines() : list.RemoveKeysAt(&time);
        return err ? err : kNoErr;
    }
    if (item < kKeyMenuFirstChannel)
        return kKeyMenuNothingDone;
    w3dCTimelineBase* timeline = list.Timeline(channel);
    if (!timeline || !timeline->IsValid() || timeline->KeyCount() == 0)
        return kKeyMenuNothingDone;
    // The located index may lie outside the keys, so it is brought into range before KeyAt uses
    // it: with three keys, 3 becomes 2 and -1 becomes 0. The count is known to be above zero here.
    int32_t key = timeline->LocateKey(&time, false);
    if (key < 0)
        key = 0;
    if (key >= int32_t(timeline->KeyCount()))
        key = int32_t(timeline->KeyCount()) - 1;
    const bool atTime = std::fabs(timeline->KeyAt(key)->time - time) <= kKeyMenuSameTime;
    // Shift held at the press waives the need for a key at this time. Shift added later does not,
    // but once a key matches it still widens the deletion to the whole channel.
    if (!atTime && !shiftAtPress)
        return kKeyMenuNothingDone;
    if (shift) {
        // Removing from the end leaves the other indices unchanged. An error stops the loop with
        // the later keys already gone.
        while (timeline->KeyCount() > 0)
            if (const int32_t err = timeline->RemoveKey(int32_t(timeline->KeyCount()) - 1))
                return err;
    } else if (const int32_t err = timeline->RemoveKey(key)) {
        return err;
    }
    return list.DeleteTimelineIfEmpty(channel);
}

int32_t RunKeyMenuPopup(IKeyMenuHost& host, bool shiftAtPress)
{
    if (host.MenuEmpty())
        return kKeyMenuNothingDone;
    int32_t result = kKeyMenuNothingDone;
    int32_t item = 0;
    C3dAnimBase* object = nullptr;
    int32_t channel = 0;
    if (host.TrackPopup(item, object, channel)) {
        const bool shiftNow = host.ShiftDown();
        if (object && object->IsValid()) {
            const double time = host.CurrentTime();
            result = DeleteChosenKeys(*object, item, channel, time, shiftAtPress, shiftNow);
            if (result == kNoErr) {
                const uint32_t type = object->TypeCode();
                // The sky and the sun light skip the trajectory handles and go straight to the
                // evaluation.
                if (type != FourCC("sky0") && type != FourCC("sunl"))
                    result = host.UpdateTrajectoryHandles(object);
                if (result == kNoErr) {
                    uint8_t changed = 0;
                    result = object->EvaluateAtTime(&time, &changed, -1);
                }
                if (result == kNoErr) {
                    host.InvalidateViews();
                    host.StepToKey();
                }
            }
        }
    }
    host.PaletteToFront();
    return result;
}

int32_t PressDeleteKeyButton(IKeyMenuHost& host)
{
    const bool shiftAtPress = host.ShiftDown();
    const uint32_t start = host.Ticks();
    float opacity = 0;
    const bool button = host.ButtonOpacity(opacity);
    if (button)
        host.SetButtonOpacity(1.0f);
    int32_t result = kNoErr;
    if (!host.LoadMenu()) {
        result = host.QuickDelete();
    } else if ((result = host.FillMenu(host.CurrentTime(), shiftAtPress)) == kNoErr) {
        while (host.Ticks() - start < kKeyMenuHoldTicks && host.MouseStillDown()) {
        }
        // The wait ends on release or after 11 ticks, so the button is asked again to tell a hold
        // from a click.
        result = host.MouseStillDown() ? RunKeyMenuPopup(host, shiftAtPress) : host.QuickDelete();
    }
    host.ReleaseMenu();
    if (button)
        host.SetButtonOpacity(opacity);
    return result;
}
