// The time palette's "add key" and "del key" menus: menu 1356 of the palette's resources names
// the scene camera, the sky and the sun light; the selected objects follow after a separator,
// sorted by name; each item opens a submenu of its channels headed by all-channels and a
// separator. A quick click keys or unkeys at once; a press held past 10 ticks tracks the menu.
//
// Item identities are 32 bits: object items carry their index in the palette's object table and
// channel items their channel index, never a pointer.

#include "quarn/animui/TimePalette.h"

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
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/animui/TimePaletteKeyMenu.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

// The deletion's "nothing done" result, which DelKeyClick reports as success.
constexpr int32_t kTimePaletteMenusNothing = 24;
constexpr double kTimePaletteMenusSameTime = 0.0001;
// Object items are numbered from here up, adding their index in keyMenuObjects_.
constexpr int32_t kTimePaletteMenusObjectBase = 100;

// The channel's timeline when it has keys, and (keyedOnly) one within 0.0001 of t.
bool TimePaletteMenusListed(C3dAnimBase& object, int32_t channel, double t, bool keyedOnly)
{
    w3dCTimelineBase* timeline = object.Timelines().Timeline(channel);
    if (!timeline || !timeline->IsValid() || timeline->KeyCount() == 0)
        return false;
    if (!keyedOnly)
        return true;
    const int32_t count = int32_t(timeline->KeyCount());
    int32_t key = timeline->LocateKey(&t, false);
    // LocateKey may answer an index outside the keys, so it is clamped first. The key after it is
    // tested too, because t can lie just short of that one: with keys at 1.0 and 2.0, t = 1.99995
    // and index 0, the second key matches at a distance of 0.00005.
    key = std::clamp(key, 0, count - 1);
    for (int32_t k = key; k <= std::min(key + 1, count - 1); ++k)
        if (std::fabs(timeline->KeyAt(k)->time - t) <= kTimePaletteMenusSameTime)
            return true;
    return false;
}

} // namespace

// ---- Building -------------------------------------------------------------------------------------

int32_t CTimePalette::BuildChannelMenu_(bool add, CMenu& top, uint32_t position, C3dAnimBase* object, int32_t first,
                                        int32_t last, bool allKeys, uint32_t& listed)
{
    // Cleared before anything can fail, so the caller reads zero after an early error.
    listed = 0;
    // The local pointer owns the submenu until the end of the method, so an error return on the
    // way frees it.
    auto sub = std::unique_ptr<CMenu>(new (std::nothrow) CMenu(CMenuCreation(SpoolEnv())));
    if (!sub || !sub->IsValid())
        return kErrOutOfMemory;
    sub->SetIdentity(int32_t(position));
    sub->SetFlags(CMenu::kScrolling);
    if (int32_t err = sub->PlatformSetup_())
        return err;
    // These two items take positions 1 and 2, which puts the first channel at position 3, the
    // value DeleteChosenKeys expects as kKeyMenuFirstChannel.
    if (!sub->AppendItem(CMenuItem("All Channels", 1)) ||
        !sub->AppendItem(CMenuItem("", FourCC("sepr"), CMenuItem::kSeparator)))
        return kErrOutOfMemory;
    const double t = Clock_() ? Clock_()->AnimationTime() : 0.0;
    // The range is cut to the channels the object has, and a null object gets just the two heading
    // items.
    for (int32_t c = std::max(first, 0); object && c <= last && uint32_t(c) < object->ChannelCount(); ++c) {
        // An add menu lists the whole range. A delete menu lists channels with a key at t, or with
        // allKeys those having a key at any time.
        if (!add && !TimePaletteMenusListed(*object, c, t, !allKeys))
            continue;
        char name[64] = {};
        if (object->GetChannelName(uint32_t(c), name, sizeof name) != kNoErr)
            std::snprintf(name, sizeof name, "%d", int(c));
        // The identity is the channel index, so channel 1 has the same identity as "All Channels".
        // TrackKeyMenu_ therefore tells items apart by position and reads the identity afterwards.
        if (!sub->AppendItem(CMenuItem(name, c)))
            return kErrOutOfMemory;
        ++listed;
    }
    // The top menu is given the address of the submenu's scrolling part, so the submenu has to
    // outlive the tracking.
    if (!top.ScrollingMenu().SetSubMenu(int32_t(position), &sub->ScrollingMenu()))
        return kErrFailedCreation;
    // Moving the pointer into the list does not move the menu, so the address given above stays
    // good. Both lists grow together: entry i of one belongs to entry i of the other, and
    // TrackKeyMenu_ relies on that.
    keySubMenus_.push_back(std::move(sub));
    keyMenuObjects_.push_back(object);
    return kNoErr;
}

