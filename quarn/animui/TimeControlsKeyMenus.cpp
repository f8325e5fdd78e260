// The strip's "add key" and "del key" buttons: a quick click keys (or unkeys) everything the
// strip edits; a press held past 10 ticks pops up a menu of the animated items, each with a
// submenu of its channels, so that one channel gets or loses its key at the current time.
//
// Item identities are 32 bits: object items carry their entry's index in the strip's table and
// channel items their channel index, never a pointer.

#include "fulcrum/core/SpoolSys.h"
#include "quarn/animui/TimeControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dAnimBase.h"

namespace {

constexpr int32_t kKeyMenusHandled = 26;
// TrackKeyMenu_ answers 24 when there is no clock, when the menu has no items or when the pop-up
// reports no choice; in each case this comes before a key is touched.
constexpr int32_t kKeyMenusNothingChosen = 24;
constexpr uint32_t kKeyMenusHoldTicks = 10;
constexpr double kKeyMenusSameTime = 0.0001;
// Item numbers count from 1 in menu order: 1 is the all-channels item, 2 the separator, and
// channels start at 3. The choice is told by this place and not by the identity, because the
// all-channels item built below has identity 1, the same as channel 1.
constexpr uint32_t kKeyMenusAllChannels = 1;
constexpr uint32_t kKeyMenusFirstChannel = 3;

// A null entity is filtered out too, since dynamic_cast of null gives null, so callers need one
// test for absent, not animated and not valid.
C3dAnimBase* KeyMenusAnimated(C3dBase* entity)
{
    auto* animated = dynamic_cast<C3dAnimBase*>(entity);
    return animated && animated->IsValid() ? animated : nullptr;
}

// The key of a timeline within the tolerance of t: the one at or before t, else the next one.
int32_t KeyMenusKeyNear(w3dCTimelineBase& timeline, double t)
{
    const int32_t count = int32_t(timeline.KeyCount());
    if (count == 0)
        return -1;
    int32_t key = timeline.LocateKey(&t, false);
    // The clamp makes a time before the first key or after the last one still test a real key.
    // With keys at 1.0 and 2.0 and t = 1.99995, key 0 is too far away, then key 1, only 0.00005
    // off, passes the second test.
    key = key < 0 ? 0 : key >= count ? count - 1 : key;
    if (std::fabs(timeline.KeyAt(key)->time - t) <= kKeyMenusSameTime)
        return key;
    if (key + 1 < count && std::fabs(timeline.KeyAt(key + 1)->time - t) <= kKeyMenusSameTime)
        return key + 1;
    return -1;
}

// The delete menus use this as their filter: a channel with keys at other times but none near t
// gives null and is not listed.
w3dCTimelineBase* KeyMenusKeyedTimeline(C3dAnimBase& object, int32_t channel, double t)
{
    w3dCTimelineBase* timeline = object.Timelines().Timeline(channel);
    if (!timeline || !timeline->IsValid() || timeline->KeyCount() == 0)
        return nullptr;
    return KeyMenusKeyNear(*timeline, t) >= 0 ? timeline : nullptr;
}

bool KeyMenusKeyedInRange(C3dAnimBase& object, int32_t first, int32_t last, double t)
{
    for (int32_t c = std::max(first, 0); c <= last; ++c)
        if (KeyMenusKeyedTimeline(object, c, t))
            return true;
    return false;
}

} // namespace

// ---- Building ---------------------------------------------------------------------------------------

std::unique_ptr<CMenu> CTimeControls::NewKeyMenu_(int32_t identity, int32_t& err)
{
    CAppl* appl = CAppl::Appl();
    auto menu = std::unique_ptr<CMenu>(new (std::nothrow) CMenu(CMenuCreation(appl ? appl->SpoolEnv() : nullptr)));
    err = kNoErr;
    if (!menu || !menu->IsValid()) {
        err = kErrGeneric;
        return nullptr;
    }
    menu->SetIdentity(identity);
    menu->SetFlags(CMenu::kScrolling);
    // The chain stops at the first non-zero code and leaves it in err for the caller, while the
    // unique_ptr frees the half-made menu.
    if ((err = menu->PlatformSetup_()) || (err = menu->InsertInMenuBar_(host_ ? host_->DestWindow() : HWND(0))))
        return nullptr;
    return menu;
}

