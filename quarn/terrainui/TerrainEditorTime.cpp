// The terrain editor's time strip: its key and play events and the refresh after the
// document's current time moved. The strip animates channels 7 to 11 of the working terrain
// (gradient shift, elevation grid, colour map, clip minimum, clip maximum).

#include <algorithm>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// Loops over these channels include both ends, so 7 to 11 visits five. Channel 9 is named
// separately because it is keyed only when the terrain has a usable colour map.
constexpr uint32_t kTimeFirstChannel = 7;
constexpr uint32_t kTimeColourMapChannel = 9;
constexpr uint32_t kTimeLastChannel = 11;

enum ETimeEvent : int32_t {
    kTimeAddKey = 0,
    kTimeDeleteKey = 1,
    kTimeNextKey = 4,
    kTimePreviousKey = 5,
    kTimePlayEnded = 7,
    kTimeKeyQuery = 8,
    kTimeDrawFrame = 11,
    kTimeRangeEnd = 12
};

// The limit is 256 entries of 4 bytes, 1024 in all, which is exactly what TimeChanged copies out
// of the block. A shorter block counts as no map, so that copy cannot read past its end.
bool TimeTerrainHasColourMap(C3dHeightField* terrain)
{
    CSpoolMem* map = terrain->colorMapMemory.Block();
    return map && map->Size() >= 256 * 4;
}

} // namespace

int32_t CTerrainEditor::TimeControlEvent(int32_t code)
{
    if (!workingTerrain || !document)
        return kErrOutOfMemory;
    w3dCAnimManager& clock = document->Clock();
    const double now = clock.AnimationTime();
    int32_t result = kNoErr;
    switch (code) {
    case kTimeAddKey:
        clock.ExtendDurationToCurrent();
        // The loop condition also tests the result, so the first real error ends the keying.
        // Channels keyed before it keep their new keys.
        for (uint32_t channel = kTimeFirstChannel; channel <= kTimeLastChannel && result == kNoErr; ++channel) {
            if (channel == kTimeColourMapChannel && !TimeTerrainHasColourMap(workingTerrain))
                continue;
            uint8_t changed = 0;
            result = workingTerrain->SetKeysInRange(&now, &changed, channel, channel);
            // The grid and colour-map channels keep no timelines yet: nothing to key.
            if (result == kErrNotImplemented)
                result = kNoErr;
        }
        break;
    case kTimeDeleteKey:
        if (KeyHeld(kKeyShift)) {
            for (uint32_t channel = kTimeFirstChannel; channel <= kTimeLastChannel; ++channel)
                if (workingTerrain->Timelines().HasTimeline(int32_t(channel)))
                    workingTerrain->Timelines().SetTimeline(int32_t(channel), nullptr);
        } else {
            workingTerrain->Timelines().RemoveKeysAt(&now);
        }
        // With keys gone the channels may have other values at this same time, so the terrain is
        // evaluated and drawn again.
        result = TimeChanged(now);
        break;
    case kTimeNextKey:
    case kTimePreviousKey: {
        const double duration = clock.KeyDuration();
        double to = 0.0;
        if (code == kTimeNextKey)
            result = workingTerrain->NextKeyTimeInRange(&to, &now, duration, kTimeFirstChannel, kTimeLastChannel);
        else
            result = workingTerrain->PreviousKeyTimeInRange(&to, &now, kTimeFirstChannel, kTimeLastChannel);
        if (result == kNoErr) {
            // std::clamp needs an upper bound that is not below the lower one, hence the inner
            // max. With a duration of 10, a key found at 12 moves the clock to 10; a negative
            // duration gives the range 0 to 0.
            clock.SetAnimationTime(std::clamp(to, 0.0, std::max(0.0, duration)));
            editCountAtTimeMove = editCount;
        }
        break;
    }
    case kTimePlayEnded:
        if (Rebuild2DPreview(workingTerrain) != kNoErr)
            return kErrOutOfMemory;
        Update2dArea(false);
        result = RefreshPreview(true, linkViews, false);
        editCountAtTimeMove = editCount;
        break;
    case kTimeDrawFrame:
        // A frame of the strip's preview movie: the terrain at the time, the 3D preview drawn.
        result = TimeChanged(now);
        break;
    case kTimeKeyQuery:
        // A key found returns straight away, past the NoteEdit at the end, so this answer is not
        // noted as an edit.
        if (workingTerrain->Timelines().HasKeyInRange(&now, kTimeFirstChannel, kTimeLastChannel))
            return kStatusHandled;
        break;
    case kTimeRangeEnd:
        result = UpdateFilterImages(false);
        if (preview2DElement)
            preview2DElement->Invalidated(false);
        break;
    default:
        break;
    }
    if (result == kNoErr)
        NoteEdit();
    return result;
}

int32_t CTerrainEditor::TimeControlEventProc(int32_t code)
{
    CTerrainEditor* editor = Current();
    return editor ? editor->TimeControlEvent(code) : kNoErr;
}

// The channels are evaluated into the working terrain first, then the gradient shift, clip range
// and colours are copied into the editor's own fields, from which the palette and both previews
// are drawn. If the evaluation fails, those fields keep their old values.
int32_t CTerrainEditor::TimeChanged(double time)
{
    if (!workingTerrain)
        return kErrOutOfMemory;
    uint8_t changed = 0;
    if (const int32_t err = workingTerrain->EvaluateChannelRange(&time, &changed, kTimeFirstChannel, kTimeLastChannel))
        return err;
    gradientShift = workingTerrain->gradientShift;
    clipLow = workingTerrain->clipMin;
    clipHigh = workingTerrain->clipMax;
    if (TimeTerrainHasColourMap(workingTerrain)) {
        CSpoolMem* map = workingTerrain->colorMapMemory.Block();
        CHolder holder(map, false);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        // Entry 0 of the editor's table is left alone: map entry 0 goes to table entry 1 and map
        // entry 255 to entry 256. Readers of the table add the same 1.
        std::memcpy(colourTable + 1, map->Get(), 256 * 4);
    }
    // A 2D preview that cannot be rebuilt does not stop the refresh; its area is updated and the
    // palette and 3D preview still follow.
    if (Rebuild2DPreview(workingTerrain) != kNoErr)
        Update2dArea(true);
    if (!BuildPalette(true, false))
        return kErrGeneric;
    NoteEdit();
    return DrawPreview(workingTerrain, false, 0, 0, linkViews);
}

int32_t CTerrainEditor::TimeChangedCallback(double time, bool)
{
    CTerrainEditor* editor = Current();
    return editor ? editor->TimeChanged(time) : kNoErr;
}
