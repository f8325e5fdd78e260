// Key dragging in the time room's rows: a press on a key mark selects it and drags the selected
// keys in time (moving, copying or spreading them) as one key edit action; a press on empty row
// space, or on the track area, drags a rubber band that selects the marks inside it.

#include <algorithm>
#include <cmath>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/animui/DeleteMarkerAction.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/scene/3dDocument.h"

namespace {

// A button still down after this many ticks counts as a drag; released sooner, the press is a
// click.
constexpr uint32_t kTimeRoomKeyDragClickTicks = 10;
// Lowest priority given to a key mark; SortRowMarkers adds the mark's rank within its row, and the
// sum stays inside int32_t for about a billion marks.
constexpr int32_t kTimeRoomKeyDragMarkPriority = 0x3fffffff;

// Turns a failed allocation into false, so callers can report kErrOutOfMemory as a result code and
// no exception leaves them.
bool TimeRoomKeyDragPush(std::vector<CImElement*>& table, CImElement* mark)
{
    try {
        table.push_back(mark);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Removes every occurrence of the mark and keeps the order of the others; a mark that is not in
// the table changes nothing.
void TimeRoomKeyDragErase(std::vector<CImElement*>& table, CImElement* mark)
{
    table.erase(std::remove(table.begin(), table.end(), mark), table.end());
}

// True when the button comes up within the click time; the release is then taken.
bool TimeRoomKeyDragReleasedAtOnce(CAppl* appl)
{
    // With no application to poll, the press counts as a click, so no caller goes on to track a
    // drag.
    if (!appl)
        return true;
    CTimer timer;
    timer.RememberTicks();
    bool down = true;
    // The time is tested first, so when it runs out the button is not polled again and down keeps
    // its last value, true. Only a poll that finds the button up makes it false.
    while (timer.DeltaTicks() < kTimeRoomKeyDragClickTicks && (down = appl->ButtonStillDown())) {
    }
    if (down)
        return false;
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
    }
    return true;
}

// CiRect takes top, left, bottom, right, hence y before x. The corners may come in either order:
// (10, 40) and (4, 50) give top 40, left 4, bottom 50, right 10.
CiRect TimeRoomKeyDragSpan(const C2iVector& a, const C2iVector& b)
{
    return CiRect(std::min(a.y, b.y), std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x));
}

} // namespace

// ---- Marks and their tracks ------------------------------------------------------------------------

w3dCTimelineBase* CTimeRoom::MarkerTimelineAndKey(CElement* marker, int32_t& keyIndex)
{
    // For callers that need no item. keyIndex is written even when the result is null; it is then
    // -1.
    C3dAnimBase* item = nullptr;
    w3dCTimelineBase* timeline = nullptr;
    return MarkerTrack(marker, keyIndex, item, timeline) ? timeline : nullptr;
}

bool CTimeRoom::MarkerTrack(CElement* marker, int32_t& keyIndex, C3dAnimBase*& item, w3dCTimelineBase*& timeline)
{
    // The outputs are reset before any test, so after a false result the caller holds -1 and null
    // pointers, not values from an earlier mark.
    keyIndex = -1;
    item = nullptr;
    timeline = nullptr;
    CTimeRoom* room = OfElement(marker);
    if (!marker || !room || !marker->Parent())
        return false;
    // A mark stores no track of its own: the track is that of the row its parent strip belongs to.
    // A row without a timeline has no keys to refer to.
    const CTLInfo* entry = RowEntry_(room->RowOf_(marker->Parent()));
    if (!entry || !entry->timeline)
        return false;
    // UserData1 of a mark is its key's index in the timeline; UserData0 is 1 while the mark is
    // selected. Selecting, sorting and dragging all rely on these two values.
    keyIndex = int32_t(marker->UserData1());
    item = entry->item;
    timeline = entry->timeline;
    return true;
}