int32_t CTimeControls::AppendChannelListHead_(CMenu& menu)
{
    // The lab's template (all channels, separator) when it has one, else the same two items.
    CMenu* head = nullptr;
    if (env_ && CMenu::GetResMenu(env_, kKeyPopupMenu, head, HWND(0)) == kNoErr && head && head->Used() >= 2) {
        std::unique_ptr<CMenu> owned(head);
        // Declared after the owner, the holder is destroyed first, so the hold on the template
        // ends before the template is deleted.
        CHolder hold(head);
        if (hold.IsHeld() && menu.AppendItem(*head->GetEntry(0)) && menu.AppendItem(*head->GetEntry(1)))
            return kNoErr;
        return kErrOutOfMemory;
    }
    delete head;
    if (!menu.AppendItem(CMenuItem("All Channels", 1)) || !menu.AppendItem(CMenuItem("", FourCC("sepr"), CMenuItem::kSeparator)))
        return kErrOutOfMemory;
    return kNoErr;
}

// Builds one object's channel list, in the top menu itself when intoTop is set, else in a new
// submenu hung on the item at position, which counts from 1. The add flag changes one thing only:
// the delete list leaves out channels without a key at the current time.
int32_t CTimeControls::BuildChannelMenu_(bool add, const SBaseEntry& entry, CMenu& top, uint32_t position,
                                         bool intoTop)
{
    C3dAnimBase* object = KeyMenusAnimated(entry.entity);
    CMenu* list = &top;
    if (!intoTop) {
        int32_t err = kNoErr;
        std::unique_ptr<CMenu> sub = NewKeyMenu_(int32_t(position), err);
        if (!sub)
            return err ? err : kErrGeneric;
        if (!top.ScrollingMenu().SetSubMenu(int32_t(position), &sub->ScrollingMenu()))
            return kErrFailedCreation;
        list = sub.get();
        // The list pointer stays good after the move, because moving a unique_ptr does not move
        // the menu it owns. From here subMenus_ keeps the submenu alive through the tracking.
        subMenus_.push_back(std::move(sub));
    }
    if (int32_t err = AppendChannelListHead_(*list))
        return err;
    // Each submenu gets one object at the same index, and ChannelOfChoice and its caller rely on
    // the two tables running in step. That is why the push comes before the null test. In a
    // straight list the object sits at index 0 and there is no submenu.
    menuObjects_.push_back(entry.entity);
    if (!object)
        return kNoErr;
    const double t = Clock() ? Clock()->AnimationTime() : 0.0;
    for (int32_t c = entry.first; c <= entry.second; ++c) {
        // The entry's range is clipped to the channels the object has: with 3 channels and a range
        // of 0 to 5, channels 0, 1 and 2 are looked at.
        if (c < 0 || uint32_t(c) >= object->ChannelCount())
            continue;
        if (!add && !KeyMenusKeyedTimeline(*object, c, t))
            continue;
        char name[64] = {};
        object->GetChannelName(uint32_t(c), name, sizeof name);
        if (!list->AppendItem(CMenuItem(name, c)))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CTimeControls::BuildAddChannelMenu(const SBaseEntry& entry, CMenu& top, uint32_t position, bool intoTop)
{
    return BuildChannelMenu_(true, entry, top, position, intoTop);
}

int32_t CTimeControls::BuildDeleteChannelMenu(const SBaseEntry& entry, CMenu& top, uint32_t position, bool intoTop)
{
    return BuildChannelMenu_(false, entry, top, position, intoTop);
}

int32_t CTimeControls::BuildKeyMenu_(bool add, CMenu& top)
{
    const double t = Clock() ? Clock()->AnimationTime() : 0.0;
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < entries_.Used(); ++i) {
        const SBaseEntry& entry = *entries_[i];
        C3dAnimBase* object = KeyMenusAnimated(entry.entity);
        if (!object || object->ChannelCount() == 0)
            continue;
        if (!add && !KeyMenusKeyedInRange(*object, entry.first, entry.second, t))
            continue;
        listed.push_back(i);
    }
    // The delete menu lists the channels straight when the strip edits one item; the add menu
    // when one item is animated (that item's, wherever it stands in the table).
    const bool straight = add ? listed.size() == 1 : entries_.Used() < 2;
    // With nothing to list the top menu stays empty and the answer is still kNoErr; TrackKeyMenu_
    // then opens no menu, while a quick click goes on as usual.
    if (listed.empty())
        return kNoErr;
    if (straight)
        return BuildChannelMenu_(add, *entries_[listed.front()], top, 0, true);
    top.SetHasSubMenus(true);
    for (uint32_t i : listed) {
        const SBaseEntry& entry = *entries_[i];
        if (!top.AppendItem(CMenuItem(entry.entity->Name(), int32_t(i))))
            return kErrOutOfMemory;
        // Used() is read after the append, so it is the place of the item just added, counted from
        // 1, whatever index i the entry has in the strip's table.
        if (int32_t err = BuildChannelMenu_(add, entry, top, top.Used(), false))
            return err;
    }
    return kNoErr;
}

int32_t CTimeControls::BuildAddKeyMenu(CMenu& top)
{
    return BuildKeyMenu_(true, top);
}

int32_t CTimeControls::BuildDeleteKeyMenu(CMenu& top)
{
    return BuildKeyMenu_(false, top);
}

void CTimeControls::FreeMenuTables()
{
    subMenus_.clear();
    menuObjects_.clear();
}

// Finds the submenu by the address of its ScrollingMenu and hands back its index. Items count from
// 1 and Identity from 0, so item 3 reads entry 2, the first one after the two head items. An
// unknown submenu gives the largest uint32_t as position, which the caller's bounds test turns
// into no object.
int32_t CTimeControls::ChannelOfChoice(intptr_t chosenSubmenu, uint32_t item, uint32_t& position) const
{
    for (uint32_t i = 0; i < subMenus_.size(); ++i) {
        if (reinterpret_cast<intptr_t>(&subMenus_[i]->ScrollingMenu()) == chosenSubmenu) {
            position = i;
            return item >= 1 ? subMenus_[i]->Identity(item - 1) : 0;
        }
    }
    position = uint32_t(-1);
    return 0;
}

// ---- Tracking ---------------------------------------------------------------------------------------

bool CTimeControls::PopUpKeyMenu(CMenu& menu, const C2iVector& where, intptr_t& chosen, uint32_t& item, bool& inSub)
{
    return menu.TrackPopup(where, host_ ? host_->DestWindow() : HWND(0), &chosen, &item, &inSub, true);
}

// Opens the menu, turns the choice into an object and a channel, then changes keys at the clock's
// current time. Outside a submenu chosen is the item's identity, which in a straight list is the
// channel; inside one it is the submenu's address. A missing object or the separator answers 26
// with nothing changed.
int32_t CTimeControls::TrackKeyMenu_(bool add, CMenu& top, const C2iVector& where)
{
    w3dCAnimManager* clock = Clock();
    top.SetLastSelected(top.Used());
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!clock || top.Used() == 0 || !PopUpKeyMenu(top, where, chosen, item, inSub))
        return kKeyMenusNothingChosen;
    C3dBase* entity = nullptr;
    int32_t identity = int32_t(chosen);
    if (inSub) {
        uint32_t position = 0;
        identity = ChannelOfChoice(chosen, item, position);
        entity = position < menuObjects_.size() ? menuObjects_[position] : nullptr;
    } else if (!menuObjects_.empty()) {
        entity = menuObjects_.front();
    }
    C3dAnimBase* object = KeyMenusAnimated(entity);
    if (!object || item == 2)
        return kKeyMenusHandled;
    const double t = clock->AnimationTime();
    uint8_t changed = 0;
    if (add) {
        clock->ExtendDurationToCurrent();
        const int32_t err = item == kKeyMenusAllChannels ? object->SetKeyAtTime(&t, &changed, -1)
                            : item >= kKeyMenusFirstChannel ? object->SetKeyAtTime(&t, &changed, identity)
                                                            : kNoErr;
        if (err)
            return err;
        Command_(kKeyAdded);
    } else {
        CAppl* appl = CAppl::Appl();
        const bool shift = appl && appl->ShiftDown();
        w3dCTimelineList& list = object->Timelines();
        // Shift widens the removal from the current time to the whole animation: on item 1 all
        // timelines of the object go, on a channel all keys of that one timeline.
        if (item == kKeyMenusAllChannels) {
            if (int32_t err = shift ? object->DeleteAllTimelines(false) : object->RemoveKeysAt(&t))
                return err;
        } else if (item >= kKeyMenusFirstChannel) {
            w3dCTimelineBase* timeline = list.Timeline(identity);
            if (timeline && timeline->IsValid()) {
                const int32_t key = KeyMenusKeyNear(*timeline, t);
                if (shift) {
                    // Keys are taken from the end, so no removal shifts the index of a key still
                    // to go.
                    while (timeline->KeyCount() > 0)
                        if (int32_t err = timeline->RemoveKey(int32_t(timeline->KeyCount()) - 1))
                            return err;
                } else if (key >= 0) {
                    if (int32_t err = timeline->RemoveKey(key))
                        return err;
                }
                if (int32_t err = list.DeleteTimelineIfEmpty(identity))
                    return err;
            }
        }
        // The keys have changed, so the object is evaluated again at t to take the values that the
        // remaining ones give.
        if (int32_t err = object->EvaluateAtTime(&t, &changed, -1))
            return err;
        Command_(kKeyDeleted);
    }
    UpdatePlayHilite(false);
    LayoutTimeline();
    return kKeyMenusHandled;
}