int32_t CTimePalette::BuildKeyMenu_(bool add, CMenu& top, bool allKeys)
{
    C3dDocument* document = Document_();
    // The loop below reads three ready-made items from the menu, so a shorter menu is refused.
    if (!document || top.Used() < 3)
        return kErrNotFound;
    top.SetHasSubMenus(true);
    const double t = Clock_() ? Clock_()->AnimationTime() : 0.0;
    // The three fixed items: the scene camera (channels 1 on), the sky, the sun's channels 16-18.
    C3dCameraSpoolTable& cameras = document->CameraTable();
    auto* camera = cameras.Used() ? dynamic_cast<C3dAnimBase*>(*cameras[0]) : nullptr;
    if (camera && !camera->IsValid())
        camera = nullptr;
    // An absent camera or sky gets last = -1, an empty range. The ranges apply to adding; the
    // delete menu goes through all channels of the object.
    const struct {
        C3dAnimBase* object;
        int32_t first, last;
    } fixed[] = {{camera, 1, camera ? int32_t(camera->ChannelCount()) - 1 : -1},
                 {document->Sky(), 0, document->Sky() ? int32_t(document->Sky()->ChannelCount()) - 1 : -1},
                 {document->SunLight(), 16, 18}};
    for (uint32_t i = 0; i < 3; ++i) {
        // Identity counts items from 0, while the submenu builders take positions from 1, hence i
        // and i + 1.
        const int32_t identity = top.Identity(i);
        uint32_t listed = 0;
        if (fixed[i].object)
            if (int32_t err = add ? BuildAddChannelMenu(fixed[i].object, top, i + 1, fixed[i].first, fixed[i].last)
                                  : BuildDeleteChannelMenu(top, i + 1, fixed[i].object, allKeys, &listed))
                return err;
        // A delete item whose channels hold no key (at the time, or at all with allKeys) is off.
        if (!fixed[i].object || (!add && listed == 0))
            top.EnableItem(identity, false);
    }
    // The selected objects but cameras, by name.
    std::vector<C3dObject*> objects;
    if (C3dObjectTable* list = document->Selection().list)
        for (uint32_t i = 0; i < list->Used(); ++i) {
            C3dObject* object = *(*list)[i];
            if (!object || !object->IsValid() || object->FamilyCode() == FourCC("camr") || object->ChannelCount() == 0)
                continue;
            // When adding, an object is taken as it is. When deleting, the search stops at its
            // first channel that qualifies, and an object without one is left out.
            bool keyed = add;
            for (int32_t c = 0; !keyed && uint32_t(c) < object->ChannelCount(); ++c)
                keyed = TimePaletteMenusListed(*object, c, t, !allKeys);
            if (keyed)
                objects.push_back(object);
        }
    // The stable sort keeps objects of equal name in selection order. A missing name sorts as an
    // empty string, ahead of the others.
    std::stable_sort(objects.begin(), objects.end(), [](C3dObject* a, C3dObject* b) {
        return std::strcmp(a->Name() ? a->Name() : "", b->Name() ? b->Name() : "") < 0;
    });
    if (objects.empty())
        return kNoErr;
    if (!top.AppendItem(CMenuItem("", FourCC("sepr"), CMenuItem::kSeparator)))
        return kErrOutOfMemory;
    // The identity uses the table's size before the submenu is built, which is the index this
    // object is about to get. With all three fixed submenus present, the first object is 103.
    // After the append, top.Used() is the new item's position, here 5 behind three items and a
    // separator.
    for (C3dObject* object : objects) {
        if (!top.AppendItem(CMenuItem(object->Name() ? object->Name() : "", kTimePaletteMenusObjectBase +
                                                                                 int32_t(keyMenuObjects_.size()))))
            return kErrOutOfMemory;
        if (int32_t err = add ? BuildAddChannelMenu(object, top, top.Used(), 0, int32_t(object->ChannelCount()) - 1)
                              : BuildDeleteChannelMenu(top, top.Used(), object, allKeys))
            return err;
    }
    return kNoErr;
}

int32_t CTimePalette::BuildAddChannelMenu(C3dAnimBase* object, CMenu& top, uint32_t position, int32_t first,
                                          int32_t last)
{
    uint32_t listed = 0;
    // The key filter is skipped when adding, so the allKeys value passed here has no effect.
    return BuildChannelMenu_(true, top, position, object, first, last, true, listed);
}

int32_t CTimePalette::BuildDeleteChannelMenu(CMenu& top, uint32_t position, C3dAnimBase* object, bool allKeys,
                                             uint32_t* listed)
{
    uint32_t count = 0;
    const int32_t last = object ? int32_t(object->ChannelCount()) - 1 : -1;
    const int32_t err = BuildChannelMenu_(false, top, position, object, 0, last, allKeys, count);
    // The count is handed back on failure too; callers that don't need it pass null.
    if (listed)
        *listed = count;
    return err;
}

int32_t CTimePalette::BuildAddKeyMenu(CMenu& top)
{
    return BuildKeyMenu_(true, top, false);
}

int32_t CTimePalette::BuildDeleteKeyMenu(CMenu& top, bool allKeys)
{
    return BuildKeyMenu_(false, top, allKeys);
}

void CTimePalette::FreeMenuItems()
{
    // The two lists are parallel and have to be emptied together.
    keySubMenus_.clear();
    keyMenuObjects_.clear();
}