CImElement* CTimeRoom::MarkAt_(CElement* strip, const C2iVector& point) const
{
    // The first visible mark in descendant order wins where marks overlap. The right and bottom
    // edges are outside: a mark from 10 to 16 is hit at x 10 to 15. The point must be in the
    // strip's coordinates, as the marks' locations are.
    for (uint32_t i = 0; i < DescendantCount(strip); ++i)
        if (auto* mark = dynamic_cast<CImElement*>(DescendantAt(strip, i)); mark && mark->Visible())
            if (const CiRect r = mark->Location();
                point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
                return mark;
    return nullptr;
}

int32_t CTimeRoom::SelectMarker(CImElement* marker)
{
    // A null mark and one already selected are no error, so callers need not test first, and a
    // mark cannot enter selectedMarks_ twice.
    if (!marker || marker->UserData0() == 1)
        return kNoErr;
    C3dAnimBase* item = nullptr;
    w3dCTimelineBase* timeline = nullptr;
    int32_t key = -1;
    if (!MarkerTrack(marker, key, item, timeline))
        return kErrNotFound;
    // The key is selected before the mark is touched. If that fails, the mark's flag, image and
    // list stay as they were and still agree with the key.
    if (int32_t err = SetKeySelected(key, timeline, item, true))
        return err;
    marker->SetUserData0(1);
    SetKeyMarkImage(marker, false);
    TimeRoomKeyDragErase(unselectedMarks_, marker);
    return TimeRoomKeyDragPush(selectedMarks_, marker) ? kNoErr : kErrOutOfMemory;
}

int32_t CTimeRoom::DeselectMarker(bool keep, CImElement* marker)
{
    // Mirror of SelectMarker: only a mark flagged as selected goes on, and it moves from
    // selectedMarks_ to unselectedMarks_ once its key has been deselected.
    if (!marker || marker->UserData0() != 1)
        return kNoErr;
    C3dAnimBase* item = nullptr;
    w3dCTimelineBase* timeline = nullptr;
    int32_t key = -1;
    if (!MarkerTrack(marker, key, item, timeline))
        return kErrNotFound;
    // keep leaves the track listed even when this was its last selected key.
    if (keep)
        timeline->SelectKey(key, false);
    else if (int32_t err = SetKeySelected(key, timeline, item, false))
        return err;
    marker->SetUserData0(0);
    SetKeyMarkImage(marker, false);
    TimeRoomKeyDragErase(selectedMarks_, marker);
    return TimeRoomKeyDragPush(unselectedMarks_, marker) ? kNoErr : kErrOutOfMemory;
}

int32_t CTimeRoom::SelectMarkersInRect(const CiRect& desktop)
{
    // SelectMarker takes the mark out of this list, so the walk runs from the end: an erased entry
    // shifts only entries already visited.
    for (size_t n = unselectedMarks_.size(); n > 0; --n) {
        // Covers a list that shrank by more than one entry. If it drops from 5 to 2, the steps for
        // 4 and 3 are passed over and the walk goes on at 2.
        if (n > unselectedMarks_.size())
            continue;
        CImElement* mark = unselectedMarks_[n - 1];
        if (!mark || !mark->Visible() || !mark->Parent())
            continue;
        const CiRect r = mark->Location();
        // The centre of the mark decides, not its outline, and it is taken to desktop coordinates
        // because the band is kept in them.
        const C2iVector centre =
            mark->Parent()->LocalToFulcrumDesktop(C2iVector((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        // The edges do not count: a band from 100 to 102 takes only a centre at 101, and a band
        // with no height takes no mark, however wide it is.
        if (centre.x <= desktop.left || centre.x >= desktop.right || centre.y <= desktop.top ||
            centre.y >= desktop.bottom)
            continue;
        // A mark whose row has no track is passed over; any other error ends the selection, with
        // the marks selected so far left selected.
        if (int32_t err = SelectMarker(mark); err && err != kErrNotFound)
            return err;
    }
    if (trackArea_)
        trackArea_->Invalidated(true);
    return kNoErr;
}

// ---- The rubber band -------------------------------------------------------------------------------

bool CTimeRoom::TrackRubberBand(CiRect& band, const C2iVector& start)
{
    // An empty band at the start point makes polls without movement compare equal below, so they
    // cause no redraw.
    band = CiRect(start.y, start.x, start.y, start.x);
    CAppl* appl = appl_;
    if (!appl)
        return false;
    // The band is drawn over the rows' key strips while it is dragged.
    C2iVector at = start;
    bandShown_ = true;
    while (appl->TrackMouseDown(at)) {
        const CiRect now = TimeRoomKeyDragSpan(start, at);
        if (now == band)
            continue;
        band = now;
        // RenderRubberBand draws from this copy while bandShown_ is set, so both must be in place
        // before the track area is redrawn.
        trackBand_ = band;
        if (trackArea_)
            trackArea_->Invalidated(true);
    }
    band = TimeRoomKeyDragSpan(start, at);
    bandShown_ = false;
    // Redraws once more with bandShown_ off, which removes the band from the strips.
    if (trackArea_)
        trackArea_->Invalidated(true);
    // A band less than 2 pixels in both directions is treated as no band, and the caller then
    // selects nothing.
    return band.right - band.left >= 2 || band.bottom - band.top >= 2;
}

int32_t CTimeRoom::RenderRubberBand(CElement* element, uint32_t, CImage* surface)
{
    CTimeRoom* room = OfElement(element);
    if (!room || !room->bandShown_ || !element || !surface)
        return kNoErr;
    // The band's frame in the strip's coordinates, dotted black and white.
    const CiRect& b = room->trackBand_;
    // The band is in desktop coordinates and each strip converts it to its own, so the parts drawn
    // by separate rows join into one frame.
    const C2iVector topLeft = element->FulcrumDesktopToLocal(C2iVector(b.left, b.top));
    const C2iVector bottomRight = element->FulcrumDesktopToLocal(C2iVector(b.right, b.bottom));
    const CiRect frame(topLeft.y, topLeft.x, bottomRight.y, bottomRight.x);
    // The frame's right and bottom lines are drawn on the edge itself, while a rectangle ends
    // before its edge, hence the added 1: a frame from 10 to 20 covers columns 10 to 20.
    const CiRect visible = CiRect::Intersection(CiRect(frame.top, frame.left, frame.bottom + 1, frame.right + 1),
                                                surface->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    CiRect whole = surface->TotalArea();
    CImNavigator nav(surface, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector origin = surface->LogicalOrigin();
    // Takes strip coordinates and subtracts the surface's origin to address the pixel. The
    // navigator covers the whole surface, so the test against visible is what keeps the drawing
    // inside the active area.
    auto dot = [&](int32_t x, int32_t y) {
        // Halving x + y gives dots two pixels long: sums 0 and 1 are black, 2 and 3 white, 4 and 5
        // black again.
        if (x >= visible.left && x < visible.right && y >= visible.top && y < visible.bottom)
            nav.AtAbs(x - origin.x, y - origin.y)->Set(((x + y) / 2) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    };
    // Only visible columns are walked, but the top or bottom line may itself lie outside this
    // strip; dot then drops it. The sides below work the same way.
    for (int32_t x = visible.left; x < visible.right; ++x) {
        dot(x, frame.top);
        dot(x, frame.bottom);
    }
    for (int32_t y = visible.top; y < visible.bottom; ++y) {
        dot(frame.left, y);
        dot(frame.right, y);
    }
    return kNoErr;
}

// ---- Button procedures -----------------------------------------------------------------------------

int32_t CTimeRoom::TrackAreaButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CTimeRoom* room = OfElement(element);
    if (!room || !element)
        return 0;
    hit = element;
    CAppl* appl = room->appl_;
    if (appl && appl->SpaceDown())
        return room->PanTimeScale();
    // Shift counts if it was down at the press or is down now, so letting go of it early does not
    // turn an added selection into a new one.
    const bool shift = event.ShiftWasDown() || (appl && appl->ShiftDown());
    // A click released at once ends with 0 here.
    return room->SelectByBand_(element, point, shift, 0);
}

int32_t CTimeRoom::TrackRowButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CTimeRoom* room = OfElement(element);
    if (!room || !element)
        return 0;
    hit = element;
    CAppl* appl = room->appl_;
    if (appl && appl->SpaceDown())
        return room->PanTimeScale();
    const bool shift = event.ShiftWasDown() || (appl && appl->ShiftDown());
    const CTLInfo* entry = RowEntry_(room->RowOf_(element));
    // A mark is dragged only when its row has a timeline; otherwise the press starts a band like
    // one on empty space.
    if (CImElement* mark = room->MarkAt_(element, point); mark && entry && entry->timeline)
        return room->DragKeyMarker(mark, point, shift);
    return room->SelectByBand_(element, point, shift, kHandled);
}

int32_t CTimeRoom::SelectByBand_(CElement* element, const C2iVector& point, bool shift, int32_t clickResult)
{
    // The selection is cleared before the click test, so a plain click on empty space deselects
    // everything. With Shift, the band adds to what is selected.
    if (!shift)
        if (int32_t err = ClearTracks())
            return err;
    // The caller chooses what a click returns: 0 from the track area, kHandled from a row.
    if (TimeRoomKeyDragReleasedAtOnce(appl_))
        return clickResult;
    CiRect band;
    if (TrackRubberBand(band, element->LocalToFulcrumDesktop(point)))
        if (int32_t err = SelectMarkersInRect(band))
            return err;
    return kHandled;
}

// ---- Dragging keys ---------------------------------------------------------------------------------

bool CTimeRoom::SnapToggled() const
{
    CAppl* appl = appl_;
    // Shift reverses the setting: with snapping on it turns it off, and the other way round. The
    // drag asks again at each step, so Shift can be pressed or released on the way.
    return snapToFrames != (appl && appl->ShiftDown());
}

int32_t CTimeRoom::DragKeyMarker(CImElement* marker, [[maybe_unused]] const C2iVector& point, bool shift)
{
    CAppl* appl = appl_;
    const w3dCAnimManager* clock = Clock_();
    CElement* row = marker ? RowOf_(marker->Parent()) : nullptr;
    CTLInfo* entry = RowEntry_(row);
    if (!marker || !entry || !entry->timeline)
        return kHandled;
    shift = shift || (appl && appl->ShiftDown());
    const int32_t index = int32_t(marker->UserData1());
    // Key times are in units of the clock's time scale; dividing by it gives seconds, so time 1200
    // at scale 600 shows as 2.0. The fallback of 1.0 avoids a division by zero.
    const double scale = clock && clock->TimeScale() > 0.0 ? clock->TimeScale() : 1.0;
    if (const w3dCKeyframeBase* key = entry->timeline->KeyAt(index)) {
        const double shown = key->time / scale;
        ShowTimeAt(&shown);
    }
    // The clicked channel becomes the curve track.
    if (CTxElement* name = dynamic_cast<CTxElement*>(DescendantAt(row, kRowName)))
        if (entry->timeline != curveTrack_ && entry->timeline->KeyCount() > 1) {
            if (int32_t err = SelectCurveTrack(name))
                return err;
            if (int32_t err = DrawVelocityCurve(curve_))
                return err;
        }
    // A Shift-click on a selected mark deselects it and starts no drag.
    if (marker->UserData0() == 1 && shift) {
        const int32_t err = DeselectMarker(false, marker);
        // The rest of the press is followed until the button comes up, so the mouse movement has
        // no further effect.
        if (appl) {
            C2iVector at;
            while (appl->TrackMouseDown(at)) {
            }
        }
        return err ? err : kHandled;
    }
    // A plain press on an unselected mark replaces the selection. On a selected mark the selection
    // stays, so the whole group can be dragged by any of its keys.
    if (!shift && marker->UserData0() != 1)
        if (int32_t err = ClearTracks())
            return err;
    if (int32_t err = SelectMarker(marker))
        return err;
    return DragSelectedKeys_(entry->timeline, index);
}

// Builds the table used for spreading and for following the dragged key. Entries hold a timeline
// and a place among its selected keys, plus the key's time at this moment, so it must run before
// the first step moves anything.
int32_t CTimeRoom::CollectSelectedKeys()
{
    dragKeys_.clear();
    try {
        for (size_t t = 0; t < selectedTimelines_.size(); ++t) {
            w3dCTimelineBase* timeline = selectedTimelines_[t].timeline;
            if (!timeline)
                continue;
            // SelectedKey counts from 1 and returns null past the last selected key, which ends
            // the loop.
            for (int32_t n = 1; const w3dCKeyframeBase* key = timeline->SelectedKey(n); ++n) {
                // The shown mark of the key: a selected mark of the timeline's row with its index.
                CImElement* shown = nullptr;
                for (CImElement* mark : selectedMarks_) {
                    const CTLInfo* entry = RowEntry_(RowOf_(mark));
                    if (entry && entry->timeline == timeline && timeline->KeyAt(int32_t(mark->UserData1())) == key)
                        shown = mark;
                }
                dragKeys_.push_back(SScaleEntry{int32_t(t), n, key->time, shown, timeline});
            }
        }
    } catch (const std::bad_alloc&) {
        // A half-filled table would give a wrong first and last key, so none is left.
        dragKeys_.clear();
        return kErrOutOfMemory;
    }
    // Spreading takes the front and back of the table as its fixed ends, which requires time
    // order. Keys at the same time keep their timeline's order.
    std::stable_sort(dragKeys_.begin(), dragKeys_.end(),
                     [](const SScaleEntry& a, const SScaleEntry& b) { return a.time < b.time; });
    return kNoErr;
}

// delta is the movement in seconds since the previous step, because the keys are shifted from
// where they now stand. SpreadSelectedKeys instead takes the whole movement since the drag began.
int32_t CTimeRoom::MoveSelectedKeys(const double* delta, int32_t draggedIndex)
{
    const w3dCAnimManager* clock = Clock_();
    if (!delta || !clock)
        return kNoErr;
    const double scale = clock->TimeScale() > 0.0 ? clock->TimeScale() : 1.0;
    const double rate = clock->FrameRate() > 0.0 ? clock->FrameRate() : 24.0;
    // One frame in key time units: scale 600 at 24 frames per second gives 25.
    const double frameStep = scale / rate;
    const double dt = *delta * scale;
    const bool snap = SnapToggled();
    for (const STlEntry& e : selectedTimelines_)
        if (e.timeline)
            e.timeline->ShiftSelectedKeys(&dt, snap ? &frameStep : nullptr);
    return ShowDraggedKey_(draggedIndex);
}

int32_t CTimeRoom::SpreadSelectedKeys(const double* delta, int32_t draggedIndex)
{
    const w3dCAnimManager* clock = Clock_();
    if (!delta || !clock || draggedIndex < 0 || size_t(draggedIndex) >= dragKeys_.size())
        return kNoErr;
    const double scale = clock->TimeScale() > 0.0 ? clock->TimeScale() : 1.0;
    const double rate = clock->FrameRate() > 0.0 ? clock->FrameRate() : 24.0;
    // The times in dragKeys_ are those from before the drag, so each step is worked out afresh
    // from them and rounding does not add up.
    SpreadSelectedKeys(dragKeys_, size_t(draggedIndex), *delta * scale, SnapToggled(), scale / rate);
    return ShowDraggedKey_(draggedIndex);
}

int32_t CTimeRoom::ShowDraggedKey_(int32_t draggedIndex)
{
    // The rows are refreshed even when no dragged key is known; only the scrolling and the time
    // display need one.
    if (int32_t err = ShowKeyRows_(true))
        return err;
    const w3dCAnimManager* clock = Clock_();
    if (!clock || draggedIndex < 0 || size_t(draggedIndex) >= dragKeys_.size())
        return kNoErr;
    const SScaleEntry& dragged = dragKeys_[size_t(draggedIndex)];
    const w3dCKeyframeBase* key = dragged.timeline ? dragged.timeline->SelectedKey(dragged.key) : nullptr;
    if (!key)
        return kNoErr;
    const double scale = clock->TimeScale() > 0.0 ? clock->TimeScale() : 1.0;
    const double shown = key->time / scale;
    // The rows follow a key dragged out of view.
    const int32_t pixel = int32_t(shown / double(secondsPerPixel_) + 0.5) - hScroll_;
    const CElement* strip = RowKeyStrip(0);
    const int32_t width = strip ? strip->Location().Width() - stripLeft_ : 0;
    if (width > 0 && (pixel < 0 || pixel >= width)) {
        // Scrolls just far enough. With hScroll_ 150, a key at pixel -20 gives 130 and stands at
        // the left edge; in a width of 300, a key at pixel 310 gives 161 and stands at pixel 299,
        // the last visible one.
        hScroll_ = std::max(0, pixel < 0 ? hScroll_ + pixel : hScroll_ + pixel - width + 1);
        AlignRowElements();
        PlaceTimeMarkers(0);
        if (timeScaleImage_)
            timeScaleImage_->Invalidated(true);
        if (trackArea_)
            trackArea_->Invalidated(true);
    }
    return ShowTimeAt(&shown);
}

// Expects keys sorted by time, with the times they had before the drag. The keys on each side of
// the dragged one are scaled between it and the fixed end on that side.
void CTimeRoom::SpreadSelectedKeys(const std::vector<SSpreadKey>& keys, size_t dragged, double moved, bool snap,
                                   double frameStep)
{
    if (keys.size() < 2 || dragged >= keys.size())
        return;
    const double first = keys.front().time, last = keys.back().time, from = keys[dragged].time;
    double to = std::max(from + moved, 0.0);
    // Snapping comes before the limits, so a frame that lies beyond the first or last key is still
    // pulled back to it.
    if (snap && frameStep > 0.0)
        SnapToStep(frameStep, to);
    // The dragged key stays between the first and the last: beyond them the keys of a side
    // would change their order.
    if (dragged != 0)
        to = std::max(to, first);
    // When the last key itself is dragged it has no upper limit, so the whole group can be
    // stretched; the first key can likewise move earlier, down to zero.
    if (dragged != keys.size() - 1)
        to = std::min(to, last);
    std::vector<w3dCTimelineBase*> touched;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SSpreadKey& k = keys[i];
        double t = k.time;
        // With first 0, last 200 and the dragged key going from 100 to 150, a key at 50 lands on
        // 75 and one at 150 on 175. The 1e-12 tests prevent division by an empty side. An inner
        // key at the dragged key's own time goes with it.
        if (i == dragged)
            t = to;
        else if (i == 0 || i == keys.size() - 1)
            continue;
        else if (k.time > from && last - from > 1e-12)
            t = last - (last - k.time) * (last - to) / (last - from);
        else if (k.time < from && from - first > 1e-12)
            t = first + (k.time - first) * (to - first) / (from - first);
        else if (k.time == from)
            t = to;
        // Keys are looked up by their place among the selected ones, so the timelines are put in
        // order only after all times have been set.
        if (w3dCKeyframeBase* key = k.timeline->SelectedKey(k.key))
            key->SetTime(&t);
        if (std::find(touched.begin(), touched.end(), k.timeline) == touched.end())
            touched.push_back(k.timeline);
    }
    // Each timeline puts its keys back in time order; one that cannot keeps the times it had.
    const double none = 0.0;
    for (w3dCTimelineBase* timeline : touched) {
        timeline->ShiftSelectedKeys(&none, nullptr);
        bool ordered = true;
        // Equal neighbouring times pass as ordered. If the order is broken, only this timeline's
        // keys return to the times in the table; the other timelines keep the spread.
        for (uint32_t i = 1; i < timeline->KeyCount() && ordered; ++i)
            ordered = timeline->KeyAt(int32_t(i) - 1)->time <= timeline->KeyAt(int32_t(i))->time;
        if (!ordered)
            for (const SSpreadKey& k : keys)
                if (k.timeline == timeline)
                    if (w3dCKeyframeBase* key = timeline->SelectedKey(k.key))
                        key->SetTime(&k.time);
    }
}

// Gives each row's marks priorities that rise with their key index: marks for keys 7, 2 and 4 get
// the base plus 2, 0 and 1.
int32_t CTimeRoom::SortRowMarkers()
{
    for (int32_t r = 0; r < rowCount_; ++r) {
        CElement* strip = RowKeyStrip(r);
        std::vector<CImElement*> marks;
        try {
            // The marks are gathered first, so the walk over the strip's descendants is finished
            // before any priority changes.
            for (uint32_t i = 0; i < DescendantCount(strip); ++i)
                if (auto* mark = dynamic_cast<CImElement*>(DescendantAt(strip, i)))
                    marks.push_back(mark);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (marks.size() < 2)
            continue;
        std::stable_sort(marks.begin(), marks.end(),
                         [](const CImElement* a, const CImElement* b) { return a->UserData1() < b->UserData1(); });
        for (size_t i = 0; i < marks.size(); ++i)
            if (int32_t err = marks[i]->SetPriority(kTimeRoomKeyDragMarkPriority + int32_t(i), false))
                return err;
    }
    return kNoErr;
}

int32_t CTimeRoom::ShowKeyRows_(bool invalidate)
{
    for (int32_t r = 0; r < rowCount_; ++r) {
        CElement* row = Row(r);
        CTLInfo* entry = RowEntry_(row);
        if (!entry || !entry->timeline || !row->Visible())
            continue;
        // Only timelines with selected keys listed change during a drag, so the other rows are
        // left alone to keep each step short.
        const bool listed = std::any_of(selectedTimelines_.begin(), selectedTimelines_.end(),
                                        [entry](const STlEntry& e) { return e.timeline == entry->timeline; });
        if (!listed)
            continue;
        if (int32_t err = RefreshEntryRow(*entry, invalidate, false))
            return err;
    }
    return UpdateTimeBars(invalidate);
}

int32_t CTimeRoom::DragSelectedKeys_(w3dCTimelineBase* draggedTimeline, int32_t draggedIndex)
{
    CAppl* appl = appl_;
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    if (!appl || !clock || !document)
        return kHandled;
    // The fallback of 24 keeps the division of frames into seconds valid when the clock has no
    // positive rate.
    const double rate = clock->FrameRate() > 0.0 ? clock->FrameRate() : 24.0;
    const C2iVector start = appl->PointerLoc();
    // With Command the drag moves copies and leaves the keys where they were.
    const bool copy = appl->CommandDown();
    // With Option and two or more selected keys the drag spreads them: the first and the last
    // stay, the dragged one follows the pointer and the others keep their places in proportion.
    size_t selected = 0;
    // Counts over all listed timelines, so two channels with one selected key each are enough for
    // a spread. With a single key, Option has no effect and the drag is a plain move.
    for (const STlEntry& e : selectedTimelines_)
        for (int32_t n = 1; e.timeline && e.timeline->SelectedKey(n); ++n)
            ++selected;
    const bool spread = appl->OptionDown() && selected >= 2;
    int32_t dragged = -1;
    double spreadMoved = 0.0;
    appl->HidePointer();
    CDeleteMarkerAction* action = nullptr;
    double pixels = 0.0;
    int32_t err = kNoErr;
    C2iVector at = start;
    while (err == kNoErr && appl->TrackMouseDown(at)) {
        const int32_t dx = at.x - start.x;
        if (dx == 0)
            continue;
        // The hidden pointer is put back at the start after each movement, so dx is the movement
        // since the last step and the drag is not stopped by the screen's edge.
        appl->SetPointerLoc(start);
        at = start;
        // Pixels add up until they are turned into time; under snapping, the part short of a frame
        // is carried to the next step.
        pixels += double(dx);
        double dt = 0.0;
        if (SnapToggled()) {
            // Whole frames only: a movement short of a frame waits for more.
            const double frames = std::trunc(pixels * double(framesPerPixel_));
            if (frames == 0.0)
                continue;
            dt = frames / rate;
            pixels -= frames / double(framesPerPixel_);
        } else {
            dt = pixels * double(secondsPerPixel_);
            pixels = 0.0;
        }
        // The first step makes the drag's undo step, the only one the ring then holds: a move
        // records every selected key where it stands, a copy records the copies when it ends.
        if (!action) {
            document->UndoManager().ClearHistory();
            action = new (std::nothrow) CDeleteMarkerAction(document);
            if (!action) {
                err = kErrOutOfMemory;
                break;
            }
            action->SetMode(copy ? CDeleteMarkerAction::kAdded : CDeleteMarkerAction::kMoved);
            // The keys must be recorded before they are duplicated or moved, as the record has to
            // hold their starting places.
            if (!copy)
                err = RecordSelectedKeys(*action, false);
            if (err)
                break;
            if (copy)
                for (const STlEntry& e : selectedTimelines_)
                    if (e.timeline && err == kNoErr)
                        err = e.timeline->DuplicateSelectedKeys();
            if (err == kNoErr)
                err = CollectSelectedKeys();
            if (err)
                break;
            // The clicked key's place among the selected keys of its channel, then in the table.
            int32_t order = 0;
            // Counting the selected keys up to the clicked one gives its 1-based place, as
            // SelectedKey uses it: with keys 1, 3 and 4 selected and 4 clicked, the order is 3.
            for (int32_t i = 0; i <= draggedIndex && i < int32_t(draggedTimeline->KeyCount()); ++i)
                order += draggedTimeline->KeyAt(i)->IsSelected() ? 1 : 0;
            // If no entry matches, dragged stays -1: a move still shifts the keys but does not
            // scroll after one, and a spread does nothing.
            for (size_t i = 0; i < dragKeys_.size(); ++i)
                if (dragKeys_[i].timeline == draggedTimeline && dragKeys_[i].key == order)
                    dragged = int32_t(i);
        }
        if (spread) {
            // The steps are summed here because a spread is computed from the starting times,
            // while a move needs only the latest step.
            spreadMoved += dt;
            err = SpreadSelectedKeys(&spreadMoved, dragged);
        } else {
            err = MoveSelectedKeys(&dt, dragged);
        }
        if (CDocWindowLink* link = Link_())
            link->ClearRenderIsCurrent();
        // Without liveUpdate, the full refresh waits until the drag has ended.
        if (err == kNoErr && liveUpdate)
            err = Refresh(true, false);
    }
    // Every way out of the loop, errors included, passes here, so the pointer does not stay
    // hidden.
    appl->ShowPointer();
    appl->SetPointerLoc(start);
    // No action exists if the pointer never moved far enough for a step; a press that only
    // selected a key therefore leaves the undo history as it was.
    if (action) {
        if (err == kNoErr && copy)
            err = RecordSelectedKeys(*action, true);
        else if (err == kNoErr) {
            // Each moved key's record learns where the key stands now: the keys are visited in
            // the order they were recorded.
            size_t n = 0;
            for (const STlEntry& e : selectedTimelines_)
                if (e.item && e.timeline && e.item->Timelines().IndexOfTimeline(e.timeline) >= 0)
                    for (uint32_t i = 0; i < e.timeline->KeyCount(); ++i)
                        if (e.timeline->KeyAt(int32_t(i))->IsSelected())
                            action->SetCurrentIndex(n++, int32_t(i));
        }
        // Only a drag without errors reaches the undo manager; after a failure the action is
        // deleted here.
        if (err == kNoErr)
            err = document->UndoManager().PostAction(action);
        else
            delete action;
        if (err == kNoErr)
            lastWasUndo_ = false;
        if (err == kNoErr)
            err = Refresh(true, true);
    }
    return err ? err : kHandled;
}