int32_t CTimeControls::TrackAddKeyMenu(CMenu& top, const C2iVector& where)
{
    return TrackKeyMenu_(true, top, where);
}

int32_t CTimeControls::TrackDeleteKeyMenu(CMenu& top, const C2iVector& where)
{
    return TrackKeyMenu_(false, top, where);
}

// ---- Quick clicks -----------------------------------------------------------------------------------

int32_t CTimeControls::AddKeysEverywhere()
{
    return QuickKeyAction_(true);
}

int32_t CTimeControls::DeleteKeysEverywhere()
{
    return QuickKeyAction_(false);
}

// The keying itself is left to Command_; this method only brackets it. The old animation mode goes
// back after the strip is updated, also when the command fails, because the answer is not looked
// at before the return.
int32_t CTimeControls::QuickKeyAction_(bool add)
{
    // Auto-key is on for the host's keying; adding always lights the key indicator.
    w3dCAnimManager* clock = Clock();
    const bool mode = clock && clock->AnimationMode();
    if (clock)
        clock->SetAnimationMode(true);
    const int32_t answer = Command_(add ? kAddKeyAll : kDeleteKeyAll);
    UpdatePlayHilite(add);
    LayoutTimeline();
    if (clock)
        clock->SetAnimationMode(mode);
    return answer;
}