bool CTimePalette::TrackKeyMenu_(CMenu& top, const C2iVector& where, int32_t& item, C3dAnimBase*& object,
                                 int32_t& channel)
{
    // The menu's tracking word holds its item count.
    top.SetLastSelected(top.Used());
    intptr_t chosen = 0;
    uint32_t number = 0;
    bool inSub = false;
    object = nullptr;
    // A choice in the top menu itself counts as none, since just the submenus stand for channels.
    if (!top.TrackPopup(where, DestWindow(), &chosen, &number, &inSub, true) ||
        !inSub)
        return false;
    // The chosen menu comes back as an address, which is compared with the submenus and not
    // followed.
    for (size_t i = 0; i < keySubMenus_.size(); ++i)
        if (reinterpret_cast<intptr_t>(&keySubMenus_[i]->ScrollingMenu()) == chosen) {
            object = keyMenuObjects_[i];
            item = int32_t(number);
            // The item number counts from 1 and Identity from 0: number 3, the first channel,
            // reads Identity(2).
            channel = number >= 1 ? keySubMenus_[i]->Identity(number - 1) : 0;
            return object != nullptr;
        }
    return false;
}

// ---- Pressing the buttons --------------------------------------------------------------------------

// What the press-and-hold of "del key" asks of the palette.
class CTimePalette::CDeleteKeyHost_ : public IKeyMenuHost {
public:
    CDeleteKeyHost_(CTimePalette& palette, CImElement* button, bool option, bool command)
        : palette_(palette), button_(button), option_(option), command_(command)
    {
        // Ticks are counted from this moment, so Ticks() gives the time since the host was built.
        timer_.RememberTicks();
    }
    // PressDeleteKeyButton has normally released the menu already; a second release finds empty
    // lists and a null menu.
    ~CDeleteKeyHost_() override { ReleaseMenu(); }

    bool ShiftDown() override { return palette_.appl_ && palette_.appl_->ShiftDown(); }
    // Without an application object the button counts as released, so the press ends as a quick
    // click.
    bool MouseStillDown() override { return palette_.appl_ && palette_.appl_->ButtonStillDown(); }
    uint32_t Ticks() override { return timer_.DeltaTicks(); }
    double CurrentTime() override { return palette_.Clock_() ? palette_.Clock_()->AnimationTime() : 0.0; }
    bool ButtonOpacity(float& opacity) override
    {
        if (!button_)
            return false;
        opacity = button_->ImOpacity();
        return true;
    }
    void SetButtonOpacity(float opacity) override
    {
        if (button_)
            button_->SetImOpacity(opacity, true);
    }
    bool LoadMenu() override
    {
        CMenu* menu = nullptr;
        if (CMenu::GetResMenu(palette_.ResEnv(), CTimePalette::kAddKeyMenu, menu, HWND(0)) != kNoErr || !menu) {
            // A menu handed out together with an error is freed here, since menu_ has not taken it
            // over.
            delete menu;
            return false;
        }
        menu_.reset(menu);
        return true;
    }
    // The time argument is ignored because the builder reads the clock itself. Shift becomes
    // allKeys and lists channels keyed at any time.
    int32_t FillMenu(double, bool shift) override { return menu_ ? palette_.BuildDeleteKeyMenu(*menu_, shift) : kNoErr; }
    bool MenuEmpty() override { return !menu_ || menu_->Used() == 0; }
    bool TrackPopup(int32_t& item, C3dAnimBase*& object, int32_t& channel) override
    {
        CAppl* appl = palette_.appl_;
        return menu_ && palette_.TrackKeyMenu_(*menu_, appl ? appl->PointerLoc() : C2iVector(), item, object, channel);
    }
    void ReleaseMenu() override
    {
        palette_.FreeMenuItems();
        menu_.reset();
    }
    int32_t QuickDelete() override
    {
        // Shift is read again at this point, while option and command keep their state from the
        // press.
        const int32_t err = palette_.DeleteKeys(ShiftDown(), option_, command_);
        return err == 26 ? kNoErr : err;
    }
    int32_t UpdateTrajectoryHandles(C3dAnimBase* object) override
    {
        // An object that is not a C3dObject has no handles to update here, which counts as
        // success.
        auto* placed = dynamic_cast<C3dObject*>(object);
        return placed ? placed->UpdateTrajectoryHandles() : kNoErr;
    }
    void InvalidateViews() override
    {
        if (CDocWindowLink* link = palette_.Link_())
            link->InvalidateViews(false, true);
    }
    void StepToKey() override
    {
        palette_.UpdateKeyIndicator(true, true);
        palette_.UpdatePlayRange(true);
    }
    void PaletteToFront() override { palette_.ToFront(); }

private:
    CTimePalette& palette_;
    CImElement* button_;
    bool option_, command_;
    CTimer timer_;
    std::unique_ptr<CMenu> menu_;
};

int32_t CTimePalette::DelKeyClick()
{
    CAppl* appl = appl_;
    CDeleteKeyHost_ host(*this, delKey_, appl && appl->OptionDown(), appl && appl->CommandDown());
    const int32_t err = PressDeleteKeyButton(host);
    // A press that removed nothing is no error to the caller.
    return err == kTimePaletteMenusNothing ? kNoErr : err;
}
