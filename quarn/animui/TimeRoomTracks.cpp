// The time room's track list: the entries collected from the scene, the row elements that show
// them, the key marks of the rows, the key selection with its deletion and undo, the scroll bar,
// the row icons and the two pop-up menus.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/animui/DeleteMarkerAction.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

// Pixels by which a row stands to the right of the row it belongs to. FreshChannelList_ and
// AddTopLevelRow subtract the same step, so the constant has to serve both directions.
constexpr int32_t kTimeRoomTracksIndentStep = 5;
constexpr int32_t kTimeRoomTracksMarkPriority = 0x3fffffff;
constexpr int32_t kTimeRoomTracksMarkTop = 2;
constexpr int32_t kTimeRoomTracksMarkCursor = 112;

// The static callbacks receive an element and no room, so the room is found through the canvas of
// the element's root host. When that fails, also for a null element, the answer is sTimeRoom,
// which may be null.
CTimeRoom* TimeRoomTracksOf(CElement* element)
{
    if (element)
        if (CElement* root = element->Root())
            if (auto* host = dynamic_cast<CUIHostElement*>(root))
                if (auto* room = dynamic_cast<CTimeRoom*>(host->UIHoCanvas()))
                    return room;
    return CTimeRoom::sTimeRoom;
}

// The room reports failures as result codes, so a failed allocation is turned into false here and
// does not leave as an exception. The table is unchanged then.
template <typename T> bool TimeRoomTracksPush(std::vector<T>& table, const T& value)
{
    try {
        table.push_back(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Removes the first match and keeps the order of the rest. A value that is not listed leaves the
// table alone and answers false.
template <typename T> bool TimeRoomTracksErase(std::vector<T>& table, const T& value)
{
    const auto at = std::find(table.begin(), table.end(), value);
    if (at == table.end())
        return false;
    table.erase(at);
    return true;
}

void TimeRoomTracksPlaceX(CElement* element, int32_t x)
{
    if (!element)
        return;
    const CiRect r = element->Location();
    element->SetLocation(CiRect(r.top, x, r.bottom, x + r.Width()), false);
}

} // namespace

// The one way to a child by position: a null parent, a position past the end and a failed lookup
// all give null, so callers test the pointer alone.
CElement* CTimeRoom::DescendantAt(CElement* parent, uint32_t i)
{
    CElement* child = nullptr;
    if (parent)
        if (CElSystem* children = parent->Descendency())
            if (i < children->Used() && children->Element(i, child) == kNoErr)
                return child;
    return nullptr;
}

uint32_t CTimeRoom::DescendantCount(CElement* parent)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    return children ? children->Used() : 0;
}

// ---- Entries and their lists -----------------------------------------------------------------------

void CTimeRoom::CTLInfo::SetFlags(CTLInfo& entry, uint32_t flags, bool on)
{
    entry.flags = on ? (entry.flags | flags) : (entry.flags & ~flags);
    // The item keeps its open states, so that the room shows it so again next time; an object
    // whose channels or children close deselects its keys.
    const uint32_t kept = flags & (kChannelsOpen | kChildrenOpen);
    // Just the two open bits of an item entry go on to the item. The made bits describe this
    // entry's lists and mean nothing to the item.
    if (!kept || !entry.item || !entry.IsItemEntry())
        return;
    if (auto* object = dynamic_cast<C3dObject*>(entry.item))
        C3dObject::SetAnimationFlags(object, on, kept);
    else
        entry.item->SetAnimFlagBits(kept, on);
}

void CTimeRoom::CTLInfo::SetFlagsDeep(CTLInfo& entry, uint32_t bits, bool set, bool withChildChannels)
{
    // The open bits concern entries that have such a list; rest holds the other bits, which go to
    // every entry reached. A closed entry without channels therefore does not get kChannelsOpen.
    const uint32_t rest = bits & ~(kChannelsOpen | kChildrenOpen);
    if ((bits & kChildrenOpen) && (entry.flags & kChildrenMade))
        SetFlags(entry, kChildrenOpen, set);
    if ((bits & kChannelsOpen) && (entry.flags & kChannelsMade))
        SetFlags(entry, kChannelsOpen, set);
    if (rest)
        SetFlags(entry, rest, set);
    if (entry.children && ((bits & kChildrenOpen) || rest))
        for (uint32_t i = 0; i < entry.children->Count(); ++i)
            SetFlagsDeep(entry.children->At(i), bits, set, true);
    // A call for kChildrenOpen alone does not walk the channels, and one for kChannelsOpen alone
    // does not take the child branch above. It reaches the children through the loop below.
    if (entry.channels && ((bits & kChannelsOpen) || rest)) {
        for (uint32_t i = 0; i < entry.channels->Count(); ++i)
            SetFlagsDeep(entry.channels->At(i), bits, set, true);
        if (withChildChannels && entry.children)
            for (uint32_t i = 0; i < entry.children->Count(); ++i)
                SetFlagsDeep(entry.children->At(i), kChannelsOpen, set, true);
    }
}

void CTimeRoom::CTLInfo::ChooseColour(CTLInfo& entry, const CTimeRoom& room)
{
    int32_t base = -1;
    if (entry.item) {
        const uint32_t family = entry.item->FamilyCode();
        if (family == FourCC("3dob")) {
            const auto* object = dynamic_cast<const C3dObject*>(entry.item);
            // A channel entry of an object takes 1 even when the object has a parent; the object's
            // own entry takes 5 then. EntryColour with AssignTrackColour follows the same numbers
            // and has to change with them.
            base = entry.timeline || !object || !object->Parent() ? 1 : 5;
        } else if (family == FourCC("camr"))
            base = 4;
        else if (family == FourCC("lght"))
            base = 2;
        else if (family == FourCC("matr"))
            base = 0;
        else if (family == FourCC("sky0"))
            base = 6;
    }
    // An unlisted family's -1 wraps as an unsigned number; without colours every entry takes 0.
    const uint32_t n = room.trackColours_ ? room.trackColours_->Entries() : 0;
    // With 7 colours and a rotation of 3 a camera takes (3 + 4) % 7 = 0. An unlisted family at
    // rotation 0 becomes 4294967295 % 7 = 3, still a valid index.
    entry.colour = n ? int32_t((uint32_t(room.colourRotation) + uint32_t(base)) % n) : 0;
}

uint32_t CTimeRoom::TrackColourCount() const { return trackColours_ ? trackColours_->Entries() : 0; }

bool CTimeRoom::CTLInfo::ListsValid(const CTLInfo&)
{
    // The lists are tables of their own that cannot lose their storage: one that exists is usable.
    return true;
}

// The list is made with the first channel, so a null list means no channels. Append copies the
// entry with its list pointers: on success the caller must give its own pointers up, and on
// failure it still owns them.
int32_t CTimeRoom::CTLInfo::AddChannelEntry(CTLInfo& itemEntry, const CTLInfo& channelEntry)
{
    if (!itemEntry.channels) {
        itemEntry.channels = new (std::nothrow) CTLInfoList;
        if (!itemEntry.channels)
            return kErrOutOfMemory;
        SetFlags(itemEntry, kChannelsMade, true);
    }
    CTLInfo* added = itemEntry.channels->Append(channelEntry);
    if (!added)
        return kErrOutOfMemory;
    // The owner is the address of itemEntry as it lies now. If that entry is itself copied into a
    // list later, Append there points its channels at the copy.
    added->owner = &itemEntry;
    // The channel that was the curve track before is chosen again.
    w3dCTimelineBase* timeline = added->timeline;
    // The mark on the timeline outlives the entries, which is how CollectTracks gets the curve
    // track back after forgetting it. The first marked timeline with at least two keys wins; one
    // with a single key has no curve.
    if (sTimeRoom && !sTimeRoom->CurveTrack() && timeline &&
        (timeline->RoomFlags() & w3dCTimelineBase::kCurveTrackMark) && timeline->KeyCount() > 1)
        sTimeRoom->SetCurveTrack(added->item, timeline);
    return kNoErr;
}

int32_t CTimeRoom::CTLInfo::AddChildEntry(CTLInfo& itemEntry, const CTLInfo& childEntry)
{
    if (!itemEntry.children) {
        itemEntry.children = new (std::nothrow) CTLInfoList;
        if (!itemEntry.children)
            return kErrOutOfMemory;
        SetFlags(itemEntry, kChildrenMade, true);
    }
    CTLInfo* added = itemEntry.children->Append(childEntry);
    if (!added)
        return kErrOutOfMemory;
    // A null owner sets a scene child apart from a component entry, which names one. Append looks
    // at this to decide whose owner it may renew, and RefreshMaterialEntry ignores entries without
    // one.
    added->owner = nullptr;
    return kNoErr;
}

// The number of rows the list would fill if there were room. An item with 3 open channels and 2
// open children that are closed themselves counts 1 + 3 + 2 = 6. FindShown_ has to follow the same
// rules, or rows and scroll range would disagree.
uint32_t CTimeRoom::CTLInfoList::CountVisible() const
{
    uint32_t n = 0;
    for (const CTLInfo& e : entries_) {
        ++n;
        if ((e.flags & CTLInfo::kChannelsOpen) && e.channels)
            n += e.channels->CountVisible();
        if ((e.flags & CTLInfo::kChildrenOpen) && e.children)
            n += e.children->CountVisible();
    }
    return n;
}

uint32_t CTimeRoom::CTLInfoList::CountAll() const
{
    uint32_t n = 0;
    for (const CTLInfo& e : entries_) {
        ++n;
        if (e.channels)
            n += e.channels->CountAll();
        if (e.children)
            n += e.children->CountAll();
    }
    return n;
}

// n counts down by reference through the recursion, so a list that is too short leaves the
// remainder for the next one. The order is entry, channels, children. With 3 open channels, n = 4
// passes the item and its channels and arrives at 0 on the first child.
CTimeRoom::CTLInfo* CTimeRoom::CTLInfoList::FindShown_(uint32_t& n)
{
    for (CTLInfo& e : entries_) {
        if (n == 0)
            return &e;
        --n;
        if ((e.flags & CTLInfo::kChannelsOpen) && e.channels)
            if (CTLInfo* found = e.channels->FindShown_(n))
                return found;
        if ((e.flags & CTLInfo::kChildrenOpen) && e.children)
            if (CTLInfo* found = e.children->FindShown_(n))
                return found;
    }
    return nullptr;
}

CTimeRoom::CTLInfo* CTimeRoom::CTLInfoList::FindShown(uint32_t n) { return FindShown_(n); }

CTimeRoom::CTLInfo* CTimeRoom::CTLInfoList::Append(const CTLInfo& entry)
{
    // The lists are reached by pointer, so they stay where they are when the table grows. Only the
    // owners one level down name addresses in this table and need renewing.
    if (!TimeRoomTracksPush(entries_, entry))
        return nullptr;
    // The table may have moved every entry: their channel entries, and the component entries
    // that name an owner, point at them again.
    for (CTLInfo& e : entries_) {
        if (e.channels)
            for (uint32_t i = 0; i < e.channels->Count(); ++i)
                e.channels->At(i).owner = &e;
        if (e.children)
            for (uint32_t i = 0; i < e.children->Count(); ++i)
                if (e.children->At(i).owner)
                    e.children->At(i).owner = &e;
    }
    // The pointer holds until the next Append or ReleaseFrom on this list, as either may move the
    // entries.
    return &entries_.back();
}

void CTimeRoom::CTLInfoList::ReleaseFrom(uint32_t index)
{
    if (index >= entries_.size())
        return;
    for (size_t i = index; i < entries_.size(); ++i) {
        CTLInfo& e = entries_[i];
        // The row lets go of the entry before the entry leaves, so its user data does not keep the
        // address of a freed entry. The rows must therefore still exist, which sets the order in
        // CollectTracks.
        if (e.row >= 0 && sTimeRoom)
            sTimeRoom->UnbindEntryRow(e);
        e.row = -1;
        delete e.channels;
        delete e.children;
        e.channels = e.children = nullptr;
    }
    entries_.erase(entries_.begin() + std::ptrdiff_t(index), entries_.end());
}

// ---- Track calls -----------------------------------------------------------------------------------

int32_t CTimeRoom::AddTrackEntry(TTrackEntry entry)
{
    // The answer is the index that CallTrack takes, or -1 when the table could not grow.
    try {
        trackEntries_.push_back(entry);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return int32_t(trackEntries_.size() - 1);
}

int32_t CTimeRoom::CallTrack(uint32_t index)
{
    if (index >= trackEntries_.size() || !trackEntries_[index])
        return kErrNotFound;
    const int32_t answer = trackEntries_[index](*this, currentObject);
    // A call that succeeds refreshes the room, unless refreshes are locked. A failed call returns
    // its own code without a refresh.
    if (answer == kNoErr && !refreshLocked)
        return Refresh(false, false);
    return answer;
}

// ---- Collecting ------------------------------------------------------------------------------------

int32_t CTimeRoom::EntryColour(const C3dAnimBase* item, bool insideGroup) const
{
    // An item of another family keeps -1: the sum with the rotation wraps as an unsigned number.
    int32_t colour = -1;
    if (item) {
        const uint32_t family = item->FamilyCode();
        if (family == FourCC("3dob"))
            colour = insideGroup ? 5 : 1;
        else if (family == FourCC("camr"))
            colour = 4;
        else if (family == FourCC("lght"))
            colour = 2;
        else if (family == FourCC("matr"))
            colour = 0;
        else if (family == FourCC("sky0"))
            colour = 6;
    }
    const int32_t n = trackColours_ ? int32_t(trackColours_->Entries()) : 0;
    return n > 0 ? int32_t((uint32_t(colourRotation) + uint32_t(colour)) % uint32_t(n)) : 0;
}

void CTimeRoom::AssignTrackColour(CTLInfo& entry, bool insideGroup) const
{
    // insideGroup counts just for an item's own entry, so an object's channels take the colour of
    // an object outside a group, as in ChooseColour.
    entry.colour = EntryColour(entry.item, insideGroup && entry.IsItemEntry());
}

int32_t CTimeRoom::AddChannelEntries(CTLInfo& entry)
{
    if (auto* material = dynamic_cast<C3dMaterial*>(entry.item))
        return AddMaterialChannelEntries(entry, *material);
    return AddChannelEntries_(entry, false);
}

int32_t CTimeRoom::AddMaterialChannelEntries(CTLInfo& entry, [[maybe_unused]] C3dMaterial& material)
{
    return AddChannelEntries_(entry, true);
}

// Makes an entry for each channel that has keys and hangs it under entry. The channel number is
// the timeline's index in the item's list, so it can have gaps: with keys in channels 0 and 4, two
// entries carry 0 and 4.
int32_t CTimeRoom::AddChannelEntries_(CTLInfo& entry, bool material)
{
    C3dAnimBase* item = entry.item;
    if (!item)
        return kNoErr;
    w3dCTimelineList& timelines = item->Timelines();
    for (uint32_t c = 0; c < timelines.Count(); ++c) {
        w3dCTimelineBase* timeline = timelines.Timeline(int32_t(c));
        if (!timeline || timeline->KeyCount() == 0)
            continue;
        CTLInfo channel;
        // SetRowTimeBar draws no bar for a channel entry without this bit, although the entry has
        // no channel list of its own.
        channel.flags = CTLInfo::kChannelsMade;
        channel.item = item;
        channel.timeline = timeline;
        channel.channel = int32_t(c);
        channel.indent = entry.indent + kTimeRoomTracksIndentStep;
        channel.subIndex1 = entry.subIndex1;
        channel.subIndex2 = entry.subIndex2;
        AssignTrackColour(channel, false);
        // A material's texture channel lists the textures that feed it.
        if (material && int32_t(c) < SKeyBlendRecord::kChannels) {
            // subIndex1 names the material's channel and stays with the component entries below
            // it, which add their position as subIndex2. RefreshMaterialEntry finds its way back
            // by these two numbers.
            channel.subIndex1 = int32_t(c);
            bool changed = false;
            // The components are given the address of the local channel as owner. That is put
            // right when the channel is appended, because Append points the children that name an
            // owner at the stored copy.
            if (int32_t err = SyncComponentEntries(channel, changed)) {
                delete channel.children;
                return err;
            }
        }
        if (int32_t err = CTLInfo::AddChannelEntry(entry, channel)) {
            // An entry that was not taken over still owns the component list made above, so it is
            // released here.
            delete channel.children;
            return err;
        }
    }
    return kNoErr;
}

// The channel entries an item should show, made into a list of their own (null when none).
CTimeRoom::CTLInfoList* CTimeRoom::FreshChannelList_(C3dAnimBase* item, int32_t indent, int32_t colour,
                                                     int32_t subIndex1, int32_t subIndex2, int32_t& err)
{
    // A temporary entry collects the channels in the usual way and then gives its list away. The
    // returned entries still name it as owner, so the caller has to set their owner, or append an
    // entry that holds the list, before using it.
    CTLInfo holder;
    holder.item = item;
    // AddChannelEntries_ adds one step to the holder's indent, so one is taken off first: for an
    // indent of 15 the holder stands at 10 and the channels at 15.
    holder.indent = indent - kTimeRoomTracksIndentStep;
    holder.colour = colour;
    holder.subIndex1 = subIndex1;
    holder.subIndex2 = subIndex2;
    err = AddChannelEntries(holder);
    if (err) {
        delete holder.channels;
        return nullptr;
    }
    return holder.channels;
}

namespace {

// The lists of an entry that never reached a list go with it.
struct STimeRoomTracksLists {
    // The guard holds a reference, so it sees the pointers as they stand when the scope ends.
    // After TimeRoomTracksHandedOver they are null and the deletes do nothing; on an early return
    // the lists are freed.
    CTimeRoom::CTLInfo& entry;
    ~STimeRoomTracksLists()
    {
        delete entry.channels;
        delete entry.children;
    }
};

// A list's copy of the entry holds its lists now.
void TimeRoomTracksHandedOver(CTimeRoom::CTLInfo& entry) { entry.channels = entry.children = nullptr; }

// Moves an entry's subtree right by dx pixels.
void TimeRoomTracksIndent(CTimeRoom::CTLInfo& entry, int32_t dx)
{
    // Channels and children move by the same distance, so the steps between the levels stay as
    // they were.
    entry.indent += dx;
    for (CTimeRoom::CTLInfoList* list : {entry.channels, entry.children})
        if (list)
            for (uint32_t i = 0; i < list->Count(); ++i)
                TimeRoomTracksIndent(list->At(i), dx);
}

} // namespace

// Fills parent with the entity's channels and then, for anything but a material, with its
// sub-entities as entries in the same channel list. A material returns early; its textures hang
// below its channels.
int32_t CTimeRoom::AddEntityRows(CTLInfo& parent, C3dAnimBase* entity)
{
    if (!entity)
        return kNoErr;
    parent.item = entity;
    if (auto* material = dynamic_cast<C3dMaterial*>(entity))
        return AddMaterialChannelEntries(parent, *material);
    if (entity->Timelines().HasChannels())
        if (int32_t err = AddChannelEntries_(parent, false))
            return err;
    // Sub-entities (an object's material) with channels of their own hang among the channels.
    for (uint32_t g = 0; g < entity->SubGroupCount(); ++g)
        for (uint32_t j = 0; j < entity->SubCount(g); ++j) {
            C3dAnimBase* sub = entity->SubEntity(g, j);
            if (!sub)
                continue;
            CTLInfo entry;
            entry.item = sub;
            entry.indent = parent.indent + kTimeRoomTracksIndentStep;
            CTLInfo::ChooseColour(entry, *this);
            STimeRoomTracksLists lists{entry};
            if (sub->Timelines().HasChannels() || sub->SubGroupCount() != 0) {
                // The sub-entity's own list is complete before the entry is added to parent, since
                // the copy takes the list pointers as they are at that moment.
                if (int32_t err = AddEntityRows(entry, sub))
                    return err;
                // Open as the owning entity was left.
                CTLInfo::SetFlags(entry, CTLInfo::kChannelsOpen,
                                  (entity->AnimFlags() & CTLInfo::kChannelsOpen) && entry.channels);
            }
            // A sub-entity with no channels gets no row. Leaving the loop pass lets the guard free
            // what was collected.
            if (!entry.channels)
                continue;
            if (int32_t err = CTLInfo::AddChannelEntry(parent, entry))
                return err;
            TimeRoomTracksHandedOver(entry);
        }
    return kNoErr;
}

int32_t CTimeRoom::AddChildRows(C3dObject* object, CTLInfo& parent)
{
    if (!object)
        return kNoErr;
    for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
        C3dObject* child = object->GetChild(i);
        if (!child || (selectedOnly && !C3dObject::IsSelected(child)))
            continue;
        CTLInfo entry;
        entry.item = child;
        entry.indent = parent.indent + kTimeRoomTracksIndentStep;
        CTLInfo::ChooseColour(entry, *this);
        STimeRoomTracksLists lists{entry};
        if (child->SubGroupCount() != 0 || child->Timelines().HasChannels()) {
            if (int32_t err = AddEntityRows(entry, child))
                return err;
            CTLInfo::SetFlags(entry, CTLInfo::kChannelsOpen,
                              (child->AnimFlags() & CTLInfo::kChannelsOpen) && entry.channels);
        }
        // An object without animated channels gets a row of its own only while animatedOnly is
        // off. A sub-entity's entry counts as a channel here, so an animated material keeps its
        // object listed.
        const bool listed = entry.channels || !animatedOnly;
        if (child->CountChildren(false) != 0) {
            // A child left out lifts its children one level up.
            CTLInfo& under = listed ? entry : parent;
            // The grandchildren go in before the child itself is appended, because the append
            // copies the child's list pointers. Under an unlisted child they land directly in
            // parent, and their indent follows parent.
            if (int32_t err = AddChildRows(child, under))
                return err;
            CTLInfo::SetFlags(under, CTLInfo::kChildrenOpen, (under.item->AnimFlags() & CTLInfo::kChildrenOpen) != 0);
        }
        if (!listed)
            continue;
        if (int32_t err = CTLInfo::AddChildEntry(parent, entry))
            return err;
        TimeRoomTracksHandedOver(entry);
    }
    return kNoErr;
}

int32_t CTimeRoom::AddTopLevelRow(C3dAnimBase* entity)
{
    if (!entity)
        return kNoErr;
    // With the hierarchy an object shows under its group: at the top stand objects without a
    // parent, or, listing the selection, those without a selected ancestor.
    auto* object = dynamic_cast<C3dObject*>(entity);
    // Such an object is reached through AddChildRows from its group or selected ancestor; a row
    // here as well would list it twice.
    if (object && hierarchy &&
        (selectedOnly ? C3dObject::HasSelectedAncestor(object) : object->Parent() != nullptr))
        return kNoErr;
    CTLInfo entry;
    entry.item = entity;
    CTLInfo::ChooseColour(entry, *this);
    STimeRoomTracksLists lists{entry};
    if (entity->Timelines().HasChannels() || entity->SubGroupCount() != 0) {
        if (int32_t err = AddEntityRows(entry, entity))
            return err;
        CTLInfo::SetFlags(entry, CTLInfo::kChannelsOpen,
                          (entity->AnimFlags() & CTLInfo::kChannelsOpen) && entry.channels);
    }
    if (object && hierarchy && object->CountChildren(false) != 0) {
        if (int32_t err = AddChildRows(object, entry))
            return err;
        CTLInfo::SetFlags(entry, CTLInfo::kChildrenOpen, (object->AnimFlags() & CTLInfo::kChildrenOpen) != 0);
    }
    if (entry.channels || !animatedOnly)
        return AddTopLevelEntry(entry);
    // Left out, the entry gives its children to the top level, their rows one step left.
    if (entry.children)
        for (uint32_t i = 0; i < entry.children->Count(); ++i) {
            CTLInfo& child = entry.children->At(i);
            // The children were indented for a place under this entry. A child at 5 goes to 0, and
            // its whole subtree moves with it.
            TimeRoomTracksIndent(child, -kTimeRoomTracksIndentStep);
            // AddTopLevelEntry empties the child's list pointers once its copy has them. Without
            // that, the guard on entry would free lists that the top level now uses.
            if (int32_t err = AddTopLevelEntry(child))
                return err;
        }
    return kNoErr;
}

int32_t CTimeRoom::AddTopLevelEntry(CTLInfo& entry)
{
    // entry is changed on success, not just read: its list pointers move to the stored copy. On
    // failure they stay with the caller.
    if (!tracks_.Append(entry))
        return kErrOutOfMemory;
    // The list's copy owns the entry's lists now.
    TimeRoomTracksHandedOver(entry);
    return kNoErr;
}

// Brings the rows that depend on a material channel or its textures up to date. out tells which
// entry was checked and stays null when there was nothing to check. After changed comes back true
// the rows may hold addresses of replaced entries, so the caller must lay them out again.
int32_t CTimeRoom::RefreshMaterialEntry(CTLInfo& entry, CTLInfo*& out, bool& changed, bool force)
{
    out = nullptr;
    changed = false;
    if (!entry.owner || !entry.item)
        return kNoErr;
    const uint32_t family = entry.item->FamilyCode();
    const bool material = family == FourCC("matr");
    if ((!material && family != FourCC("txtr")) || entry.subIndex1 < 0)
        return kNoErr;
    // A closed material entry is passed over unless force is set, which saves the work for lists
    // that do not show.
    if (material && !force && !(entry.flags & CTLInfo::kChannelsOpen))
        return kNoErr;
    // Three kinds of entry lead to the same material channel. The channel entry has no subIndex2
    // and is the target itself; a component entry has the target as owner; a channel of a
    // component's texture has it two owners up.
    CTLInfo* target = entry.subIndex2 < 0 ? &entry : entry.timeline ? entry.owner->owner : entry.owner;
    if (!target || !target->item)
        return kNoErr;
    out = target;
    // A material channel entry: its components are checked again.
    if (target->timeline)
        return SyncComponentEntries(*target, changed);
    // The channels the entry should show, then its sub-entity entries as they are.
    CTLInfoList fresh;
    {
        int32_t err = kNoErr;
        std::unique_ptr<CTLInfoList> made(FreshChannelList_(target->item, target->indent + kTimeRoomTracksIndentStep,
                                                            target->colour, -1, -1, err));
        if (err)
            return err;
        if (made)
            fresh.Swap(*made);
    }
    // Taken before the sub-entity entries are appended to fresh, so it counts the channel entries
    // alone. The curve check below relies on that too.
    const uint32_t wanted = fresh.Count();
    uint32_t had = 0;
    bool same = true;
    if (target->channels)
        for (uint32_t i = 0; i < target->channels->Count(); ++i) {
            const CTLInfo& old = target->channels->At(i);
            if (!old.timeline)
                continue;
            // The timelines are compared pair by pair in list order. Old A, B against new A, C
            // differs at the second; old A against new A, B passes here and is caught by the count
            // below.
            same = same && had < wanted && fresh.At(had).timeline == old.timeline;
            ++had;
        }
    if (same && had == wanted)
        return kNoErr;
    changed = true;
    if (target->channels)
        for (uint32_t i = 0; i < target->channels->Count(); ++i) {
            CTLInfo& old = target->channels->At(i);
            if (old.timeline)
                continue;
            if (!fresh.Append(old))
                return kErrOutOfMemory;
            // The copy owns the sub-entity's lists now.
            old.channels = old.children = nullptr;
        }
    // A curve track whose channel is gone is ended.
    if (curveItem_ == target->item && curveTrack_) {
        // This runs before the swap, while the old entries and their rows still stand. The track
        // is kept when one of the wanted channels still has its timeline.
        bool kept = false;
        for (uint32_t i = 0; i < wanted; ++i)
            kept = kept || fresh.At(i).timeline == curveTrack_;
        if (!kept)
            ClearCurveTrack(true);
    }
    if (!target->channels) {
        target->channels = new (std::nothrow) CTLInfoList;
        if (!target->channels)
            return kErrOutOfMemory;
    }
    // The old entries leave with fresh: their rows forget them.
    target->channels->Swap(fresh);
    // The fresh entries name the temporary holder of FreshChannelList_ as owner, and the ones
    // taken over may have moved, so all of them are pointed at target.
    for (uint32_t i = 0; i < target->channels->Count(); ++i)
        target->channels->At(i).owner = target;
    CTLInfo::SetFlags(*target, CTLInfo::kChannelsMade, target->channels->Count() != 0);
    return kNoErr;
}

// Makes the children of a material channel match its components by position, one entry for each
// texture. changed is set when an entry is added, dropped or given another texture, and is not
// cleared here.
int32_t CTimeRoom::SyncComponentEntries(CTLInfo& entry, bool& changed)
{
    auto* material = dynamic_cast<C3dMaterial*>(entry.item);
    const int32_t c = entry.subIndex1;
    if (!material || c < 0 || c >= SKeyBlendRecord::kChannels)
        return kNoErr;
    CBaseTexture* const* components = material->ChannelRecord(c).components;
    int32_t used = 0;
    // The components are taken as packed from the front: the first null ends the count, and there
    // are at most 3.
    while (used < 3 && components[used])
        ++used;
    if (used == 0) {
        if (entry.children && entry.children->Count())
            changed = true;
        ReleaseTrackChildren(entry, 0);
        return kNoErr;
    }
    if (!entry.children) {
        entry.children = new (std::nothrow) CTLInfoList;
        if (!entry.children)
            return kErrOutOfMemory;
    }
    CTLInfoList& children = *entry.children;
    for (int32_t i = 0; i < used; ++i) {
        C3dAnimBase* texture = components[i];
        if (uint32_t(i) < children.Count()) {
            CTLInfo& child = children.At(uint32_t(i));
            // The old texture may be gone by now, so its address is compared and not followed.
            if (child.item == texture)
                continue;
            // Another texture took the component: the entry follows it with its channels.
            changed = true;
            child.item = texture;
            int32_t err = kNoErr;
            // The channels are made for the texture that now holds component i, and carry c and i
            // so that RefreshMaterialEntry can climb back from them.
            CTLInfoList* fresh = FreshChannelList_(texture, child.indent + kTimeRoomTracksIndentStep, child.colour, c, i, err);
            if (err)
                return err;
            delete child.channels;
            child.channels = fresh;
            // child already lies in the list, so no Append will renew these owners and they are
            // set by hand. A new component further down is appended and gets this done there.
            for (uint32_t k = 0; child.channels && k < child.channels->Count(); ++k)
                child.channels->At(k).owner = &child;
            CTLInfo::SetFlags(child, CTLInfo::kChannelsMade, child.channels != nullptr);
            continue;
        }
        changed = true;
        CTLInfo made;
        made.item = texture;
        made.owner = &entry;
        made.indent = entry.indent + kTimeRoomTracksIndentStep;
        AssignTrackColour(made, false);
        made.subIndex1 = c;
        made.subIndex2 = i;
        if (texture->SubGroupCount() || texture->Timelines().HasChannels()) {
            int32_t err = kNoErr;
            made.channels = FreshChannelList_(texture, made.indent + kTimeRoomTracksIndentStep, made.colour, c, i, err);
            if (err)
                return err;
        }
        // A texture's channels open as the texture was last left, and only if there are some.
        const bool open = made.channels && (texture->AnimFlags() & CTLInfo::kChannelsOpen);
        made.flags = (made.channels ? CTLInfo::kChannelsMade : 0u) | (open ? CTLInfo::kChannelsOpen : 0u);
        if (!children.Append(made)) {
            delete made.channels;
            return kErrOutOfMemory;
        }
    }
    if (children.Count() > uint32_t(used)) {
        changed = true;
        // When components were taken away, the entries beyond the last used position go: with 3
        // entries and 1 component left, positions 1 and 2 are released.
        children.ReleaseFrom(uint32_t(used));
    }
    for (uint32_t i = 0; i < children.Count(); ++i)
        children.At(i).owner = &entry;
    entry.flags |= CTLInfo::kChildrenMade;
    return kNoErr;
}

void CTimeRoom::SetFlagsOnAllEntries(uint32_t flags, bool set)
{
    for (uint32_t i = 0; i < tracks_.Count(); ++i)
        CTLInfo::SetFlagsDeep(tracks_.At(i), flags, set, true);
}

// Throws the list and its rows away and builds both again; selected keys are deselected on the
// way. The order matters: the curve track and the selection let go of timelines first, the marks
// leave the strips, the entries unbind from rows that still exist, and then the rows are
// destroyed.
int32_t CTimeRoom::CollectTracks(bool show)
{
    C3dDocument* document = Document_();
    if (!trackArea_)
        return kErrNotFound;
    trackArea_->Hide(false);
    // The curve track's timeline may be gone (deleted, or replaced by an undo): the track is
    // found again by its timeline's mark while collecting.
    ForgetCurveTrack_();
    ClearTracks();
    ClearRowKeyStrips_();
    ReleaseRows();
    tracks_.ReleaseFrom(0);
    // The marks of the rows go back to the spares before the rows go.
    rows_.clear();
    trackArea_->DestroyDescendents();
    rowCount_ = 0;
    trackHeight_ = 0;
    if (document) {
        C3dObjectTable* selection = document->Selection().list;
        const bool anySelected = selection && selection->Used() != 0;
        // With selectedOnly on but nothing selected, the full list is shown rather than an empty
        // one.
        if (anySelected && selectedOnly) {
            for (uint32_t i = 0; i < selection->Used(); ++i) {
                C3dObject* object = *(*selection)[i];
                if (!object || !object->IsValid())
                    continue;
                if (int32_t err = AddTopLevelRow(object))
                    return err;
            }
            if (includeCamera)
                if (int32_t err = AddTopLevelRow(document->CurrentCamera()))
                    return err;
        } else {
            // Listing every item, selected only holds for nothing while adding.
            const bool keptSelectedOnly = selectedOnly;
            // AddChildRows and AddTopLevelRow read this setting, so it has to be off while all
            // objects are listed. The destructor puts it back on each way out, the early returns
            // included.
            selectedOnly = false;
            struct SRestore {
                bool& setting;
                bool value;
                ~SRestore() { setting = value; }
            } restore{selectedOnly, keptSelectedOnly};
            C3dObjectSpoolTable& objects = document->ObjectTable();
            // The object table is held for the length of the loop, as its entries are read by
            // index throughout. A table that cannot be held ends the collecting with
            // kErrOutOfMemory.
            CHolder held(&objects);
            if (!held.IsHeld())
                return kErrOutOfMemory;
            for (uint32_t i = 0; i < objects.Used(); ++i) {
                auto* object = dynamic_cast<C3dObject*>(*objects[i]);
                // Objects kept out of the room's list of all items (kNotPickable) and suns
                // (the document's own comes last) are left out.
                if (!object || !object->IsValid() || object == document->SunLight() || (object->Flags() & C3dObject::kNotPickable) ||
                    object->TypeCode() == FourCC("sunl"))
                    continue;
                // An error while adding is reported: the list would otherwise look complete.
                if (int32_t err = AddTopLevelRow(object))
                    return err;
            }
        }
        // The sky and the document's sun come after the objects in both kinds of list, which is
        // why the loop above leaves that sun out.
        for (C3dAnimBase* item : {document->Sky(), document->SunLight()})
            if (item)
                if (int32_t err = AddTopLevelRow(item))
                    return err;
    }
    if (int32_t err = BuildTrackRows())
        return err;
    if (int32_t err = LayoutTracks(false, false, true))
        return err;
    trackArea_->Show(show);
    if (show)
        trackArea_->Invalidated(true);
    return DrawVelocityCurve(curve_);
}

// ---- Rows ------------------------------------------------------------------------------------------

CElement* CTimeRoom::Row(int32_t r) const { return r >= 0 && size_t(r) < rows_.size() ? rows_[size_t(r)] : nullptr; }

CElement* CTimeRoom::RowKeyStrip(int32_t r) const
{
    CElement* strip = nullptr;
    GetRowElement(Row(r), strip);
    return strip;
}

CTxElement* CTimeRoom::RowName(int32_t r) const
{
    CTxElement* name = nullptr;
    GetRowNameElement(Row(r), name);
    return name;
}

int32_t CTimeRoom::GetRowElement(CElement* row, CElement*& out)
{
    out = CTimeRoom::DescendantAt(row, kRowKeyStrip);
    return out ? kNoErr : kErrNotFound;
}

int32_t CTimeRoom::GetRowNameElement(CElement* row, CTxElement*& out)
{
    out = dynamic_cast<CTxElement*>(CTimeRoom::DescendantAt(row, kRowName));
    return out ? kNoErr : kErrNotFound;
}

int32_t CTimeRoom::GetRowText(CElement* row, char* text, uint32_t size)
{
    CTxElement* name = nullptr;
    if (int32_t err = GetRowNameElement(row, name))
        return err;
    // The text is cut to size and still ends with a null; a name without a string gives an empty
    // text.
    if (text && size)
        std::snprintf(text, size, "%s", name->TxString() ? name->TxString() : "");
    return kNoErr;
}

int32_t CTimeRoom::SetRowText(CElement* row, const char* text)
{
    CTxElement* name = nullptr;
    if (int32_t err = GetRowNameElement(row, name))
        return err;
    return SetTxLocalString(name, text && text[0] ? text : " ", false, -1);
}

void CTimeRoom::ReleaseRows()
{
    for (int32_t r = 0; r < rowCount_; ++r)
        if (CTxElement* name = RowName(r))
            name->TxResetStyle(true, false, false);
}

void CTimeRoom::UnbindEntryRow(CTLInfo& entry)
{
    // The curve track's timeline may be gone with its entry: it is forgotten, not touched.
    if (entry.timeline && entry.timeline == curveTrack_ && entry.item == curveItem_)
        ForgetCurveTrack_();
    // Another entry may have taken the row since, so the row is cleared only if it still names
    // this one.
    if (CElement* row = Row(entry.row); row && row->UserData0() == reinterpret_cast<intptr_t>(&entry))
        row->SetUserData0(0);
    entry.row = -1;
}

int32_t CTimeRoom::RefreshEntryRow(CTLInfo& entry, bool invalidate, bool quick)
{
    CElement* row = Row(entry.row);
    if (!row)
        return kNoErr;
    // A row and its entry name each other. When the row changes hands the former entry is told
    // that it has no row, so a later release of it does not touch this row.
    if (CTLInfo* previous = RowEntry_(row); previous != &entry) {
        if (previous)
            previous->row = -1;
        row->SetUserData0(reinterpret_cast<intptr_t>(&entry));
    }
    if (int32_t err = FillRow(row, &entry, entry.row, quick))
        return err;
    if (invalidate)
        row->Invalidated(true);
    return kNoErr;
}

CTimeRoom::CTLInfo* CTimeRoom::RowEntry_(CElement* row)
{
    // A row keeps its entry's address in UserData0 and its row number in UserData1. The address
    // goes stale when the list that holds the entry grows or is rebuilt, so a layout has to follow
    // such a change.
    return row ? reinterpret_cast<CTLInfo*>(row->UserData0()) : nullptr;
}

CElement* CTimeRoom::RowOf_(CElement* element) const
{
    // Climbs from any part of a row to the element directly in the track area. An element outside
    // the area runs out of parents and gives null.
    for (CElement* e = element; e; e = e->Parent())
        if (e->Parent() == trackArea_)
            return e;
    return nullptr;
}

int32_t CTimeRoom::RowNumberOf_(CElement* element) const
{
    CElement* row = RowOf_(element);
    return row ? int32_t(row->UserData1()) : -1;
}

int32_t CTimeRoom::BuildTrackRows()
{
    if (!trackArea_)
        return kErrNotFound;
    // A row that would fit just in part is not made: a height of 10 and a half rows gives 10.
    // CollectTracks has emptied rows_ before, so the numbering starts at 0.
    const int32_t rows = trackArea_->Location().Height() / kRowHeight;
    topRow_ = 0;
    for (int32_t i = 0; i < rows; ++i)
        if (int32_t err = AddTrackRow())
            return err;
    return kNoErr;
}

int32_t CTimeRoom::AddTrackRow()
{
    CResourceEnv* env = ResEnv();
    if (!env || !trackArea_)
        return kErrNotFound;
    CImElement* made = nullptr;
    if (int32_t err = CImElement::CreateFromRes(made, *env, kRowResource))
        return err;
    if (!made)
        return kErrNotFound;
    const int32_t n = int32_t(rows_.size());
    // Until the track area has taken the row, it is deleted here on failure. Afterwards it belongs
    // to the area, so the later error returns leave it alone.
    if (int32_t err = trackArea_->AddDescendent(made, n)) {
        delete made;
        return err;
    }
    if (!TimeRoomTracksPush(rows_, static_cast<CElement*>(made)))
        return kErrOutOfMemory;
    rowHeight_ = made->Location().Height();
    const CiRect r = made->Location();
    // The rectangle's order is top, left, bottom, right. With rows 16 pixels high, row 3 takes 48
    // to 64.
    made->SetLocation(CiRect(n * rowHeight_, 0, n * rowHeight_ + rowHeight_, r.Width()), false);
    trackHeight_ += rowHeight_;
    made->SetUserData0(0);
    made->SetUserData1(n);
    CElement* strip = CTimeRoom::DescendantAt(made, kRowKeyStrip);
    CElement* eye = CTimeRoom::DescendantAt(made, kRowEye);
    CElement* arrow = CTimeRoom::DescendantAt(made, kRowArrow);
    CElement* name = CTimeRoom::DescendantAt(made, kRowName);
    if (!strip || !eye || !arrow || !name)
        return kErrNotFound;
    // The places from the resource are kept as the base for indent. FillRow computes from them,
    // not from where the reused element stands, so indents do not add up from one layout to the
    // next.
    nameIndent_ = name->Location().left;
    arrowIndent_ = arrow->Location().left;
    stripLeft_ = std::max(stripLeft_, strip->Location().left);
    // The strip draws its own bar and rubber band and takes presses through these callbacks. The
    // name's button is a first setting; FillRow exchanges it according to the kind of entry.
    strip->SetRender(&RenderTimeBar);
    strip->SetAfterRender(&RenderRubberBand);
    strip->SetButton(&TrackRowButton);
    eye->SetButton(&IconToggle);
    arrow->SetButton(&IconToggle);
    name->SetButton(&TrackNameButton);
    rowCount_ = int32_t(rows_.size());
    return kNoErr;
}

// ---- Key marks -------------------------------------------------------------------------------------

void CTimeRoom::SetKeyMarkImage(CImElement* mark, bool highlighted)
{
    if (!mark || !mark->Parent())
        return;
    // The colour belongs to the strip, so FillRow sets it there before any marks are added, and a
    // mark without a parent has no picture to choose.
    const int32_t colour = int32_t(mark->Parent()->UserData2());
    const bool lit = highlighted || mark->UserData0() == 1;
    // The pictures come in pairs, plain at even and lit at odd numbers: colour 2 uses 4 and 5. A
    // selected mark stays lit when the pointer leaves it.
    SetImage(mark, uint32_t(colour * 2 + (lit ? 1 : 0)), true);
}

int32_t CTimeRoom::NewKeyMark(CElement* strip, CImElement*& mark, bool selected)
{
    mark = nullptr;
    if (!strip)
        return kErrInvalidParameter;
    // Marks are reused, since each full layout releases and places them again. A spare keeps the
    // heartbeat it was given when it was made.
    if (!spareMarks_.empty()) {
        mark = spareMarks_.back();
        spareMarks_.pop_back();
    } else {
        CResourceEnv* env = ResEnv();
        if (!env)
            return kErrNotFound;
        if (int32_t err = CImElement::CreateFromRes(mark, *env, kKeyMarkResource))
            return err;
        if (!mark)
            return kErrNotFound;
        mark->SetHeartbeat(&KeyMarkPointer);
    }
    const CiRect r = mark->Location();
    mark->SetLocation(CiRect(kTimeRoomTracksMarkTop, 0, kTimeRoomTracksMarkTop + r.Height(), r.Width()), false);
    strip->Hide(false);
    // The number of elements already in the strip is added, so each further mark gets a higher
    // priority than the one before.
    const int32_t err = strip->AddDescendent(mark, int32_t(CTimeRoom::DescendantCount(strip)) + kTimeRoomTracksMarkPriority);
    strip->Show(false);
    if (err) {
        // A spare was already taken off its table, so nothing else refers to the mark and it is
        // deleted here.
        delete mark;
        mark = nullptr;
        return err;
    }
    // The selected state goes in first because SetKeyMarkImage reads it, and the mark has to be in
    // the strip by then because the colour comes from the parent.
    mark->SetUserData0(selected ? 1 : 0);
    SetKeyMarkImage(mark, false);
    mark->Show(false);
    return kNoErr;
}

int32_t CTimeRoom::ReleaseKeyMark(CImElement* mark)
{
    if (!mark)
        return kErrInvalidParameter;
    mark->Hide(false);
    // The hover pointers are cleared before the mark becomes a spare; otherwise the next pointer
    // move would work on a mark that stands in no strip.
    if (sHoverMark == mark)
        sHoverMark = nullptr;
    if (sHoverElement == mark)
        sHoverElement = nullptr;
    if (CElement* parent = mark->Parent())
        if (int32_t err = parent->DestroyDescendent(mark, false, false))
            return err;
    // UserData0 says which table lists the mark, so the two must be changed together. It returns
    // to 0 so that the spare starts out unselected.
    if (mark->UserData0() == 1) {
        TimeRoomTracksErase(selectedMarks_, mark);
        mark->SetUserData0(0);
    } else {
        TimeRoomTracksErase(unselectedMarks_, mark);
    }
    // A mark found in no table still becomes a spare.
    if (!TimeRoomTracksPush(spareMarks_, mark)) {
        delete mark;
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CTimeRoom::ClearKeyStrip(CElement* strip)
{
    if (!strip)
        return kNoErr;
    // The loop runs from the last child to the first, because each release takes a child out and
    // would shift the ones behind it.
    for (uint32_t n = CTimeRoom::DescendantCount(strip); n > 0; --n) {
        auto* mark = dynamic_cast<CImElement*>(CTimeRoom::DescendantAt(strip, n - 1));
        if (mark)
            if (int32_t err = ReleaseKeyMark(mark))
                return err;
    }
    // What is left are children that are not image elements, and these do not become spares.
    if (CTimeRoom::DescendantCount(strip))
        strip->DestroyDescendents();
    return kNoErr;
}

void CTimeRoom::ClearRowKeyStrips_()
{
    for (int32_t r = 0; r < int32_t(rows_.size()); ++r)
        ClearKeyStrip(RowKeyStrip(r));
}

int32_t CTimeRoom::ClearAllKeyStrips()
{
    for (int32_t r = 0; r < int32_t(rows_.size()); ++r)
        if (int32_t err = ClearKeyStrip(RowKeyStrip(r)))
            return err;
    // Besides the strips this empties the undo history. ClearRowKeyStrips_ clears the strips and
    // leaves the history as it is.
    if (C3dDocument* document = Document_())
        document->UndoManager().ClearHistory();
    return kNoErr;
}

int32_t CTimeRoom::AddKeyMarks(CElement* strip, w3dCTimelineBase* timeline)
{
    const w3dCAnimManager* clock = Clock_();
    if (!strip || !timeline)
        return kNoErr;
    // Key times are in animation time and the scale shows clock time: at a time scale of 2 a key
    // at 3.0 stands at 1.5. A scale that is not positive counts as 1, to avoid dividing by zero.
    const double scale = clock && clock->TimeScale() > 0.0 ? clock->TimeScale() : 1.0;
    for (uint32_t i = 0; i < timeline->KeyCount(); ++i) {
        const w3dCKeyframeBase* key = timeline->KeyAt(int32_t(i));
        if (!key)
            continue;
        const bool selected = key->IsSelected();
        CImElement* mark = nullptr;
        if (int32_t err = NewKeyMark(strip, mark, selected))
            return err;
        // Placed without a snap, so a key between two frames shows where it really lies.
        SetMarkerTime(mark, key->time / scale, false, false);
        mark->SetUserData0(selected ? 1 : 0);
        // The mark knows its key by index alone. Once a key is added or removed the indices behind
        // it no longer fit, so the strips have to be filled again.
        mark->SetUserData1(intptr_t(i));
        if (!TimeRoomTracksPush(selected ? selectedMarks_ : unselectedMarks_, mark))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// ---- Key selection ---------------------------------------------------------------------------------

int32_t CTimeRoom::SetKeySelected(int32_t key, w3dCTimelineBase* timeline, C3dAnimBase* item, bool select)
{
    if (!timeline)
        return kErrInvalidParameter;
    if (key < 0 || uint32_t(key) >= timeline->KeyCount())
        return kErrNotFound;
    timeline->SelectKey(key, select);  // answers the selected count
    // selectedTimelines_ lists the timelines with at least one selected key. Selecting adds the
    // timeline if it is not there yet; deselecting removes it once no selected key is left, and
    // gives kErrNotFound if it was not listed.
    if (select)
        return AddUniqueEntryPair(item, timeline);
    for (uint32_t i = 0; i < timeline->KeyCount(); ++i)
        if (const w3dCKeyframeBase* k = timeline->KeyAt(int32_t(i)); k && k->IsSelected())
            return kNoErr;
    return ForgetKeyTimeline(timeline);
}

int32_t CTimeRoom::AddUniqueEntryPair(C3dAnimBase* item, w3dCTimelineBase* timeline)
{
    // The timeline alone decides whether a pair is listed already, so it appears once whichever
    // item comes with it.
    const auto listed = std::find_if(selectedTimelines_.begin(), selectedTimelines_.end(),
                                     [timeline](const STlEntry& e) { return e.timeline == timeline; });
    if (listed == selectedTimelines_.end() && !TimeRoomTracksPush(selectedTimelines_, STlEntry{item, timeline}))
        return kErrOutOfMemory;
    return kNoErr;
}

int32_t CTimeRoom::ForgetKeyTimeline(w3dCTimelineBase* timeline)
{
    const auto listed = std::find_if(selectedTimelines_.begin(), selectedTimelines_.end(),
                                     [timeline](const STlEntry& e) { return e.timeline == timeline; });
    if (listed == selectedTimelines_.end())
        return kErrNotFound;
    selectedTimelines_.erase(listed);
    return kNoErr;
}

// It is the key selection that goes, in the timelines as well as in the marks; the entries and
// rows stay. It calls into each listed timeline, so it has to run before any of them is deleted.
int32_t CTimeRoom::ClearTracks()
{
    for (const STlEntry& e : selectedTimelines_)
        if (e.timeline)
            e.timeline->SelectAll(false);  // answers the selected count
    selectedTimelines_.clear();
    // Every mark is deselected; one that cannot be listed again is reported.
    bool listed = true;
    for (CImElement* mark : selectedMarks_) {
        mark->SetUserData0(0);
        SetKeyMarkImage(mark, false);
        // The push stands first in the expression, so it is tried for every mark even after one
        // has failed.
        listed = TimeRoomTracksPush(unselectedMarks_, mark) && listed;
    }
    selectedMarks_.clear();
    return listed ? kNoErr : kErrOutOfMemory;
}

int32_t CTimeRoom::RecordSelectedKeys(CDeleteMarkerAction& action, bool copy)
{
    for (const STlEntry& e : selectedTimelines_) {
        if (!e.item || !e.timeline)
            continue;
        const int32_t channel = e.item->Timelines().IndexOfTimeline(e.timeline);
        // A timeline that its item no longer lists has no channel number to record and is passed
        // over.
        if (channel < 0)
            continue;
        for (uint32_t i = 0; i < e.timeline->KeyCount(); ++i)
            if (e.timeline->KeyAt(int32_t(i))->IsSelected())
                if (int32_t err = action.AddKey(e.item, channel, int32_t(i), copy))
                    return err;
    }
    return kNoErr;
}

// Records and removes the selected keys, then builds the list again. The marks go first, then the
// keys of each listed timeline, then timelines left empty. The action belongs to this method until
// PostAction takes it, so each earlier error return deletes it.
int32_t CTimeRoom::DeleteSelectedKeys()
{
    C3dDocument* document = Document_();
    if (!document || (selectedMarks_.empty() && selectedTimelines_.empty()))
        return kNoErr;
    // The deletion is one undo step, and the only one: an undo after it reaches no older change.
    auto* action = new (std::nothrow) CDeleteMarkerAction(document);
    if (!action)
        return kErrOutOfMemory;
    action->SetMode(CDeleteMarkerAction::kDeleted);
    if (CDocWindowLink* link = Link_())
        link->ClearRenderIsCurrent();
    // The loop ends because a mark in this table has UserData0 equal to 1, which makes
    // ReleaseKeyMark take it out of here. A mark listed with 0 would be looked for in the other
    // table and this loop would not finish.
    while (!selectedMarks_.empty())
        if (int32_t err = ReleaseKeyMark(selectedMarks_.back())) {
            delete action;
            return err;
        }
    for (size_t n = selectedTimelines_.size(); n > 0; --n) {
        const STlEntry& e = selectedTimelines_[n - 1];
        if (!e.item || !e.timeline)
            continue;
        const int32_t channel = e.item->Timelines().IndexOfTimeline(e.timeline);
        if (channel < 0)
            continue;
        // From the last key to the first, so a removal does not shift the keys still to be looked
        // at. With keys 1 and 3 selected, 3 goes first and 1 is still at index 1.
        for (uint32_t k = e.timeline->KeyCount(); k > 0; --k)
            if (const w3dCKeyframeBase* key = e.timeline->KeyAt(int32_t(k - 1)); key && key->IsSelected()) {
                // The key is recorded before its removal, as it cannot be read afterwards.
                int32_t err = action->AddKey(e.item, channel, int32_t(k - 1), true);
                // Through the timeline itself: the list's removal would delete the timeline
                // with its last key while this loop still reads it.
                if (err == kNoErr)
                    err = e.timeline->RemoveKey(int32_t(k - 1));
                if (err) {
                    delete action;
                    return err;
                }
            }
        if (e.timeline->KeyCount() == 0) {
            // The timeline is gone after this, which is why its key count was read first and why
            // the pair in selectedTimelines_ must not be followed any more.
            e.item->Timelines().DeleteTimelineIfEmpty(channel);
            recollect_ = true;
        }
    }
    // The rebuild in RefreshKeyRows calls ClearTracks, which would reach into the deleted
    // timelines if they were still listed.
    selectedTimelines_.clear();
    document->UndoManager().ClearHistory();
    if (int32_t err = document->UndoManager().PostAction(action))
        return err;
    lastWasUndo_ = false;
    if (int32_t err = RefreshKeyRows(true))
        return err;
    if (int32_t err = Refresh(true, false))
        return err;
    return UpdateTimeBars(true);
}

int32_t CTimeRoom::ToggleKeyInterpolation()
{
    for (const STlEntry& e : selectedTimelines_) {
        if (!e.timeline)
            continue;
        for (uint32_t i = 0; i < e.timeline->KeyCount(); ++i) {
            w3dCKeyframeBase* key = e.timeline->KeyAt(int32_t(i));
            if (!key || !key->IsSelected())
                continue;
            // Each key ends up with exactly one of the two low bits. 0, 1 and 3 become 2, and 2
            // becomes 1; the other bits stay.
            if ((key->flags & 1u) || !(key->flags & 2u))
                key->flags = (key->flags & ~1u) | 2u;
            else
                key->flags = (key->flags & ~2u) | 1u;
        }
    }
    return Refresh(true, false);
}

int32_t CTimeRoom::RefreshKeyRows(bool invalidate)
{
    selectedMarks_.clear();
    recollect_ = false;
    // Timelines may have been replaced (undo) or emptied: the list is collected again, at the
    // same scroll position.
    const int32_t top = topRow_;
    // CollectTracks lays the rows out from the top and counts the hidden rows anew. The second
    // layout below then returns to the old place.
    if (int32_t err = CollectTracks(false))
        return err;
    // The list may have become shorter: a top row of 8 with just 5 rows hidden now becomes 5.
    topRow_ = std::min(top, hiddenRows_);
    if (int32_t err = LayoutTracks(false, false, false))
        return err;
    trackArea_->Show(false);
    if (invalidate && trackArea_)
        trackArea_->Invalidated(true);
    return kNoErr;
}

// One command serves both directions. After an undo the next call redoes, and after a redo it
// undoes; if the wanted direction is not available the other is taken.
int32_t CTimeRoom::UndoOrRedo()
{
    C3dDocument* document = Document_();
    if (!document)
        return kHandled;
    CUndoManager& ring = document->UndoManager();
    if (!ring.CanUndo() && !ring.CanRedo())
        return kHandled;
    // An undo may replace timelines, so the key selection lets go of them while they still exist.
    ClearTracks();
    int32_t err = kNoErr;
    if (lastWasUndo_ && ring.CanRedo()) {
        err = ring.Redo();
        lastWasUndo_ = false;
    } else if (ring.CanUndo()) {
        err = ring.Undo();
        lastWasUndo_ = true;
    } else {
        err = ring.Redo();
        lastWasUndo_ = false;
    }
    if (err)
        return err;
    if (int32_t e = RefreshKeyRows(false))
        return e;
    if (int32_t e = UpdateTimeBars(false))
        return e;
    if (trackArea_)
        trackArea_->Invalidated(true);
    if (int32_t e = Refresh(true, true))
        return e;
    ShowTimeText();
    PlaceTimeMarkers(1);
    return kHandled;
}

// ---- Layout ----------------------------------------------------------------------------------------

void CTimeRoom::EntryName(const CTLInfo& entry, char* text, uint32_t size) const
{
    if (!text || size == 0)
        return;
    text[0] = 0;
    if (!entry.item)
        return;
    if (entry.timeline) {
        // A channel without a name leaves the text empty. FillRow shows a space then, so the row
        // is still drawn.
        if (entry.item->GetChannelName(uint32_t(entry.channel), text, size) != kNoErr)
            text[0] = 0;
    } else {
        const C3dDocument* document = Document_();
        const char* special = nullptr;
        if (entry.item->FamilyCode() == FourCC("camr"))
            special = specialNames_[0];
        else if (document && entry.item == document->SunLight())
            special = specialNames_[1];
        else if (document && entry.item == document->Sky())
            special = specialNames_[2];
        std::snprintf(text, size, "%s", special && special[0] ? special : (entry.item->Name() ? entry.item->Name() : ""));
    }
    // The cut name needs kNameCut characters, three dots and the closing null, so it is shortened
    // only when size is at least kNameCut + 4.
    if (std::strlen(text) > size_t(kNameCut) && size > uint32_t(kNameCut) + 3) {
        text[kNameCut] = 0;
        std::strcat(text, "...");
    }
}

void CTimeRoom::SetNameStyle_(CTxElement* name, int32_t style)
{
    CResourceEnv* env = ResEnv();
    if (!name || !env)
        return;
    // 0 channel, 1 curve-track channel, 2 item, 3 selected item, 4 channel with a single key.
    const bool item = style == 2 || style == 3;
    // The font is set first because it brings its own colour; styles 1, 3 and 4 then put theirs
    // over it, while 0 and 2 keep the font's.
    name->SetTxStyle(*env, item ? "big bar font" : "small bar font", true, false, false, false);
    if (style == 1)
        name->SetTxColor(CImVector(0xFFFFFF00u), false);
    else if (style == 3)
        name->SetTxColor(CImVector(0xFFFF0000u), false);
    else if (style == 4)
        name->SetTxColor(CImVector(0xFF808080u), false);
}

// Dresses a reused row for an entry. Icons and strip are hidden first and shown again if this
// entry has them, so nothing is left over from the entry before.
int32_t CTimeRoom::FillRow(CElement* row, CTLInfo* entry, int32_t rowNumber, bool quick)
{
    if (!row || !entry)
        return kNoErr;
    CElement* strip = CTimeRoom::DescendantAt(row, kRowKeyStrip);
    auto* eye = dynamic_cast<CImElement*>(CTimeRoom::DescendantAt(row, kRowEye));
    auto* arrow = dynamic_cast<CImElement*>(CTimeRoom::DescendantAt(row, kRowArrow));
    auto* name = dynamic_cast<CTxElement*>(CTimeRoom::DescendantAt(row, kRowName));
    if (!strip || !eye || !arrow || !name)
        return kErrNotFound;
    row->SetUserData1(rowNumber);
    eye->Hide(false);
    arrow->Hide(false);
    strip->Hide(false);
    TimeRoomTracksPlaceX(name, nameIndent_ + entry->indent);
    TimeRoomTracksPlaceX(arrow, arrowIndent_ + entry->indent);
    char text[C3dBase::kNameSize + 4];
    EntryName(*entry, text, sizeof text);
    auto* object = dynamic_cast<C3dObject*>(entry->item);
    if (entry->timeline) {
        // The handler changes with the entry: a channel's name leads to its curve or menu, an
        // item's name to opening its channels, selecting it or its menu.
        name->SetButton(&TrackNameButton);
        if (int32_t err = SetChannelNameStyle(name, entry->item, entry->timeline, false))
            return err;
    } else {
        name->SetButton(&RowNameClick);
        if (object && !(IsSun_(entry->item))) {
            SetImage(eye, C3dObject::TestAttributeFlag(object, C3dObject::kHidden) ? 1u : 0u, false);
            eye->Show(false);
        }
        if (entry->children) {
            SetImage(arrow, (entry->flags & CTLInfo::kChildrenOpen) ? 1u : 0u, false);
            arrow->Show(false);
        }
        SetNameStyle_(name, object && C3dObject::IsSelected(object) ? 3 : 2);
    }
    SetTxLocalString(name, text[0] ? text : " ", false, -1);
    // A quick fill ends here with the strip still hidden, so during a fast scroll just the names
    // move. A full layout has to follow to bring the strips and marks back.
    if (quick)
        return kNoErr;
    strip->Show(false);
    if (int32_t err = ClearKeyStrip(strip))
        return err;
    // The colour goes in before the marks, since each mark chooses its picture by it.
    strip->SetUserData2(entry->colour);
    strip->SetOrigin(C2iVector(hScroll_, 0), false);
    if (entry->timeline)
        if (int32_t err = AddKeyMarks(strip, entry->timeline))
            return err;
    // Last, because the bar is stretched to cover the marks that were just placed.
    SetRowTimeBar(row, false);
    return kNoErr;
}

// Besides the style this settles the channel's curve state. A single key means the grey style and
// no curve; the current curve track gets its style and texts back; a mark on another timeline is
// removed, so a marked track has to be chosen while collecting, before its row is filled.
int32_t CTimeRoom::SetChannelNameStyle(CTxElement* name, C3dAnimBase* item, w3dCTimelineBase* timeline, bool redraw)
{
    if (!timeline)
        return kNoErr;
    const bool marked = (timeline->RoomFlags() & w3dCTimelineBase::kCurveTrackMark) != 0;
    int32_t result = kNoErr;
    if (timeline->KeyCount() == 1) {
        SetNameStyle_(name, 4);
        if (marked) {
            // Read before ClearCurveTrack ends the track, as the comparison would fail afterwards
            // and the curve would stay on the screen.
            const bool wasCurveTrack = curveTrack_ == timeline;
            ClearCurveTrack(false);
            if (wasCurveTrack)
                result = DrawVelocityCurve(nullptr);
        }
    } else if (marked && curveTrack_ == timeline && curveItem_ == item) {
        curveName_ = name;
        SetNameStyle_(name, 1);
        ShowCurveTexts_(true);
    } else {
        SetNameStyle_(name, 0);
        timeline->SetRoomFlags(w3dCTimelineBase::kCurveTrackMark, false);
    }
    if (redraw && name)
        name->Invalidated(true);
    return result;
}

void CTimeRoom::HideKeyMarks()
{
    for (const std::vector<CImElement*>* table : {&selectedMarks_, &unselectedMarks_})
        for (CImElement* mark : *table)
            if (mark)
                mark->Hide(false);
}

void CTimeRoom::SyncCurveStates(CTLInfoList* list, bool& changed)
{
    changed = false;
    // A timeline with a mark and fewer than two keys loses the mark. The mark is off afterwards,
    // so a second check of the same timeline reports no change.
    const auto check = [this, &changed](CTLInfo& entry) {
        w3dCTimelineBase* timeline = entry.timeline;
        if (!timeline || !(timeline->RoomFlags() & w3dCTimelineBase::kCurveTrackMark) || timeline->KeyCount() > 1)
            return;
        // A curve needs two keys: the track's curve state goes.
        if (timeline == curveTrack_)
            ClearCurveTrack(false);
        timeline->SetRoomFlags(w3dCTimelineBase::kCurveTrackMark, false);
        changed = true;
    };
    if (!list) {
        // A hidden row may be past the end of the list, so only visible rows with an entry are
        // looked at.
        for (int32_t r = 0; r < rowCount_; ++r)
            if (CTLInfo* entry = RowEntry_(Row(r)); entry && Row(r)->Visible())
                check(*entry);
        return;
    }
    // The lambda receives itself as an argument, since a lambda cannot call itself by name.
    const auto walk = [&check](auto& self, CTLInfoList& l) -> void {
        for (uint32_t i = 0; i < l.Count(); ++i) {
            CTLInfo& e = l.At(i);
            check(e);
            if (e.channels)
                self(self, *e.channels);
            if (e.children)
                self(self, *e.children);
        }
    };
    walk(walk, *list);
}

bool CTimeRoom::IsSun_(const C3dAnimBase* item) const
{
    const C3dDocument* document = Document_();
    return document && item == document->SunLight();
}

// Binds the shown part of the list to the rows and fills them. listChanged says that the number of
// shown entries may differ, so the scroll range and the knob are computed again; quick leaves
// strips and marks out.
int32_t CTimeRoom::LayoutTracks(bool invalidate, bool quick, bool listChanged)
{
    // A full layout releases the marks and hands them out again, so a remembered hover would point
    // at a mark of another key.
    sHoverElement = nullptr;
    sHoverMark = nullptr;
    int32_t first = topRow_;
    if (listChanged) {
        // 30 shown entries on 20 rows hide 10, so a top row of 12 is brought back to 10. With 15
        // entries the difference is -5 and everything returns to 0.
        hiddenRows_ = int32_t(tracks_.CountVisible()) - rowCount_;
        if (hiddenRows_ > 0) {
            first = topRow_;
        } else {
            topRow_ = first = hiddenRows_ = 0;
        }
        if (hiddenRows_ < first)
            first = topRow_ = hiddenRows_;
    }
    firstEntry_ = first;
    for (int32_t r = 0; r < rowCount_; ++r) {
        CElement* row = Row(r);
        if (!row)
            continue;
        CTLInfo* entry = tracks_.FindShown(uint32_t(first + r));
        row->Hide(false);
        // The former entry may already have a place in a row above. After scrolling down by one,
        // the entry of row 5 was bound to row 4 in the pass before, and resetting it here would
        // lose that.
        if (CTLInfo* previous = RowEntry_(row); previous && previous != entry && previous->row == r)
            previous->row = -1;
        row->SetUserData0(reinterpret_cast<intptr_t>(entry));
        if (!entry) {
            // Rows past the end of the list stay hidden, but their marks still have to go back to
            // the spares.
            ClearKeyStrip(CTimeRoom::DescendantAt(row, kRowKeyStrip));
            continue;
        }
        entry->row = r;
        if (int32_t err = FillRow(row, entry, r, quick))
            return err;
        row->Show(false);
    }
    if (listChanged)
        PlaceScrollKnob();
    if (curveTrack_) {
        if (int32_t err = RedrawCurve_())
            return err;
    }
    // This may call LayoutTracks again when a curve state was dropped. It ends there, because the
    // dropped mark is not found a second time.
    if (int32_t err = UpdateTimeBars(false))
        return err;
    // A quick layout changed only the names: their column is redrawn.
    if (invalidate && trackArea_) {
        if (quick)
            trackArea_->Invalidated(CiRect(0, 0, trackArea_->Location().Height(), stripLeft_), true);
        else
            trackArea_->Invalidated(true);
    }
    return kNoErr;
}

// ---- Time bars -------------------------------------------------------------------------------------

double CTimeRoom::KeyBound_() const { return keyBound_; }

int32_t CTimeRoom::UpdateTimeBars(bool invalidate)
{
    C3dDocument* document = Document_();
    w3dCAnimManager* clock = Clock_();
    if (!document || !clock)
        return kNoErr;
    // The bounds start the wrong way round, so the first real key replaces both. An earliest value
    // that is still 1e30 means there was no key.
    double earliest = 1e30, latest = 0.0;
    {
        C3dObjectSpoolTable& objects = document->ObjectTable();
        CHolder held(&objects);
        if (held.IsHeld())
            for (uint32_t i = 0; i < objects.Used(); ++i)
                if (auto* object = dynamic_cast<C3dObject*>(*objects[i]); object && object->IsValid())
                    object->KeyTimeBounds(&earliest, &latest);
    }
    if (C3dAnimBase* sky = document->Sky())
        sky->KeyTimeBounds(&earliest, &latest);
    latest = std::min(latest, KeyBound_());
    if (latest > clock->Duration() + 1e-9) {
        // Asked before the duration changes. With a duration of 4 and the play end at 4, a last
        // key at 6 moves both to 6; a play end at 3 stays at 3.
        const bool endAtDuration = std::fabs(clock->PlayRangeEnd() - clock->Duration()) < 1e-9;
        // The duration grows to take in the last key, up to KeyBound_. It does not shrink here
        // when keys are removed.
        clock->ChangeDuration(latest, false);
        if (endAtDuration)
            clock->SetPlayEndTime(clock->Duration());
        if (clock->PlayRangeEnd() == 0.0 && earliest > 0.0 && earliest < latest)
            clock->SetPlayStartTime(earliest);
    }
    for (int32_t r = 0; r < rowCount_; ++r) {
        CElement* row = Row(r);
        // LayoutTracks fills the rows from the top without a gap, so the first hidden one ends the
        // list.
        if (!row || !row->Visible())
            break;
        SetRowTimeBar(row, invalidate);
    }
    PlaceTimeMarkers(0);
    // A curve that lost its state changes the rows' styles: they are laid out again.
    bool changed = false;
    SyncCurveStates(nullptr, changed);
    if (changed)
        return LayoutTracks(invalidate, false, true);
    return kNoErr;
}

void CTimeRoom::SetRowTimeBar(CElement* row, bool invalidate)
{
    w3dCAnimManager* clock = Clock_();
    CTLInfo* entry = RowEntry_(row);
    CElement* strip = nullptr;
    if (!clock || !entry || GetRowElement(row, strip) != kNoErr)
        return;
    const double scale = clock->TimeScale() > 0.0 ? clock->TimeScale() : 1.0;
    double first = 0.0, last = 0.0;
    if (entry->timeline) {
        if (!(entry->flags & CTLInfo::kChannelsMade))
            return;
        first = entry->timeline->FirstKeyTime();
        last = entry->timeline->LastKeyTime();
    } else {
        double e = 1e30, l = 0.0;
        entry->item->KeyTimeBounds(&e, &l);
        // The bounds are still crossed, so the item has no keys and its bar is emptied.
        if (e > l) {
            SetRowBar(strip, 0, 0, true, invalidate);
            return;
        }
        first = e;
        last = l;
    }
    // Rounded to the nearest pixel. The end gets 2 pixels more, so a single key still has a bar to
    // see: keys at 1.0 and 2.0 with 0.01 s per pixel give 100 and 202.
    int32_t start = int32_t(first / scale / double(secondsPerPixel_) + 0.5);
    int32_t end = int32_t(last / scale / double(secondsPerPixel_) + 2.5);
    // A mark has a width and begins at its time, so it can reach past the computed end. The bar
    // grows to cover it.
    for (uint32_t i = 0; i < CTimeRoom::DescendantCount(strip); ++i)
        if (CElement* mark = CTimeRoom::DescendantAt(strip, i)) {
            start = std::min(start, mark->Location().left);
            end = std::max(end, mark->Location().right);
        }
    SetRowBar(strip, start, end, true, invalidate);
}

void CTimeRoom::SetRowBar(CElement* strip, int32_t start, int32_t end, bool partial, bool invalidate)
{
    if (!strip)
        return;
    // UserData0 and UserData1 of the strip are the bar's left and right edge in scale pixels.
    // RenderTimeBar draws from these, so storing them is what moves the bar.
    const int32_t oldStart = int32_t(strip->UserData0()), oldEnd = int32_t(strip->UserData1());
    const bool changed = oldStart != start || oldEnd != end;
    if (changed) {
        strip->SetUserData0(start);
        strip->SetUserData1(end);
    }
    strip->SetOrigin(C2iVector(hScroll_, 0), false);
    if (!invalidate)
        return;
    if (changed && partial) {
        const CiRect r = strip->LocalLocation();
        // Just the columns between the old and the new edge are redrawn. A start moving from 100
        // to 120 redraws 100 to 120, and an end that stayed redraws its one column.
        strip->Invalidated(CiRect(r.top, std::min(oldStart, start), r.bottom, std::max(oldStart, start) + 1), true);
        strip->Invalidated(CiRect(r.top, std::min(oldEnd, end), r.bottom, std::max(oldEnd, end) + 1), true);
    } else {
        strip->Invalidated(true);
    }
}

int32_t CTimeRoom::RenderTimeBar(CElement* element, uint32_t layer, CImage* surface)
{
    CTimeRoom* room = TimeRoomTracksOf(element);
    if (layer != 1 || !element || !surface || !room || !room->trackColours_)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    const int32_t left = int32_t(element->UserData0()), right = int32_t(element->UserData1());
    // The bar keeps 5 pixels free above and below and is cut to the strip's visible part.
    const CiRect bar(box.top + 5, std::max(box.left, left), box.bottom - 5, std::min(box.right, right));
    const CiRect visible = CiRect::Intersection(bar, surface->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    const uint32_t colours = room->trackColours_->Entries();
    CImage* picture = colours ? room->trackColours_->Image(uint32_t(element->UserData2()) % colours) : nullptr;
    if (!picture)
        return kNoErr;
    CImNavigator tile(picture, nullptr, false, false);
    CiRect whole = surface->TotalArea();
    CImNavigator nav(surface, &whole, true, true);
    if (!tile.IsValid() || !nav.IsValid() || tile.TotalX() <= 0 || tile.TotalY() <= 0)
        return kErrOutOfMemory;
    const C2iVector origin = surface->LogicalOrigin();
    // The picture repeats by scale position, not by the bar's left edge, so the pattern holds
    // still when a bar grows to the left. With a picture 8 pixels wide, x = 19 takes column 3. The
    // surface's origin is taken off for its own pixel positions.
    for (int32_t y = visible.top; y < visible.bottom; ++y)
        for (int32_t x = visible.left; x < visible.right; ++x)
            nav.AtAbs(x - origin.x, y - origin.y)->Set(tile.AtAbs(x % tile.TotalX(), (y - bar.top) % tile.TotalY())->Get());
    return kNoErr;
}

void CTimeRoom::AlignRowElements()
{
    for (int32_t r = 0; r < rowCount_; ++r)
        if (CElement* strip = RowKeyStrip(r))
            strip->SetOrigin(C2iVector(hScroll_, 0), false);
}

// ---- Scrolling -------------------------------------------------------------------------------------

void CTimeRoom::PlaceScrollKnob()
{
    if (!scrollBar_)
        return;
    if (hiddenRows_ > 0 && scrollKnob_) {
        const int32_t track = scrollKnob_->Location().Height();
        const int32_t knob = scrollKnob_->Image() ? int32_t(scrollKnob_->Image()->TotalArea().Height()) : 0;
        // The knob's picture moves inside an element that fills the whole track. With a track of
        // 200, a knob of 24 and row 5 of 10 hidden, y is 0.5 * 180 = 90. The origin takes it
        // negative, which pushes the picture down.
        const int32_t y = int32_t(double(topRow_) / double(hiddenRows_) * double(track - knob + 4));
        scrollKnob_->SetOrigin(C2iVector(0, -y), false);
        scrollBar_->Show(true);
    } else {
        scrollBar_->Hide(true);
    }
}

int32_t CTimeRoom::ScrollRows(int32_t delta)
{
    // The top row stays between 0 and the number of hidden rows. A scroll against either end
    // changes nothing and still answers kHandled.
    const int32_t top = std::clamp(topRow_ + delta, 0, std::max(0, hiddenRows_));
    if (top != topRow_) {
        topRow_ = top;
        if (int32_t err = LayoutTracks(true, false, false))
            return err;
        // The layout was told that the list is unchanged and so did not move the knob.
        PlaceScrollKnob();
    }
    return kHandled;
}

int32_t CTimeRoom::ScrollUp()
{
    if (int32_t err = ScrollRows(-1); err != kHandled)
        return err;
    // The layout cleared the hovered element, so the arrow is entered again as the one under the
    // pointer.
    sHoverElement = scrollUp_;
    if (CAppl* appl = appl_)
        appl->FlushQueue();
    return kHandled;
}

int32_t CTimeRoom::ScrollDown()
{
    if (int32_t err = ScrollRows(1); err != kHandled)
        return err;
    sHoverElement = scrollDown_;
    if (CAppl* appl = appl_)
        appl->FlushQueue();
    return kHandled;
}

int32_t CTimeRoom::ScrollByPage(const C2iVector& point)
{
    if (!scrollKnob_ || rowCount_ <= 0)
        return kHandled;
    const int32_t track = scrollKnob_->Location().Height();
    const int32_t knob = scrollKnob_->Image() ? int32_t(scrollKnob_->Image()->TotalArea().Height()) : 0;
    const double denominator = double(track - knob / 2 + 4);
    if (denominator <= 0.0)
        return kHandled;
    // c is the distance from the present top row to the clicked place, in pages. With 20 rows, 100
    // hidden, top row 10 and a click halfway down, it is (50 - 10) / 20 = 2.
    double c = ((double(point.y) / denominator) * double(hiddenRows_) - double(topRow_)) / double(rowCount_);
    // A distance over one page goes one page towards the click, here 20 rows; a shorter one goes
    // right there, so 0.5 gives 10 rows.
    const int32_t step = std::fabs(c) > 1.0 ? SignOf(c) * rowCount_ : int32_t(c * double(rowCount_));
    return ScrollRows(step);
}

int32_t CTimeRoom::ScrollKnobButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CTimeRoom* room = TimeRoomTracksOf(element);
    if (!room)
        return 0;
    hit = element;
    return room->DragScrollKnob(point);
}

// A press on the knob drags it, and a press beside it scrolls once and waits for the release.
// During the drag the rows get quick layouts, and a full one puts the marks back at the end.
int32_t CTimeRoom::DragScrollKnob(const C2iVector& point)
{
    CAppl* appl = appl_;
    if (!scrollKnob_ || !appl || hiddenRows_ <= 0)
        return kHandled;
    const int32_t track = scrollKnob_->Location().Height();
    const int32_t knob = scrollKnob_->Image() ? int32_t(scrollKnob_->Image()->TotalArea().Height()) : 0;
    const int32_t m = track - knob + 4;
    int32_t origin = int32_t(double(topRow_) / double(hiddenRows_) * double(m));
    // The element's points are taken from its logical origin, where the knob's picture stands:
    // on the track the press lies at y + origin.
    const C2iVector onTrack(point.x, point.y + origin);
    // The knob proper, 4 pixels shorter at the bottom; a press elsewhere on the track pages.
    if (m <= 0 || onTrack.y < origin || onTrack.y >= origin + knob - 4) {
        const int32_t err = ScrollByPage(onTrack);
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
        return err ? err : kHandled;
    }
    const C2iVector start = appl->PointerLoc();
    appl->HidePointer();
    bool moved = false, settled = true;
    CTimer still;
    still.RememberMilliSeconds();
    C2iVector at = start;
    int32_t err = kNoErr;
    while (err == kNoErr && appl->TrackMouseDown(at)) {
        const int32_t dy = at.y - start.y;
        if (dy == 0) {
            // A pause of half a second gets the rows their key marks back.
            if (moved && !settled && still.DeltaMilliSeconds() > 500) {
                err = LayoutTracks(true, false, false);
                settled = true;
            }
            continue;
        }
        appl->SetPointerLoc(start);
        at = start;
        origin = std::clamp(origin + dy, 0, m);
        scrollKnob_->SetOrigin(C2iVector(0, -origin), true);
        // The reverse of the knob's placing, rounded: with m = 180 and 10 hidden rows, an origin
        // of 90 gives row 5.
        const int32_t top = int32_t(double(origin) * double(hiddenRows_) / double(m) + 0.5);
        if (top == topRow_)
            continue;
        topRow_ = top;
        still.RememberMilliSeconds();
        settled = false;
        if (!moved) {
            // The key marks stand still while the names scroll: they are hidden until the rows
            // are filled again.
            HideKeyMarks();
            err = LayoutTracks(false, true, false);
            if (trackArea_)
                trackArea_->Invalidated(true);
            moved = true;
        } else {
            err = LayoutTracks(true, true, false);
        }
    }
    appl->ShowPointer();
    // listChanged is passed so that the knob is placed again, now exactly at the row that the drag
    // ended on.
    if (err == kNoErr && moved)
        err = LayoutTracks(true, false, true);
    const CiRect box = scrollKnob_->Location();
    appl->SetPointerLoc(scrollKnob_->LocalToFulcrumDesktop(C2iVector(box.Width() / 2, knob / 2)));
    return err ? err : kHandled;
}

// ---- Row icons -------------------------------------------------------------------------------------

int32_t CTimeRoom::ToggleItemVisibility(CElement* icon, bool option)
{
    CTLInfo* entry = RowEntry_(RowOf_(icon));
    if (!entry)
        return 1;
    auto* object = dynamic_cast<C3dObject*>(entry->item);
    if (!object)
        return kHandled;
    const bool hidden = !C3dObject::TestAttributeFlag(object, C3dObject::kHidden);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, object, hidden);
    // The children take the state the clicked object has just got, whatever theirs was, so after
    // an Option-click the whole group agrees.
    if (option)
        SetHiddenRecursive(object, hidden);
    // One object can stand behind other changed rows too, so the eyes of all shown item rows are
    // set again. Channel rows have no eye and are skipped.
    for (int32_t r = 0; r < rowCount_; ++r) {
        CTLInfo* shown = RowEntry_(Row(r));
        auto* eye = dynamic_cast<CImElement*>(CTimeRoom::DescendantAt(Row(r), kRowEye));
        if (auto* o = shown ? dynamic_cast<C3dObject*>(shown->item) : nullptr; o && eye && !shown->timeline)
            SetImage(eye, C3dObject::TestAttributeFlag(o, C3dObject::kHidden) ? 1u : 0u, true);
    }
    if (CDocWindowLink* link = Link_())
        link->InvalidateViews(false, true);
    if (int32_t err = Refresh(true, false))
        return err;
    return kHandled;
}

void CTimeRoom::SetHiddenRecursive(C3dObject* object, bool hidden)
{
    // An explicit list of pending objects takes the place of recursion, so a deep hierarchy does
    // not use up the call stack.
    std::vector<C3dObject*> pending{object};
    while (!pending.empty()) {
        C3dObject* o = pending.back();
        pending.pop_back();
        if (!o)
            continue;
        C3dObject::SetAttributeFlag(C3dObject::kHidden, o, hidden);
        for (uint32_t i = 0; i < o->CountChildren(false); ++i)
            if (C3dObject* child = o->GetChild(i))
                pending.push_back(child);
    }
}

int32_t CTimeRoom::SelectRowObject_(CTxElement* name, C3dObject* object)
{
    C3dDocument* document = Document_();
    if (!document || !object)
        return kHandled;
    SelectObject(document->Selection(), object, false);
    // The style is chosen from the object's state after the call, since selecting may have turned
    // the selection either way.
    SetNameStyle_(name, C3dObject::IsSelected(object) ? 3 : 2);
    if (name)
        name->Invalidated(true);
    if (CDocWindowLink* link = Link_())
        link->InvalidateViews(false, true);
    const int32_t err = Refresh(false, true);
    return err ? err : kHandled;
}

int32_t CTimeRoom::ToggleChannelsOpen(CTLInfo* entry, bool option)
{
    if (!entry)
        return 1;
    if (!(entry->flags & CTLInfo::kChannelsMade))
        return 0;
    // Opening needs a channel list; an entry without one can just be closed.
    const bool open = !(entry->flags & CTLInfo::kChannelsOpen) && entry->channels;
    // Option opens or closes the channels of every row below as well.
    if (option)
        CTLInfo::SetFlagsDeep(*entry, CTLInfo::kChannelsOpen, open, true);
    else
        CTLInfo::SetFlags(*entry, CTLInfo::kChannelsOpen, open);
    // The rows are made again: the curve track's name takes its style back at the layout.
    ClearRowKeyStrips_();
    if (curveName_) {
        SetNameStyle_(curveName_, 0);
        curveName_ = nullptr;
    }
    if (int32_t err = LayoutTracks(true, false, true))
        return err;
    return kHandled;
}

int32_t CTimeRoom::ToggleChildrenOpen(CElement* arrow, bool option, bool command)
{
    CTLInfo* entry = RowEntry_(RowOf_(arrow));
    if (!entry)
        return 1;
    const bool open = !(entry->flags & CTLInfo::kChildrenOpen) && entry->children;
    if (option && !command)
        CTLInfo::SetFlagsDeep(*entry, CTLInfo::kChildrenOpen, open, true);
    else if (command && !option)
        CTLInfo::SetFlagsDeep(*entry, CTLInfo::kChildrenOpen, open, false);
    else
        CTLInfo::SetFlags(*entry, CTLInfo::kChildrenOpen, open);
    // This empties the undo history as well, unlike the strip clearing in ToggleChannelsOpen.
    if (int32_t err = ClearAllKeyStrips())
        return err;
    if (int32_t err = LayoutTracks(true, false, true))
        return err;
    return kHandled;
}

// ---- Menus -----------------------------------------------------------------------------------------

namespace {

// The position (from 1) of the item carrying a code in a menu resource's order.
struct STimeRoomMenuCode {
    const char code[5];
    int32_t item;
};
// The menu answers with codes while the choice methods work with positions, and this table joins
// the two. Positions 4 and 8 have no code here. CheckItem is given positions and EnableItem codes,
// so the table is read in both directions.
constexpr STimeRoomMenuCode kTimeRoomOptionCodes[] = {
    {"selo", 1}, {"anio", 2}, {"hier", 3}, {"snap", 5}, {"live", 6}, {"pals", 7},
    {"cola", 9}, {"colc", 10}, {"chla", 11}, {"chlc", 12},
};
constexpr STimeRoomMenuCode kTimeRoomChannelCodes[] = {
    {"rnon", 1}, {"rrep", 2}, {"rpen", 3}, {"rlop", 4}, {"rdel", 6},
};
constexpr STimeRoomMenuCode kTimeRoomTrackCodes[] = {
    {"rnon", 1}, {"rrep", 2}, {"rpen", 3}, {"rlop", 4}, {"tdel", 6},
};

// Shows pop-up menu id of env at a desktop point after prepare has set its marks: chosen is
// the item's code, 0 when nothing was chosen; 6 when the menu cannot be loaded.
template <typename F>
int32_t TimeRoomPopUp(CResourceEnv& env, int32_t id, const C2iVector& point, HWND window, intptr_t& chosen,
                      const F& prepare)
{
    chosen = 0;
    CMenu* menu = nullptr;
    if (CMenu::GetResMenu(&env, id, menu, HWND(0)) != kNoErr || !menu) {
        delete menu;
        return kErrNotFound;
    }
    // From here the menu is freed on each way out, also after prepare.
    std::unique_ptr<CMenu> owned(menu);
    prepare(*menu);
    uint32_t index = 0;
    bool inSub = false;
    if (!menu->TrackPopup(point, window, &chosen, &index, &inSub, true))
        chosen = 0;
    return kNoErr;
}

template <size_t N> int32_t TimeRoomMenuItem(const STimeRoomMenuCode (&table)[N], intptr_t chosen)
{
    for (const STimeRoomMenuCode& row : table)
        if (uint32_t(chosen) == FourCC(row.code))
            return row.item;
    // A code that is not in the table gives 0, which the choice methods treat as no choice.
    return 0;
}

template <size_t N> uint32_t TimeRoomMenuCode(const STimeRoomMenuCode (&table)[N], int32_t item)
{
    for (const STimeRoomMenuCode& row : table)
        if (row.item == item)
            return FourCC(row.code);
    return 0;
}

} // namespace

int32_t CTimeRoom::ShowOptionsMenu(const C2iVector& point)
{
    CResourceEnv* env = ResEnv();
    CMenu* menu = nullptr;
    if (!env || CMenu::GetResMenu(env, kOptionsMenu, menu, HWND(0)) != kNoErr || !menu) {
        delete menu;
        return kErrNotFound;
    }
    // Index i belongs to menu position i + 1. The false at index 3 just fills the place of
    // position 4, which the loop skips.
    const bool checks[] = {selectedOnly, animatedOnly, hierarchy, false, snapToFrames, liveUpdate, usePaletteScale};
    for (int32_t i = 0; i < 7; ++i)
        if (i != 3)
            menu->CheckItem(uint32_t(i + 1), checks[i], nullptr, false);
    // These two open and close children, and child rows exist only with the hierarchy on.
    for (int32_t item : {11, 12})
        menu->EnableItem(int32_t(TimeRoomMenuCode(kTimeRoomOptionCodes, item)), hierarchy);
    if (renderSelection_)
        renderSelection_->SetImOpacity(1.0f, true);
    intptr_t chosen = 0;
    uint32_t index = 0;
    bool inSub = false;
    const bool picked = menu->TrackPopup(point, DestWindow(), &chosen, &index, &inSub, true);
    delete menu;
    if (renderSelection_)
        renderSelection_->Invalidated(true);
    if (!picked)
        return kHandled;
    return OptionsMenuChoice(TimeRoomMenuItem(kTimeRoomOptionCodes, chosen));
}

int32_t CTimeRoom::OptionsMenuChoice(int32_t item)
{
    switch (item) {
    // The first three settings decide which items are listed, so the list is collected again
    // below. Settings 5 to 7 are read when they are needed and return at once.
    case 1: selectedOnly = !selectedOnly; break;
    case 2: animatedOnly = !animatedOnly; break;
    case 3: hierarchy = !hierarchy; break;
    case 5: snapToFrames = !snapToFrames; return kHandled;
    case 6: liveUpdate = !liveUpdate; return kHandled;
    case 7: usePaletteScale = !usePaletteScale; return kHandled;
    case 9:
    case 10:
    case 11:
    case 12: {
        // 9 and 10 open and close the channels, 11 and 12 the children. The entries stay, so new
        // flags and a layout are enough and nothing is collected.
        const bool channels = item <= 10;
        const bool open = item == 9 || item == 11;
        if (channels)
            allChannelsOpen = open;
        else
            allChildrenOpen = open;
        if (int32_t err = ClearAllKeyStrips())
            return err;
        SetFlagsOnAllEntries(channels ? CTLInfo::kChannelsOpen : CTLInfo::kChildrenOpen, open);
        if (int32_t err = LayoutTracks(true, false, true))
            return err;
        return kHandled;
    }
    default: return kHandled;
    }
    if (int32_t err = CollectTracks(true))
        return err;
    return kHandled;
}

int32_t CTimeRoom::ShowChannelMenu(const C2iVector& point, CTLInfo* entry)
{
    CResourceEnv* env = ResEnv();
    const w3dCAnimManager* clock = Clock_();
    if (!entry || !entry->timeline || !env)
        return kHandled;
    intptr_t chosen = 0;
    const int32_t err = TimeRoomPopUp(*env, kChannelMenu, point, DestWindow(), chosen, [&](CMenu& menu) {
        // This is the reverse of kModes in ChannelMenuChoice: position 2 sets mode 3, and mode 3
        // checks position 2. The two tables have to change together.
        const int32_t modeItem[] = {1, 4, 3, 2};  // repeat modes 0..3 by item
        const int32_t mode = entry->timeline->RepeatMode();
        if (mode >= 0 && mode <= 3)
            menu.CheckItem(uint32_t(modeItem[mode]), true, nullptr, false);
        // Less than half a frame counts as no length, which is 0.02 s at 25 frames per second.
        // There is nothing to repeat then, so the four repeat modes are turned off.
        const double tolerance = clock ? 0.5 / std::max(1.0, clock->FrameRate()) : 1e-4;
        if (std::fabs(entry->timeline->Duration()) < tolerance)
            for (int32_t i = 1; i <= 4; ++i)
                menu.EnableItem(int32_t(TimeRoomMenuCode(kTimeRoomChannelCodes, i)), false);
        if (entry->timeline->KeyCount() == 0)
            menu.EnableItem(int32_t(TimeRoomMenuCode(kTimeRoomChannelCodes, 6)), false);
    });
    if (err || !chosen)
        return err ? err : kHandled;
    return ChannelMenuChoice(entry, TimeRoomMenuItem(kTimeRoomChannelCodes, chosen));
}

int32_t CTimeRoom::ChannelMenuChoice(CTLInfo* entry, int32_t item)
{
    if (!entry || !entry->timeline)
        return kHandled;
    static constexpr int32_t kModes[] = {0, 0, 3, 2, 1};
    if (item >= 1 && item <= 4) {
        entry->timeline->SetRepeatMode(kModes[item]);
        return UpdateTimeDisplay(nullptr, true, 1);
    }
    if (item != 6)
        return kHandled;
    // Taken out of the entry now, because CollectTracks frees the entries and they are still
    // needed up to then.
    C3dAnimBase* owner = entry->item;
    const int32_t channel = entry->channel;
    // The curve and the key selection let go of the timeline before it is deleted, as both keep
    // its address.
    if (entry->timeline == curveTrack_)
        ClearCurveTrack(true);
    ClearTracks();
    // The channel's animation goes as one undo step.
    if (C3dDocument* document = Document_())
        if (auto* action = new (std::nothrow) CDeleteMarkerAction(document)) {
            // The three steps depend on their order: the channel is recorded, then deleted, then
            // the state after the deletion is kept. The comma gives the deletion, which is not
            // tested, the value true inside the condition.
            if (action->AddChannel(owner, channel) == kNoErr &&
                (owner->Timelines().DeleteTimelinesInRange(uint32_t(channel), uint32_t(channel)), true) &&
                action->KeepResults() == kNoErr) {
                document->UndoManager().PostAction(action);
                lastWasUndo_ = false;
            } else {
                delete action;
            }
        }
    // If the action could not be made or failed early, the channel is still there and is deleted
    // here without an undo step.
    if (owner->Timelines().HasTimeline(channel))
        owner->Timelines().DeleteTimelinesInRange(uint32_t(channel), uint32_t(channel));
    if (CDocWindowLink* link = Link_())
        link->ClearRenderIsCurrent();
    if (int32_t err = CollectTracks(true))
        return err;
    return UpdateTimeDisplay(nullptr, true, 1);
}

int32_t CTimeRoom::TrackMenu(const C2iVector& point, CTLInfo* entry)
{
    CResourceEnv* env = ResEnv();
    if (!entry || !env)
        return kHandled;
    intptr_t chosen = 0;
    const int32_t err = TimeRoomPopUp(*env, kTrackMenu, point, DestWindow(), chosen, [](CMenu&) {});
    if (err || !chosen)
        return err ? err : kHandled;
    return TrackMenuChoice(entry, TimeRoomMenuItem(kTimeRoomTrackCodes, chosen));
}

int32_t CTimeRoom::TrackMenuChoice(CTLInfo* entry, int32_t item)
{
    if (!entry || !entry->item)
        return kHandled;
    static constexpr int32_t kModes[] = {0, 0, 3, 2, 1};
    if (item >= 1 && item <= 4) {
        // The modes go to the channels below the entry, and then a material's components are
        // checked, since a change there would leave rows with old entries.
        SetCurveKindInSubtree(*entry, kModes[item]);
        if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
            return err;
        bool changed = false;
        CTLInfo* refreshed = nullptr;
        if (int32_t err = RefreshMaterialEntry(*entry, refreshed, changed, true))
            return err;
        if (changed)
            if (int32_t err = LayoutTracks(true, false, true))
                return err;
        return kHandled;
    }
    if (item != 6)
        return kHandled;
    // Every key of the item and its sub-entities goes; the undo history cannot follow it.
    C3dAnimBase* owner = entry->item;
    // Curve, selection and marks are released before the timelines go, since ClearTracks still
    // calls into them. owner was copied because the entry itself is freed in CollectTracks.
    ClearCurveTrack(true);
    ClearTracks();
    ClearAllKeyStrips();
    owner->DeleteAllTimelines(true);
    if (int32_t err = CollectTracks(true))
        return err;
    if (int32_t err = DrawVelocityCurve(curve_))
        return err;
    if (CDocWindowLink* link = Link_()) {
        link->MarkPreviewMovieStale();
        link->ClearRenderIsCurrent();
    }
    if (C3dDocument* document = Document_())
        document->UndoManager().ClearHistory();
    if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
        return err;
    return kHandled;
}

int32_t CTimeRoom::SetCurveKindInSubtree(CTLInfo& track, int32_t kind)
{
    for (CTLInfoList* list : {track.channels, track.children}) {
        if (!list)
            continue;
        for (uint32_t i = 0; i < list->Count(); ++i) {
            CTLInfo& entry = list->At(i);
            if (!entry.timeline) {
                // An entry without a timeline is an item or a component, so the walk goes on below
                // it. A channel entry gets the mode itself and is not walked further.
                SetCurveKindInSubtree(entry, kind);
                continue;
            }
            // A timeline without length has nothing to repeat and keeps its mode, matching the
            // menu items that are turned off for it.
            if (entry.timeline->Duration() > 0.0 && entry.timeline->KeyCount() > 0)
                entry.timeline->SetRepeatMode(kind);
        }
    }
    return kNoErr;
}

void CTimeRoom::ReleaseTrackChildren(CTLInfo& track, uint32_t first)
{
    if (!track.children)
        return;
    // The rows are unbound through ReleaseFrom before the list is deleted, and the flags go with
    // it, so a null list and cleared bits stay together.
    track.children->ReleaseFrom(first);
    delete track.children;
    track.children = nullptr;
    track.flags &= ~(CTLInfo::kChildrenMade | CTLInfo::kChildrenOpen);
}

int32_t CTimeRoom::RecheckComponentEntries(CTLInfo& entry, bool force, bool& changed)
{
    CTLInfo* refreshed = nullptr;
    return RefreshMaterialEntry(entry, refreshed, changed, force);
}

// Checks the texture components of materials, either for the shown rows when list is null or for a
// whole list. changed tells the caller to lay the rows out again, which this method does not do
// itself.
int32_t CTimeRoom::RefreshComponentEntries(CTLInfoList* list, bool& changed)
{
    changed = false;
    if (!list) {
        // The shown rows, each owner checked once.
        const CTLInfo* lastOwner = nullptr;
        for (int32_t r = 0; r < rowCount_; ++r) {
            CTLInfo* entry = RowEntry_(Row(r));
            // The owner is compared with that of the last row checked: neighbouring channels of
            // one owner lead to one check. Entries without an owner are not skipped.
            if (!entry || !Row(r)->Visible() || (entry->owner && entry->owner == lastOwner))
                continue;
            lastOwner = entry->owner;
            bool one = false;
            if (int32_t err = RecheckComponentEntries(*entry, false, one))
                return err;
            changed = changed || one;
            // A change rebuilt lists the later rows show: the next layout binds them anew.
            if (one)
                break;
        }
        return kNoErr;
    }
    // Collected first: a refresh rebuilds the lists it walks.
    std::vector<CTLInfo*> materials;
    const auto collect = [&materials](auto& self, CTLInfoList* list) -> void {
        if (!list)
            return;
        for (uint32_t i = 0; i < list->Count(); ++i) {
            CTLInfo& e = list->At(i);
            // A material channel entry is checked; its component entries are not walked, for
            // the textures they name may be gone (the check compares them and nothing more).
            if (e.item && e.timeline && e.subIndex1 >= 0 && e.item->FamilyCode() == FourCC("matr")) {
                materials.push_back(&e);
                continue;
            }
            self(self, e.channels);
            self(self, e.children);
        }
    };
    try {
        collect(collect, list);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // A refresh may rebuild the lists the later entries lie in: after a change they are
    // collected again (an unchanged entry stays unchanged, so this ends).
    for (size_t round = 0; round <= materials.size(); ++round) {
        bool again = false;
        for (CTLInfo* entry : materials) {
            bool one = false;
            if (int32_t err = RecheckComponentEntries(*entry, true, one))
                return err;
            if (one) {
                changed = again = true;
                break;
            }
        }
        if (!again)
            break;
        materials.clear();
        try {
            collect(collect, list);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

// ---- Pointer feedback and clicks -------------------------------------------------------------------

int32_t CTimeRoom::TrackAreaPointer(const C2iVector& desktopPoint)
{
    if (!trackArea_ || !trackArea_->Visible())
        return kNoErr;
    const C2iVector inArea = trackArea_->FulcrumDesktopToLocal(desktopPoint);
    const CiRect area = trackArea_->LocalLocation();
    const bool inside = inArea.x >= area.left && inArea.x < area.right && inArea.y >= area.top && inArea.y < area.bottom;
    CAppl* appl = appl_;
    // With the space bar down the cursor is set and the marks are not searched at all.
    if (inside && appl && appl->SpaceDown()) {
        CCursor::SetCursor(108, true);
        return kNoErr;
    }
    bool found = false;
    if (inside)
        for (int32_t r = 0; r < rowCount_ && !found; ++r) {
            CElement* strip = RowKeyStrip(r);
            if (!strip || !strip->Visible() || !Row(r)->Visible())
                continue;
            // Each strip has its own origin because of the scroll position, so the point is
            // converted for each one and then compares directly with the marks in it.
            const C2iVector p = strip->FulcrumDesktopToLocal(desktopPoint);
            const CiRect s = strip->LocalLocation();
            if (p.x < s.left || p.x >= s.right || p.y < s.top || p.y >= s.bottom)
                continue;
            for (uint32_t i = 0; i < CTimeRoom::DescendantCount(strip) && !found; ++i)
                found = KeyMarkPointer(CTimeRoom::DescendantAt(strip, i), p) == kHandled;
        }
    // The pointer has left the last mark: it gets its picture back, lit if selected, and the
    // cursor returns to 0. This runs once, as the hover is cleared with it.
    if (!found && sHoverMark) {
        SetKeyMarkImage(sHoverMark, false);
        sHoverMark = nullptr;
        CCursor::SetCursor(0, true);
    }
    return kNoErr;
}

// Answers kHandled when the point lies on the mark and 0 when not, and TrackAreaPointer stops its
// search by that. The point is in the strip's coordinates, like the mark's location; the right and
// bottom edges lie outside.
int32_t CTimeRoom::KeyMarkPointer(CElement* element, const C2iVector& point)
{
    auto* mark = dynamic_cast<CImElement*>(element);
    CTimeRoom* room = TimeRoomTracksOf(element);
    if (!mark || !room || !mark->Visible())
        return 0;
    const CiRect m = mark->Location();
    if (point.x < m.left || point.x >= m.right || point.y < m.top || point.y >= m.bottom)
        return 0;
    // Picture and cursor change only when another mark is reached, so a resting pointer causes no
    // redraw.
    if (sHoverMark != mark) {
        if (sHoverMark)
            room->SetKeyMarkImage(sHoverMark, false);
        sHoverMark = mark;
        room->SetKeyMarkImage(mark, true);
        CCursor::SetCursor(kTimeRoomTracksMarkCursor, true);
    }
    return kHandled;
}

int32_t CTimeRoom::TrackNameButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CTimeRoom* room = TimeRoomTracksOf(element);
    if (!room)
        return 0;
    hit = element;
    CTLInfo* entry = RowEntry_(room->RowOf_(element));
    CAppl* appl = room->appl_;
    if (appl) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
    if (!entry)
        return kHandled;
    // The press may have come with Shift, or Shift may be down at the release; either one asks for
    // the menu.
    const bool shift = event.ShiftWasDown() || (appl && appl->ShiftDown());
    if (!entry->timeline || shift) {
        // A Shift-click on a channel asks for the channel's menu: the message carries the entry.
        CUIMessage message(CUIMessage::kUIMsgNotify, element, element->LocalToFulcrumDesktop(point), point,
                           CUIMessage::kMsgLocal);
        message.SetPar2(shift ? 1 : 0);
        // For a channel the entry goes along, which leads to the channel's menu. With null the
        // click is taken as one on the item.
        return room->TrackNameClick(message, element, entry->timeline ? entry : nullptr);
    }
    // A click shows the channel's curve in the curve area.
    if (int32_t err = room->SelectCurveTrack(dynamic_cast<CTxElement*>(element)))
        return err;
    if (int32_t err = room->DrawVelocityCurve(room->curve_))
        return err;
    return kHandled;
}

int32_t CTimeRoom::RowNameClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CTimeRoom* room = TimeRoomTracksOf(element);
    if (!room)
        return 0;
    hit = element;
    CAppl* appl = room->appl_;
    if (appl) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
    // With Shift the message asks for the item's menu.
    CUIMessage message(CUIMessage::kUIMsgNotify, element, element->LocalToFulcrumDesktop(point), point,
                       CUIMessage::kMsgLocal);
    // The second parameter is the whole request: 1 asks for the menu, 0 for the plain click.
    // TrackNameClick reads it in that sense.
    message.SetPar2(event.ShiftWasDown() || (appl && appl->ShiftDown()) ? 1 : 0);
    return room->TrackNameClick(message, element, nullptr);
}

// Both name buttons end here. With a menu request a carried channel entry gets the channel menu,
// and otherwise the row's entry gets the track menu. Without one, a Command-click on an object
// selects it and any other click opens or closes the channels.
int32_t CTimeRoom::TrackNameClick(const CUIMessage& message, CElement* name, CTLInfo* carried)
{
    CTLInfo* entry = RowEntry_(RowOf_(name));
    if (message.Par2() == 1) {
        int32_t result = kNoErr;
        if (carried && CTLInfo::ListsValid(*carried))
            result = ShowChannelMenu(message.XY0(), carried);
        else if (entry)
            result = TrackMenu(message.XY0(), entry);
        return result ? result : kHandled;
    }
    CAppl* appl = appl_;
    auto* object = entry ? dynamic_cast<C3dObject*>(entry->item) : nullptr;
    // A family other than that of objects, or an object set aside, is not selected by the
    // Command-click; it falls through to the channel toggle.
    if (appl && appl->CommandDown() && object && object->FamilyCode() == FourCC("3dob") &&
        !(object->Flags() & C3dObject::kSetAside))
        return SelectRowObject_(dynamic_cast<CTxElement*>(name), object);
    return ToggleChannelsOpen(entry, appl && appl->OptionDown());
}