// ---- The press --------------------------------------------------------------------------------------

int32_t CTimeControls::KeyButton_(bool add, const C2iVector& where)
{
    CTimer press;
    press.RememberTicks();
    auto* button = dynamic_cast<CImElement*>(Bound(add ? "add key" : "del key"));
    const float opacity = button ? button->ImOpacity() : 0.0f;
    if (button)
        button->SetImOpacity(1.0f, true);
    int32_t result = kNoErr;
    int32_t err = kNoErr;
    std::unique_ptr<CMenu> top = NewKeyMenu_(kKeyMenuIdentity, err);
    if (!top) {
        // Both 0 and 26 let the press go on to the menu; any other answer ends it and becomes the
        // result.
        result = err ? err : kErrGeneric;
    } else if (int32_t answer = Command_(add ? kNameAddEntities : kNameDeleteEntities);
               answer && answer != kKeyMenusHandled) {
        result = answer;
    } else if ((err = add ? BuildAddKeyMenu(*top) : BuildDeleteKeyMenu(*top))) {
        result = err;
    } else {
        // Waits until more than 10 ticks have passed, also after an early release, so a quick
        // click acts only at the end of the wait. Input is polled meanwhile so that the release is
        // noticed.
        while (press.DeltaTicks() <= kKeyMenusHoldTicks)
            platform::PollInput();
        CAppl* appl = CAppl::Appl();
        if (appl && appl->ButtonStillDown()) {
            result = add ? TrackAddKeyMenu(*top, where) : TrackDeleteKeyMenu(*top, where);
            if (host_)
                host_->ToFront();
        } else {
            result = add ? AddKeysEverywhere() : DeleteKeysEverywhere();
        }
    }
    FreeMenuTables();
    top.reset();
    if (button)
        button->SetImOpacity(opacity, true);
    return result;
}

int32_t CTimeControls::AddKeyButton(const C2iVector& where)
{
    return KeyButton_(true, where);
}

int32_t CTimeControls::DeleteKeyButton(const C2iVector& where)
{
    return KeyButton_(false, where);
}
