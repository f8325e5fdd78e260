// The time room's markers: placing one on the time scale, lighting one when it is clicked, the
// time text for a given time, the pointer feedback of the curve and track areas and the reading
// of one velocity preset into a slot.

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/scene/ResourceEntityStore.h"

// Places markers by time along the scale bar and turns a click on a marker into a notification
// that says what the click did. The lit marker is held in one static pointer shared between rooms:
// MarkerButton darkens the old one before it lights the next, and UnlightMarker darkens the
// current one and clears the pointer. PlaceMarker can also change the room's horizontal scroll.
// ReadAccelPreset works apart from the markers and fills a preset slot from a resource.
CImElement* CTimeRoom::sLitMarker = nullptr;

namespace {

// A marker's picture and its opacity: lit (picture 1, fully shown) or dark (picture 0, none).
void TimeRoomMarkersShow(CImElement* marker, bool lit)
{
    CUIHostCanvas::SetImage(marker, lit ? 1u : 0u, true);
    if (CIxImage* list = marker->IxImage())
        list->SetIndex(lit ? 1 : 0);
    marker->SetImOpacity(lit ? 1.0f : 0.0f, true);
}

// Both the user data and the opacity must be non-zero; a null marker counts as dark.
bool TimeRoomMarkersLit(const CImElement* marker)
{
    return marker && marker->UserData2() != 0 && marker->ImOpacity() > 0.0f;
}

} // namespace

int32_t CTimeRoom::PlaceMarker(CElement* marker, const double* time, bool keepVisible, float anchor)
{
    if (!marker || !time)
        return kNoErr;
    const CiRect r = marker->Location();
    const int32_t w = r.Width();
    const int32_t a = int32_t(float(w) * anchor);
    const int32_t left = 0, right = timeScaleBar_ ? timeScaleBar_->Location().Width() : 0;
    // The scale is a divisor below, so zero or less is replaced by the default.
    const double spp = secondsPerPixel_ > 0.0f ? double(secondsPerPixel_) : double(kDefaultSecondsPerPixel);
    int32_t x = int32_t(*time / spp + double(a) - double(hScroll_));
    if (keepVisible) {
        // Example with w 10, anchor 0.5, time 100, spp 0.5, hScroll_ 0 and right 150: x is 205 and
        // the right edge would fall at 210. The scroll grows by 60 and x becomes 145, so the
        // marker covers 140 to 150, flush with the end of the bar.
        if (x + (w - a) >= right) {
            hScroll_ += x + (w - a) - right;
            x = right - (w - a);
        } else if (x - a <= left) {
            hScroll_ += (x - a) - left;
            x = left + a;
        }
    }
    // x is the anchor point, so a comes off again to give the left edge. The rectangle takes top,
    // left, bottom, right.
    marker->SetLocation(CiRect(r.top, x - a, r.bottom, x - a + w), false);
    if (keepVisible || (x - a >= left && x - a + w <= right))
        marker->Show(false);
    else
        marker->Hide(false);
    return kNoErr;
}

void CTimeRoom::UnlightMarker()
{
    if (sLitMarker)
        TimeRoomMarkersShow(sLitMarker, false);
    sLitMarker = nullptr;
}

// Par2 of the notification is 1 when an Option click darkened a lit marker, 2 when a plain click
// hit a marker that was already lit, and 0 otherwise, which includes an Option click on a dark
// marker.
int32_t CTimeRoom::MarkerButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    auto* marker = dynamic_cast<CImElement*>(element);
    if (!marker)
        return 0;
    CAppl* appl = ApplOf_(element);
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    int32_t code = 0;
    if (option) {
        if (TimeRoomMarkersLit(marker)) {
            TimeRoomMarkersShow(marker, false);
            if (sLitMarker == marker)
                sLitMarker = nullptr;
            code = 1;
        }
    } else {
        if (sLitMarker && sLitMarker != marker)
            TimeRoomMarkersShow(sLitMarker, false);
        CTimeRoom* room = OfElement(element);
        const bool wasBusy = room && room->busy_;
        // The earlier value is put back at the end, not false, so a room that was already busy
        // stays busy.
        if (room)
            room->busy_ = true;
        // Tested before the marker is lit below, so that a repeat click can be told from a first
        // one. The marker is made the current one so that UnlightMarker darkens it; it is then lit
        // again.
        if (TimeRoomMarkersLit(marker)) {
            sLitMarker = marker;
            UnlightMarker();
            code = 2;
        }
        TimeRoomMarkersShow(marker, true);
        sLitMarker = marker;
        if (room)
            room->busy_ = wasBusy;
    }
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, point, point, CUIMessage::EMsgFlag(0));
    message.SetPar2(code);
    return element->Notification(message, element);
}

int32_t CTimeRoom::ShowTimeAt(const double* time)
{
    w3dCAnimManager* clock = Clock_();
    if (smpte_ && clock && time)
        SetTxLocalString(smpte_, clock->FormatTime(*time), true, -1);
    return kNoErr;
}

int32_t CTimeRoom::DispatchCurvePointer(const C2iVector& point)
{
    if (!curveArea_)
        return kNoErr;
    return curveArea_->UserData0() != 0 ? CurveAreaPointer(point) : TrackAreaPointer(point);
}

int32_t ReadAccelPreset(CResourceEnv* env, CSpoolSys* scratch, SVelocityPresetEntry& slot, const CResRef& reference,
                        uint32_t* value)
{
    if (!env)
        return kErrInvalidParameter;
    std::vector<uint8_t> data;
    CResourceEntityStore store(env, scratch);
    if (int32_t err = store.ReadResEntry(reference, data))
        return err;
    // Read into a curve of its own: a damaged record leaves the slot's curve as it was.
    std::unique_ptr<w3dCAccelEngine> curve(new (std::nothrow) w3dCAccelEngine);
    if (!curve || !curve->IsValid())
        return kErrOutOfMemory;
    uint32_t flags = 0;
    int32_t index = 0;
    if (int32_t err = ReadVelocityPreset(data.data(), uint32_t(data.size()), *curve, flags, index))
        return err;
    // Nothing in the slot or in value changes before this point, so each error return above leaves
    // both as they were.
    slot.curve = std::move(curve);
    slot.flags = flags;
    if (value)
        *value = uint32_t(index);
    return kNoErr;
}
