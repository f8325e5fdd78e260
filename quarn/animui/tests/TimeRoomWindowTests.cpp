// The time room built from the compiled timeroom.dat over a document window of its own document:
// its set-up binds every name it looks up (and fails without one), its track list follows the
// scene's animated items, its rows and key marks are kept in their tables, and on a real X
// server its drawer, markers, key marks and keys are driven by pointer and key events, the
// document's objects following the time.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/render/RenderUtilities.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
#undef CurrentTime

namespace {

std::string TimeRoomDataPath(const char* name) { return std::string(QUARN_DATA_DIR) + "/" + name + ".dat"; }

class CTimeRoomCommandHost : public CDocWindowCommandHost {
public:
    using CDocWindowCommandHost::CDocWindowCommandHost;
    int32_t ObjectCreated(C3dObject* object) override
    {
        last = object;
        return CDocWindowCommandHost::ObjectCreated(object);
    }
    C3dObject* last = nullptr;
};

class TimeRoomWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = std::getenv("QUARN_SHOT_DIR") == nullptr && std::getenv("DISPLAY") == nullptr;
        if (stubMonitor_) {
            platform::ResetWindowing();
            static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
            platform::SetMonitors(kMonitor, 1);
        }
        ApplSpoolTest::SetUp();
        CFileSp system(TimeRoomDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        host_ = std::make_unique<CTimeRoomCommandHost>(*window_);
        room_ = MakeRoom(TimeRoomDataPath("timeroom"));
        ASSERT_NE(room_, nullptr);
        ASSERT_EQ(room_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        if (room_ && room_->IsOpen())
            (void)room_->Close();
        room_.reset();
        env_.reset();
        host_.reset();
        if (window_)
            window_->Document().UndoManager().ClearHistory();
        delete window_;
        window_ = nullptr;
        CDocWindow::sDocWindow = nullptr;
        CDocWindowLink::sDocWindowLink = nullptr;
        commands_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        if (stubMonitor_) {
            platform::SetMonitors(nullptr, 0);
            platform::ResetWindowing();
        }
    }

    std::unique_ptr<CTimeRoom> MakeRoom(const std::string& file)
    {
        env_ = std::make_unique<CResourceEnv>(CFileSp(file.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        if (!env_->IsValid())
            return nullptr;
        auto room = std::make_unique<CTimeRoom>(commands_.get(), env_.get(), CAppl::Appl());
        // The factory presets of the test's own folder; the user's lie in its data folder.
        room->SetPresetRoots(Path("factory"), "");
        return room->IsValid() ? std::move(room) : nullptr;
    }

    C3dDocument& Document() { return window_->Document(); }
    w3dCAnimManager& Clock() { return Document().Clock(); }
    CImElement* Image(const char* path) { return dynamic_cast<CImElement*>(room_->Element(path)); }

    C3dObject* Sphere(const C3dVector& at)
    {
        host_->last = nullptr;
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        EXPECT_EQ(RunCreatePaletteCommand(*host_, *entry), kNoErr);
        C3dObject* made = host_->last;
        if (made) {
            EXPECT_EQ(host_->PlaceAtWorldPosition(made, at, false, false), kNoErr);
        }
        return made;
    }
    void KeyAt(C3dObject* object, double t, const C3dVector& p)
    {
        ASSERT_EQ(Document().SetTime(t, false), kNoErr);
        ASSERT_EQ(host_->PlaceAtWorldPosition(object, p, false, false), kNoErr);
        uint8_t changed = 0;
        ASSERT_EQ(object->SetKeyAtTime(&t, &changed, -1), kNoErr);
        Clock().ExtendKeyDuration(t);
    }
    // A sphere keyed at x = 0 (time 0) and x = 10 (time 2), the clock at 0.
    C3dObject* AnimatedSphere()
    {
        Clock().SetAnimationMode(true);
        C3dObject* s = Sphere(C3dVector(0, 0, 0));
        EXPECT_NE(s, nullptr);
        if (!s)
            return nullptr;
        KeyAt(s, 0.0, C3dVector(0, 0, 0));
        KeyAt(s, 2.0, C3dVector(10, 0, 0));
        // Its channels were left open in the room.
        C3dObject::SetAnimationFlags(s, true, C3dAnimBase::kAnimChannelsOpen);
        Clock().SetDuration(2.0);
        Clock().SetPlayEndTime(2.0);
        EXPECT_EQ(Document().SetTime(0.0, true), kNoErr);
        Document().UndoManager().ClearHistory();
        return s;
    }
    static double X(C3dObject* object)
    {
        C3dVector p;
        return object->GetWorldPosition(p).x;
    }
    // The shown entries' texts, in row order.
    std::vector<std::string> RowTexts()
    {
        std::vector<std::string> texts;
        for (int32_t r = 0; r < room_->RowCount(); ++r)
            if (room_->Row(r) && room_->Row(r)->Visible() && room_->RowName(r))
                texts.emplace_back(room_->RowName(r)->TxString() ? room_->RowName(r)->TxString() : "");
        return texts;
    }
    // The row that shows the channel of the object with the most keys (its position), or -1.
    int32_t KeyedRow(C3dObject* object)
    {
        for (int32_t r = 0; r < room_->RowCount(); ++r) {
            CElement* row = room_->Row(r);
            auto* entry = row ? reinterpret_cast<CTimeRoom::CTLInfo*>(row->UserData0()) : nullptr;
            if (entry && entry->item == object && entry->timeline && entry->timeline->KeyCount() == 2)
                return r;
        }
        return -1;
    }

    bool stubMonitor_ = false;
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CTimeRoomCommandHost> host_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CTimeRoom> room_;
};

// A copy of the room's source with one line taken out, compiled into the test's folder.
std::string TimeRoomVariant(const std::string& folder, const std::string& drop, const std::string& dropRequire)
{
    std::ifstream in(std::string(QUARN_UI_SOURCE_DIR) + "/timeroom.yaml");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if ((!drop.empty() && line.find(drop) != std::string::npos) ||
            (!dropRequire.empty() && line.find(dropRequire) != std::string::npos))
            continue;
        const std::string templates = "../templates/controls.yaml";
        if (const size_t at = line.find(templates); at != std::string::npos)
            line.replace(at, templates.size(), std::string(QUARN_UI_SOURCE_DIR) + "/" + templates);
        out << line << "\n";
    }
    const std::string yaml = folder + "/variant.yaml", dat = folder + "/timeroom.dat";
    std::ofstream(yaml) << out.str();
    uires::Compile({yaml, dat, TimeRoomDataPath("system"), ""});
    return dat;
}

} // namespace

// Every name the set-up binds is found at the depth it looks; a resource without one of them
// fails the set-up with 6 instead of binding to nothing. A row made from "bar" holds its key
// strip, icons and name at their numbers.
TEST_F(TimeRoomWindowTest, TheSetUpBindsEveryNameAndFailsWithSixWithoutOne)
{
    for (const char* path : {"timeline area", "time room background bottom|ok", "time dot 6", "scroll bar|scroll knob",
                             "timescale bar|timescale selection arrow", "top controls|render selection",
                             "velocity preset7", "memory dot 7", "drawer|drawer 8", "drawer|drawer scrubber"})
        EXPECT_NE(room_->Element(path), nullptr) << path;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    ASSERT_GT(room_->RowCount(), 0);
    CElement* row = room_->Row(0);
    CElSystem* parts = row->Descendency();
    ASSERT_NE(parts, nullptr);
    const char* names[] = {"bar spare", "bar key strip", "bar show/hide", "bar arrow", "bar text"};
    for (uint32_t i = 0; i < 5; ++i) {
        CElement* part = nullptr;
        ASSERT_EQ(parts->Element(i, part), kNoErr);
        EXPECT_STREQ(part->Name(), names[i]);
    }

    const struct {
        const char* drop;
        const char* require;
    } variants[] = {
        {"{imel: timescale arrow left,", "timescale bar|timescale arrow left\""},
        {"{imel: drawer 6,", "drawer|drawer 6\""},
        {"{imel: time dot 3,", "time room|time dot 3\""},
        {"{imel: curve area,", "time room|curve area\""},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.drop);
        room_.reset();
        env_.reset();
        std::string file;
        ASSERT_NO_THROW(file = TimeRoomVariant(Path(""), v.drop, v.require));
        room_ = MakeRoom(file);
        ASSERT_NE(room_, nullptr);
        EXPECT_EQ(room_->Setup(), kErrNotFound);
    }
}

// Small shared routines: snapping to a multiple moves half a step or more away from zero.
TEST_F(TimeRoomWindowTest, SnappingAndClampingFollowTheirRules)
{
    const struct {
        double value, step, expected;
    } snaps[] = {
        {0.30, 0.25, 0.25}, {0.38, 0.25, 0.5}, {0.375, 0.25, 0.5}, {-0.38, 0.25, -0.5}, {-0.30, 0.25, -0.25},
        {0.5, 0.25, 0.5},   {0.7, 0.0, 0.7},   {1.0 / 24 * 7 + 1e-12, 1.0 / 24, 1.0 / 24 * 7},
    };
    for (const auto& c : snaps) {
        double v = c.value;
        CTimeRoom::SnapToMultiple(v, c.step);
        EXPECT_NEAR(v, c.expected, 1e-9) << c.value << " by " << c.step;
    }
    EXPECT_EQ(CTimeRoom::ClampFloat(-1.0f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ(CTimeRoom::ClampFloat(3.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(CTimeRoom::SignOf(-0.5), -1);
    EXPECT_EQ(CTimeRoom::SignOf(0.0), 0);
}

// The list holds the animated items only: a parent without keys is left out and its keyed child
// moves up one level; long names are cut after 9 characters; the sky and the sun keep their own
// names when the room's file has no special names; the rows fit the track area's height.
TEST_F(TimeRoomWindowTest, TheTrackListShowsTheAnimatedItemsOfTheScene)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    Clock().SetAnimationMode(false);
    C3dObject* parent = Sphere(C3dVector(5, 0, 0));
    ASSERT_NE(parent, nullptr);
    ASSERT_FALSE(parent->Timelines().HasChannels()) << "placed without keys";
    keyed->SetName("ABCDEFGHIJ");
    parent->SetName("Holder");
    ASSERT_EQ(keyed->LinkToParent(parent, true, false), kNoErr);
    room_->selectedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);

    // Top level: the lifted child (no "Holder"), then its channels, the sky and the sun.
    CTimeRoom::CTLInfoList& tracks = room_->Tracks();
    ASSERT_GE(tracks.Count(), 1u);
    EXPECT_EQ(tracks.At(0).item, keyed);
    EXPECT_EQ(tracks.At(0).indent, 0);
    EXPECT_EQ(tracks.At(0).colour, 5) << "an object inside a group";
    for (uint32_t i = 0; i < tracks.Count(); ++i)
        EXPECT_NE(tracks.At(i).item, parent);
    ASSERT_NE(tracks.At(0).channels, nullptr);
    for (uint32_t i = 0; i < tracks.At(0).channels->Count(); ++i) {
        const CTimeRoom::CTLInfo& channel = tracks.At(0).channels->At(i);
        EXPECT_EQ(channel.owner, &tracks.At(0)) << "channel entries point at their item entry";
        EXPECT_EQ(channel.indent, 5);
    }
    const std::vector<std::string> texts = RowTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "ABCDEFGHI...");
    keyed->SetName("ABCDEFGHI");
    ASSERT_EQ(room_->LayoutTracks(false, true, false), kNoErr);
    EXPECT_EQ(RowTexts()[0], "ABCDEFGHI");
    EXPECT_EQ(room_->RowCount(), room_->TrackArea()->Location().Height() / 20);
    EXPECT_EQ(int32_t(tracks.CountVisible()), int32_t(RowTexts().size()) + room_->HiddenRows());

    // Without animated-only the parent comes back with the child under it.
    room_->animatedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    bool parentListed = false;
    for (uint32_t i = 0; i < tracks.Count(); ++i)
        if (tracks.At(i).item == parent) {
            parentListed = true;
            ASSERT_NE(tracks.At(i).children, nullptr);
            EXPECT_EQ(tracks.At(i).children->At(0).item, keyed);
            EXPECT_EQ(tracks.At(i).children->At(0).indent, 5);
        }
    EXPECT_TRUE(parentListed);

    // A track area of 45 pixels holds 2 rows; with exactly as many entries as rows the scroll bar
    // goes and the top row is 0.
    const CiRect area = room_->TrackArea()->Location();
    ASSERT_EQ(room_->TrackArea()->SetLocation(CiRect(area.top, area.left, area.top + 45, area.right), false), kNoErr);
    room_->animatedOnly = true;
    room_->selectedOnly = true;
    ClearSelection(Document().Selection());
    (void)SelectObject(Document().Selection(), keyed, true);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    EXPECT_EQ(room_->RowCount(), 2);
    if (tracks.CountVisible() == 2) {
        EXPECT_EQ(room_->HiddenRows(), 0);
        EXPECT_FALSE(room_->Element("scroll bar")->Visible());
    }
    EXPECT_EQ(room_->TopRow(), 0);
}

// An item of a family the room has no colour for.
class CTimeRoomWindowTestsOddItem : public C3dAnimBase {
public:
    uint32_t FamilyCode() const override { return FourCC("odd "); }
    uint32_t TypeCode() const override { return FourCC("odd "); }
    const char* ResourceTypeName() const override { return "odd"; }
    int32_t GetChannelName(uint32_t, char*, uint32_t) const override { return kErrNotFound; }
};

// Entry colours come from the item's family plus the rotation; an unknown family's -1 wraps as
// an unsigned sum. Selected only lists a selected group's selected children under it and a
// selected child of an unselected group at the top; open bits go down a subtree.
TEST_F(TimeRoomWindowTest, TrackEntriesTakeTheirColoursNestingAndOpenStatesByTheirItems)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    C3dObject* group = Sphere(C3dVector(5, 0, 0));
    ASSERT_NE(group, nullptr);
    KeyAt(group, 1.0, C3dVector(5, 1, 0));
    ASSERT_EQ(keyed->LinkToParent(group, true, false), kNoErr);

    const uint32_t n = room_->TrackColourCount();
    ASSERT_GE(n, 7u);
    CTimeRoomWindowTestsOddItem odd;
    w3dCTimelineBase* keyedTrack = nullptr;
    for (uint32_t c = 0; c < keyed->Timelines().Count() && !keyedTrack; ++c)
        keyedTrack = keyed->Timelines().Timeline(int32_t(c));
    ASSERT_NE(keyedTrack, nullptr);
    const struct {
        C3dAnimBase* item;
        bool channel;
        int32_t base;
    } cases[] = {{group, false, 1},   {keyed, false, 5},         {keyed, true, 1},
                 {Document().CurrentCamera(), false, 4}, {Document().Sky(), false, 6},
                 {keyed->Material(), false, 0}, {&odd, false, -1}};
    for (int32_t rotation : {0, 3}) {
        room_->colourRotation = rotation;
        for (const auto& c : cases) {
            if (!c.item)
                continue;
            CTimeRoom::CTLInfo entry;
            entry.item = c.item;
            entry.timeline = c.channel ? keyedTrack : nullptr;
            CTimeRoom::CTLInfo::ChooseColour(entry, *room_);
            EXPECT_EQ(uint32_t(entry.colour), (uint32_t(rotation) + uint32_t(c.base)) % n)
                << c.item->FamilyCode() << " rotation " << rotation;
        }
    }
    room_->colourRotation = 0;

    // Selected only: the selected group lists its selected child, not an unselected one.
    room_->selectedOnly = true;
    ClearSelection(Document().Selection());
    (void)SelectObject(Document().Selection(), group, true);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    CTimeRoom::CTLInfoList& tracks = room_->Tracks();
    ASSERT_EQ(tracks.Count() > 0 ? tracks.At(0).item : nullptr, group);
    EXPECT_EQ(tracks.At(0).children, nullptr) << "the unselected child is left out";
    (void)SelectObject(Document().Selection(), keyed, false);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    ASSERT_EQ(tracks.At(0).item, group);
    ASSERT_NE(tracks.At(0).children, nullptr);
    EXPECT_EQ(tracks.At(0).children->At(0).item, keyed);
    for (uint32_t i = 1; i < tracks.Count(); ++i)
        EXPECT_NE(tracks.At(i).item, keyed) << "listed once, under its group";
    ClearSelection(Document().Selection());
    (void)SelectObject(Document().Selection(), keyed, true);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    ASSERT_GT(tracks.Count(), 0u);
    EXPECT_EQ(tracks.At(0).item, keyed) << "a selected child of an unselected group at the top";
    EXPECT_EQ(tracks.At(0).indent, 0);

    // Opening channels down the subtree reaches the child's channels and mirrors the state on
    // the items; children open only where there are children.
    room_->selectedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    CTimeRoom::CTLInfo* top = nullptr;
    for (uint32_t i = 0; i < tracks.Count(); ++i)
        if (tracks.At(i).item == group)
            top = &tracks.At(i);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->children, nullptr);
    CTimeRoom::CTLInfo& child = top->children->At(0);
    CTimeRoom::CTLInfo::SetFlagsDeep(*top, CTimeRoom::CTLInfo::kChannelsOpen, false, true);
    EXPECT_FALSE(child.flags & CTimeRoom::CTLInfo::kChannelsOpen);
    CTimeRoom::CTLInfo::SetFlagsDeep(*top, CTimeRoom::CTLInfo::kChannelsOpen, true, true);
    EXPECT_TRUE(top->flags & CTimeRoom::CTLInfo::kChannelsOpen);
    EXPECT_TRUE(child.flags & CTimeRoom::CTLInfo::kChannelsOpen);
    EXPECT_TRUE(keyed->AnimFlags() & CTimeRoom::CTLInfo::kChannelsOpen);
    CTimeRoom::CTLInfo::SetFlagsDeep(*top, CTimeRoom::CTLInfo::kChildrenOpen, true, false);
    EXPECT_TRUE(top->flags & CTimeRoom::CTLInfo::kChildrenOpen);
    EXPECT_FALSE(child.flags & CTimeRoom::CTLInfo::kChildrenOpen) << "the child has no children";
    EXPECT_TRUE(CTimeRoom::CTLInfo::ListsValid(*top));
}

// A channel whose timeline keeps the curve-track mark is the curve track again when the tracks
// are collected anew; its key marks light under the pointer and hide together; a second key
// removed ends the curve track at the next time-bar pass; released entries leave their rows.
TEST_F(TimeRoomWindowTest, TheCurveTrackComesBackByItsMarkAndGoesWithItsSecondKey)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    int32_t r = KeyedRow(keyed);
    ASSERT_GE(r, 0);
    auto* entry = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0());
    w3dCTimelineBase* timeline = entry->timeline;
    ASSERT_EQ(room_->SetCurveTrack(entry->item, timeline), kNoErr);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    EXPECT_EQ(room_->CurveTrack(), timeline) << "chosen again by its mark";
    r = KeyedRow(keyed);
    ASSERT_GE(r, 0);
    CTxElement* name = nullptr;
    ASSERT_EQ(CTimeRoom::GetRowNameElement(room_->Row(r), name), kNoErr);
    char text[64] = {};
    ASSERT_EQ(CTimeRoom::GetRowText(room_->Row(r), text, sizeof text), kNoErr);
    EXPECT_STRNE(text, "");

    CElement* strip = nullptr;
    ASSERT_EQ(CTimeRoom::GetRowElement(room_->Row(r), strip), kNoErr);
    ASSERT_NE(strip->Descendency(), nullptr);
    CElement* mark = nullptr;
    (void)strip->Descendency()->Element(0, mark);
    ASSERT_NE(mark, nullptr);
    const CiRect m = mark->Location();
    EXPECT_EQ(CTimeRoom::KeyMarkPointer(mark, C2iVector(m.left + 1, m.top + 1)), 26);
    EXPECT_EQ(CTimeRoom::sHoverMark, mark);
    EXPECT_EQ(CTimeRoom::KeyMarkPointer(mark, C2iVector(m.right + 5, m.top)), 0) << "outside the mark";
    room_->HideKeyMarks();
    for (const auto* table : {&room_->SelectedMarks(), &room_->UnselectedMarks()})
        for (CImElement* shown : *table)
            EXPECT_FALSE(shown->Visible());

    ASSERT_EQ(timeline->RemoveKey(1), kNoErr);
    ASSERT_EQ(room_->UpdateTimeBars(false), kNoErr);
    EXPECT_EQ(room_->CurveTrack(), nullptr) << "one key makes no curve";
    EXPECT_EQ(timeline->RoomFlags() & w3dCTimelineBase::kCurveTrackMark, 0u);

    room_->Tracks().ReleaseFrom(0);
    for (int32_t i = 0; i < room_->RowCount(); ++i)
        EXPECT_EQ(room_->Row(i)->UserData0(), 0) << "row " << i;
}

// A material entry's channels follow the material's keyed channels when the entry is
// refreshed: only an owned material or texture entry with sub index 1 set, open or forced;
// with sub index 2 set a channel entry refreshes its owner's owner, an item entry its owner.
TEST_F(TimeRoomWindowTest, RefreshingAMaterialEntryRebuildsItsChannelsOnlyWhenTheyChanged)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    C3dAnimBase* material = keyed->Material();
    ASSERT_NE(material, nullptr);
    uint8_t changed8 = 0;
    for (double t : {0.0, 2.0})
        ASSERT_EQ(material->SetKeyAtTime(&t, &changed8, 0), kNoErr);
    room_->selectedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    CTimeRoom::CTLInfoList& tracks = room_->Tracks();
    ASSERT_GE(tracks.Count(), 1u);
    CTimeRoom::CTLInfo& object = tracks.At(0);
    ASSERT_EQ(object.item, keyed);
    ASSERT_NE(object.channels, nullptr);
    CTimeRoom::CTLInfo* found = nullptr;
    for (uint32_t i = 0; i < object.channels->Count(); ++i)
        if (object.channels->At(i).item == material && !object.channels->At(i).timeline)
            found = &object.channels->At(i);
    ASSERT_NE(found, nullptr) << "the keyed material is listed under its object";
    CTimeRoom::CTLInfo& entry = *found;
    ASSERT_EQ(entry.owner, &object);
    ASSERT_NE(entry.channels, nullptr);
    ASSERT_EQ(entry.channels->Count(), 1u);

    CTimeRoom::CTLInfo* out = &entry;
    bool changed = true;
    // Left alone: no sub index 1, then closed channels without force.
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, true), kNoErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(changed);
    entry.subIndex1 = 0;
    CTimeRoom::CTLInfo::SetFlags(entry, CTimeRoom::CTLInfo::kChannelsOpen, false);
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, false), kNoErr);
    EXPECT_EQ(out, nullptr);
    // Forced with nothing new: the entry, unchanged.
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, true), kNoErr);
    EXPECT_EQ(out, &entry);
    EXPECT_FALSE(changed);

    // A second keyed channel: rebuilt once, owners pointing at the entry, then unchanged.
    const double t0 = 0.0;
    ASSERT_EQ(material->SetKeyAtTime(&t0, &changed8, 1), kNoErr);
    CTimeRoom::CTLInfo::SetFlags(entry, CTimeRoom::CTLInfo::kChannelsOpen, true);
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, false), kNoErr);
    EXPECT_EQ(out, &entry);
    EXPECT_TRUE(changed);
    ASSERT_EQ(entry.channels->Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(entry.channels->At(i).owner, &entry);
        EXPECT_EQ(entry.channels->At(i).timeline, material->Timelines().Timeline(int32_t(i)));
        EXPECT_EQ(entry.channels->At(i).indent, entry.indent + 5);
    }
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, false), kNoErr);
    EXPECT_FALSE(changed);

    // Sub index 2 set: a channel entry refreshes its owner's owner, the object, whose
    // material entry stays (moved, with its own channels).
    CTimeRoom::CTLInfo& channel = entry.channels->At(0);
    channel.subIndex1 = channel.subIndex2 = 0;
    ASSERT_EQ(room_->RefreshMaterialEntry(channel, out, changed, true), kNoErr);
    EXPECT_EQ(out, &object);
    EXPECT_FALSE(changed);
    entry.subIndex2 = 0;
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, true), kNoErr);
    EXPECT_EQ(out, &object) << "an item entry refreshes its owner";
    // A key removed from the object's channels rebuilds them around the material entry.
    ASSERT_EQ(keyed->Timelines().Count() > 0, true);
    const uint32_t before = object.channels->Count();
    uint32_t objectChannels = 0;
    for (uint32_t c = 0; c < keyed->Timelines().Count(); ++c)
        if (keyed->Timelines().Timeline(int32_t(c)) && keyed->Timelines().Timeline(int32_t(c))->KeyCount())
            ++objectChannels;
    ASSERT_EQ(before, objectChannels + 1);
    ASSERT_EQ(keyed->DeleteAllTimelines(false), kNoErr);
    ASSERT_EQ(room_->RefreshMaterialEntry(entry, out, changed, true), kNoErr);
    EXPECT_TRUE(changed);
    ASSERT_EQ(object.channels->Count(), 1u) << "only the material entry is left";
    EXPECT_EQ(object.channels->At(0).item, material);
    EXPECT_EQ(object.channels->At(0).owner, &object);
    ASSERT_NE(object.channels->At(0).channels, nullptr);
    EXPECT_EQ(object.channels->At(0).channels->Count(), 2u);
    EXPECT_EQ(object.channels->At(0).channels->At(0).owner, &object.channels->At(0));
}

// A material channel lists the textures of its components up to the first empty one; a new
// texture in a component takes its entry over, and checking the tracks again finds it.
TEST_F(TimeRoomWindowTest, MaterialChannelsListTheirComponentTextures)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    auto* material = dynamic_cast<C3dMaterial*>(keyed->Material());
    ASSERT_NE(material, nullptr);
    uint8_t changed8 = 0;
    for (double t : {0.0, 2.0})
        ASSERT_EQ(material->SetKeyAtTime(&t, &changed8, 0), kNoErr);
    // The material holds its textures: taken out, they are gone.
    C3dTexture* first = NewTexture();
    C3dTexture* third = NewTexture();
    C3dTexture* other = NewTexture();
    ASSERT_TRUE(first && third && other);
    material->SetChannelTexture(0, 0, first);
    material->SetChannelTexture(0, 2, third);
    room_->selectedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    auto channelEntry = [this, material]() -> CTimeRoom::CTLInfo* {
        CTimeRoom::CTLInfoList& tracks = room_->Tracks();
        for (uint32_t i = 0; i < tracks.Count(); ++i)
            for (uint32_t j = 0; tracks.At(i).channels && j < tracks.At(i).channels->Count(); ++j) {
                CTimeRoom::CTLInfo& m = tracks.At(i).channels->At(j);
                for (uint32_t k = 0; m.item == material && m.channels && k < m.channels->Count(); ++k)
                    if (m.channels->At(k).subIndex1 == 0)
                        return &m.channels->At(k);
            }
        return nullptr;
    };
    CTimeRoom::CTLInfo* channel = channelEntry();
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->children, nullptr);
    ASSERT_EQ(channel->children->Count(), 1u) << "the second component is empty: the third is not listed";
    const CTimeRoom::CTLInfo& component = channel->children->At(0);
    EXPECT_EQ(component.item, first);
    EXPECT_EQ(component.subIndex1, 0);
    EXPECT_EQ(component.subIndex2, 0);
    EXPECT_EQ(component.owner, channel);

    material->SetChannelTexture(0, 0, other);
    bool changed = false;
    ASSERT_EQ(room_->SyncComponentEntries(*channel, changed), kNoErr);
    EXPECT_TRUE(changed);
    EXPECT_EQ(channel->children->At(0).item, other);
    changed = true;
    ASSERT_EQ(room_->SyncComponentEntries(*channel, changed), kNoErr);
    EXPECT_TRUE(changed) << "changed is only ever set";
    changed = false;
    ASSERT_EQ(room_->SyncComponentEntries(*channel, changed), kNoErr);
    EXPECT_FALSE(changed);

    // Checking the whole list again: the emptied channel loses its components (whose
    // textures are gone by then).
    material->SetChannelTexture(0, 0, nullptr);
    material->SetChannelTexture(0, 2, nullptr);
    ASSERT_EQ(room_->RefreshComponentEntries(&room_->Tracks(), changed), kNoErr);
    EXPECT_TRUE(changed);
    channel = channelEntry();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->children, nullptr);
    ASSERT_EQ(room_->RefreshComponentEntries(&room_->Tracks(), changed), kNoErr);
    EXPECT_FALSE(changed);
}

// Key marks come from a pool: a released mark becomes a spare even when no table listed it; the
// timelines with selected keys are listed once and leave the list with their last selected key.
// Spreading: each side of the dragged key scales between it and the fixed end; the dragged
// key stays between the first and the last, snaps to frames, and a first key dragged stops at 0.
TEST_F(TimeRoomWindowTest, SpreadingKeepsTheEndsAndTheOrder)
{
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    KeyAt(sphere, 1.0, C3dVector(5, 0, 0));
    KeyAt(sphere, 0.5, C3dVector(2, 0, 0));
    w3dCTimelineBase* track = nullptr;
    for (int32_t c = 0; c < sphere->Timelines().Count() && !track; ++c)
        if (w3dCTimelineBase* t = sphere->Timelines().Timeline(c); t && t->KeyCount() == 4)
            track = t;
    ASSERT_NE(track, nullptr);
    const struct {
        size_t dragged;
        double moved;
        bool snap;
        double expected[4];
    } cases[] = {
        {2, 0.5, false, {0.0, 0.75, 1.5, 2.0}},           // the middle key later: the earlier side stretches
        {1, -0.25, false, {0.0, 0.25, 5.0 / 6.0, 2.0}},       // the later side stretches
        {2, 5.0, false, {0.0, 1.0, 2.0, 2.0}},            // stops at the last key
        {0, -3.0, false, {0.0, 0.5, 1.0, 2.0}},           // the first key stops at 0
        {3, 1.0 / 48.0 + 0.001, true, {0.0, 0.5 * (2.0 + 1.0 / 24.0) / 2.0, (2.0 + 1.0 / 24.0) / 2.0, 2.0 + 1.0 / 24.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragged);
        const double start[4] = {0.0, 0.5, 1.0, 2.0};
        std::vector<CTimeRoom::SScaleEntry> keys;
        for (int32_t i = 0; i < 4; ++i) {
            track->KeyAt(i)->SetTime(&start[i]);
            (void)track->SelectKey(i, true);
            keys.push_back(CTimeRoom::SScaleEntry{0, i + 1, start[i], nullptr, track});
        }
        CTimeRoom::SpreadSelectedKeys(keys, c.dragged, c.moved, c.snap, 1.0 / 24.0);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(track->KeyAt(i)->time, c.expected[i], 1e-9) << i;
    }
}

// The time-scale slider: seconds per pixel 0.2 e^4 + 0.002 over the slider's range, a position
// outside the range taken as its nearer end; the thumb starts at 15 and follows the position.
TEST_F(TimeRoomWindowTest, TheTimeScaleSliderSetsSecondsPerPixel)
{
    const int32_t range = room_->ScaleIndicatorRange();
    ASSERT_GT(range, 0);
    EXPECT_EQ(room_->ScaleIndicatorPosition(), 15);
    const struct {
        int32_t position, shown;
        double secondsPerPixel;
    } cases[] = {{range, range, 0.202},  {0, 0, 0.002}, {-5, 0, 0.002}, {range + 40, range, 0.202},
                 {range / 2, range / 2, 0.2 * std::pow(double(range / 2) / range, 4.0) + 0.002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(room_->SetTimeScale(c.position), kNoErr);
        EXPECT_NEAR(room_->SecondsPerPixel(), c.secondsPerPixel, 1e-6);
        EXPECT_EQ(room_->ScaleIndicatorPosition(), c.shown);
    }
}

TEST_F(TimeRoomWindowTest, KeyMarksAndTheKeySelectionKeepTheirTables)
{
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    const int32_t r = KeyedRow(sphere);
    ASSERT_GE(r, 0);
    auto* entry = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0());
    CElement* strip = room_->RowKeyStrip(r);
    ASSERT_EQ(strip->Descendency()->Used(), 2u) << "one mark per key";

    CImElement* loose = nullptr;
    ASSERT_EQ(room_->NewKeyMark(strip, loose, false), kNoErr);
    const size_t spares = room_->SpareMarks().size();
    ASSERT_EQ(room_->ReleaseKeyMark(loose), kNoErr);
    EXPECT_EQ(room_->SpareMarks().size(), spares + 1);

    w3dCTimelineBase* timeline = entry->timeline;
    EXPECT_EQ(room_->SetKeySelected(0, timeline, sphere, false), kErrNotFound) << "not listed";
    ASSERT_EQ(room_->SetKeySelected(0, timeline, sphere, true), kNoErr);
    ASSERT_EQ(room_->SetKeySelected(1, timeline, sphere, true), kNoErr);
    EXPECT_EQ(room_->SelectedTimelines().size(), 1u);
    ASSERT_EQ(room_->SetKeySelected(0, timeline, sphere, false), kNoErr);
    EXPECT_EQ(room_->SelectedTimelines().size(), 1u);
    ASSERT_EQ(room_->SetKeySelected(1, timeline, sphere, false), kNoErr);
    EXPECT_TRUE(room_->SelectedTimelines().empty());
}

// Playback: in once mode a start at the range's end rewinds to the start and plays, and the run
// stops at the end; repeat and pendulum never stop by themselves. Next and previous key do
// nothing without a key duration.
TEST_F(TimeRoomWindowTest, PlaybackRewindsInOnceModeAndRunsOnInTheOthers)
{
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    w3dCAnimManager& clock = Clock();
    clock.SetPlayMode(w3dCAnimManager::kPlayOnce);
    clock.SetCurrentTime(2.0);
    ASSERT_EQ(room_->TogglePlay(false), CTimeRoom::kHandled);
    EXPECT_TRUE(room_->playing);
    EXPECT_EQ(clock.CurrentFrame(), 0u) << "rewound to the play start";
    int ticks = 0;
    while (room_->playing && ticks < 200) {
        ASSERT_EQ(room_->PlaybackTick(), kNoErr);
        ++ticks;
    }
    EXPECT_FALSE(room_->playing) << "a once run ends";
    EXPECT_EQ(ticks, 49) << "frames 0 to 48, one a pass";
    EXPECT_EQ(clock.CurrentFrame(), 48u);

    for (int32_t mode : {w3dCAnimManager::kPlayRepeat, w3dCAnimManager::kPlayPendulum}) {
        clock.SetPlayMode(mode);
        clock.SetCurrentTime(0.0);
        room_->playing = false;
        ASSERT_EQ(room_->TogglePlay(false), CTimeRoom::kHandled);
        for (int i = 0; i < 150; ++i)
            ASSERT_EQ(room_->PlaybackTick(), kNoErr);
        EXPECT_TRUE(room_->playing) << "mode " << mode;
        ASSERT_EQ(room_->TogglePlay(false), CTimeRoom::kHandled);
        EXPECT_FALSE(room_->playing);
    }

    clock.SetKeyDuration(0.0);
    clock.SetAnimationTime(0.5);
    ASSERT_EQ(room_->GoToNextKey(), kNoErr);
    ASSERT_EQ(room_->GoToPreviousKey(), kNoErr);
    EXPECT_NEAR(clock.AnimationTime(), 0.5, 1e-12);
}

// The channel menu writes the repeat modes 0, 3, 2, 1 for its items 1 to 4; item 6 deletes the
// channel's animation as one undo step. Entry colours go by the item's family.
TEST_F(TimeRoomWindowTest, TheChannelMenuSetsRepeatModesAndDeletesAChannel)
{
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    const int32_t r = KeyedRow(sphere);
    ASSERT_GE(r, 0);
    auto* entry = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0());
    const int32_t channel = entry->channel;
    const int32_t modes[] = {0, 3, 2, 1};
    for (int32_t item = 1; item <= 4; ++item) {
        ASSERT_EQ(room_->ChannelMenuChoice(entry, item), kNoErr);
        EXPECT_EQ(sphere->Timelines().Timeline(channel)->RepeatMode(), modes[item - 1]) << "item " << item;
    }
    ASSERT_EQ(room_->ChannelMenuChoice(entry, 6), kNoErr);
    EXPECT_FALSE(sphere->Timelines().HasTimeline(channel));
    ASSERT_EQ(Document().UndoManager().Undo(), kNoErr);
    ASSERT_TRUE(sphere->Timelines().HasTimeline(channel));
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 2u);

    EXPECT_EQ(room_->EntryColour(sphere, false), 1);
    EXPECT_EQ(room_->EntryColour(sphere, true), 5);
    EXPECT_EQ(room_->EntryColour(Document().Sky(), false), 6);
    EXPECT_EQ(room_->EntryColour(Document().SunLight(), false), 2);
    std::unique_ptr<C3dTexture> texture(NewTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(room_->EntryColour(texture.get(), false), int32_t(0xFFFFFFFFu % 7u)) << "-1 wraps unsigned";
    room_->colourRotation = 3;
    EXPECT_EQ(room_->EntryColour(Document().Sky(), false), (6 + 3) % 7);
    EXPECT_EQ(room_->EntryColour(texture.get(), false), 2) << "(rotation - 1) modulo the colours";
}

// Opening and closing the room swaps each touched object's hidden state with the one it keeps
// for the room: visible objects and hidden cameras are swapped, a hidden light is left alone.
// The own camera starts in its place, and its zoom stays within 0.01 .. 100.
TEST_F(TimeRoomWindowTest, TheRoomsVisibilityAndItsOwnCameraKeepTheirStates)
{
    C3dObject* sphere = Sphere(C3dVector(0, 0, 0));
    ASSERT_NE(sphere, nullptr);
    C3dObject* light = Document().SunLight() ? dynamic_cast<C3dObject*>(Document().SunLight()) : nullptr;
    ASSERT_NE(light, nullptr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, light, true);
    ASSERT_EQ(SwapTimeRoomVisibility(Document(), false), kNoErr);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(sphere, C3dObject::kHidden)) << "visible inside the room";
    EXPECT_TRUE(sphere->AnimFlags() & C3dAnimBase::kAnimEyeShown);
    EXPECT_FALSE(light->AnimFlags() & C3dAnimBase::kAnimEyeShown) << "a hidden light is not touched";
    // Hidden inside the room only: closing brings the normal state back, the next opening the
    // room's.
    C3dObject::SetAttributeFlag(C3dObject::kHidden, sphere, true);
    ASSERT_EQ(SwapTimeRoomVisibility(Document(), true), kNoErr);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(sphere, C3dObject::kHidden));
    EXPECT_TRUE(C3dObject::TestAttributeFlag(light, C3dObject::kHidden));
    ASSERT_EQ(SwapTimeRoomVisibility(Document(), false), kNoErr);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(sphere, C3dObject::kHidden)) << "the room's own state";
    ASSERT_EQ(SwapTimeRoomVisibility(Document(), true), kNoErr);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(sphere, C3dObject::kHidden));

    C3dCamera* own = room_->OwnCamera();
    ASSERT_NE(own, nullptr);
    EXPECT_DOUBLE_EQ(own->yaw, -0.7853981633973);
    EXPECT_DOUBLE_EQ(own->viewAngle, 1.0471973419189453);
    EXPECT_EQ(own->Flags() & ~uint32_t(C3dObject::kWorldBoundsStale), 0x4u | 0x2000u | 0x20000u | 0x8000000u | 0x80000000u)
        << "placing it marks its bounds stale";
    C3dVector p;
    own->GetWorldPosition(p);
    EXPECT_NEAR(p.y, 3.0, 1e-9);
    EXPECT_NEAR(p.z, -14.1421, 1e-9);
    own->zoomX = own->zoomY = 0.014;
    EXPECT_EQ(room_->ZoomPreview(true), CTimeRoom::kHandled);
    EXPECT_DOUBLE_EQ(own->zoomX, 0.014) << "0.0093 would fall below 0.01";
    own->zoomX = own->zoomY = 70.0;
    EXPECT_EQ(room_->ZoomPreview(false), CTimeRoom::kHandled);
    EXPECT_DOUBLE_EQ(own->zoomX, 70.0);
    EXPECT_EQ(room_->ZoomPreview(true), CTimeRoom::kHandled);
    EXPECT_NEAR(own->zoomX, 70.0 * 0.6666667, 1e-9);
    ASSERT_EQ(room_->SetPreviewCamera(true, false), kNoErr);
    own->zoomX = 1.0;
    EXPECT_EQ(room_->ZoomPreview(true), CTimeRoom::kHandled);
    EXPECT_EQ(own->zoomX, 1.0) << "inert on the scene camera";
    ASSERT_EQ(room_->SetPreviewCamera(false, false), kNoErr);
}

// A track entry runs on the room's current object; its 0 refreshes the shown room (the preview
// drawn again) unless refreshes are locked, any other answer is passed on; an index without an
// entry answers 6.
namespace {
int32_t TimeRoomTestHideEntry(CTimeRoom&, C3dObject* object)
{
    if (!object)
        return kErrInvalidParameter;
    C3dObject::SetAttributeFlag(C3dObject::kHidden, object, true);
    return kNoErr;
}
int32_t TimeRoomTestRefusingEntry(CTimeRoom&, C3dObject*)
{
    return 24;
}
} // namespace

TEST_F(TimeRoomWindowTest, ATrackCallRunsOnTheCurrentObjectAndRefreshesTheRoom)
{
    C3dObject* sphere = Sphere(C3dVector(0, 0, 0));
    ASSERT_NE(sphere, nullptr);
    CImElement* preview = Image("preview screen area");
    ASSERT_TRUE(preview && preview->Image());
    const auto corner = [&] {
        CImNavigator pixels(preview->Image(), nullptr, false, false);
        return *reinterpret_cast<const uint32_t*>(pixels.B_()) & 0xFFFFFFu;
    };
    C3dDraw& draw = window_->Draw();
    draw.backgroundColour = 0xFF102030u;
    ASSERT_EQ(room_->RenderPreview(false), kNoErr);
    (void)room_->Show(false);
    ASSERT_TRUE(room_->Visible());

    const int32_t hide = room_->AddTrackEntry(&TimeRoomTestHideEntry);
    const int32_t refuse = room_->AddTrackEntry(&TimeRoomTestRefusingEntry);
    ASSERT_EQ(hide, 0);
    ASSERT_EQ(refuse, 1);
    EXPECT_EQ(room_->CallTrack(uint32_t(hide)), kErrInvalidParameter) << "no current object";

    room_->currentObject = sphere;
    draw.backgroundColour = 0xFF405060u;
    EXPECT_EQ(room_->CallTrack(uint32_t(hide)), kNoErr);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(sphere, C3dObject::kHidden));
    EXPECT_EQ(corner(), 0x405060u) << "refreshed";

    draw.backgroundColour = 0xFF708090u;
    room_->refreshLocked = true;
    EXPECT_EQ(room_->CallTrack(uint32_t(hide)), kNoErr);
    room_->refreshLocked = false;
    EXPECT_EQ(room_->CallTrack(uint32_t(refuse)), 24);
    EXPECT_EQ(corner(), 0x405060u) << "neither a lock nor a refusal refreshes";
    EXPECT_EQ(room_->CallTrack(2), kErrNotFound);
    (void)room_->Hide(false);
}

// Key marks order by the time they show (times within 1e-4 count as equal); a memory dot is
// latched when it is marked and shows its second picture.
// The preview is cleared as the document window's views are: to the background colour, or to a
// copy of the background picture when the drawing shows one.
TEST_F(TimeRoomWindowTest, ThePreviewStartsFromTheViewsBackground)
{
    CImElement* preview = Image("preview screen area");
    ASSERT_NE(preview, nullptr);
    CImage* picture = preview->Image();
    ASSERT_NE(picture, nullptr);
    const auto corner = [&] {
        CImNavigator pixels(picture, nullptr, false, false);
        return *reinterpret_cast<const uint32_t*>(pixels.B_()) & 0xFFFFFFu;
    };
    C3dDraw& draw = window_->Draw();
    draw.backgroundColour = 0xFF203040u;
    ASSERT_EQ(room_->RenderPreview(false), kNoErr);
    EXPECT_EQ(corner(), 0x203040u);

    CImParms parms;
    CImage backdrop(CImCreation(C3dBaseSysCreation::DefaultSystem(), picture->UnitsPerRow(), picture->TotalRows()), parms);
    ASSERT_TRUE(backdrop.IsValid());
    ASSERT_TRUE(backdrop.SetIVs(0xFF0A0B0Cu));
    draw.SetBackgroundPicture(&backdrop);
    ASSERT_EQ(draw.noBackgroundPicture, 0);
    ASSERT_EQ(room_->RenderPreview(false), kNoErr);
    EXPECT_EQ(corner(), 0x0A0B0Cu) << "the picture, not the colour";

    // A saved picture shorter and narrower than the preview: its rows fill the top and repeat
    // downwards; the columns beyond it keep what the preview held.
    CImage strip(CImCreation(C3dBaseSysCreation::DefaultSystem(), 3, 2), parms);
    ASSERT_TRUE(strip.IsValid());
    {
        CImNavigator rows(&strip, nullptr, true, true);
        ASSERT_TRUE(rows.IsValid());
        for (int32_t x = 0; x < 3; ++x) {
            *rows.AtAbs(x, 0) = CImVector(0xFF111111u);
            *rows.AtAbs(x, 1) = CImVector(0xFF222222u);
        }
    }
    draw.SetBackgroundPicture(&strip);
    ASSERT_EQ(room_->RenderPreview(false), kNoErr);
    CImNavigator pixels(picture, nullptr, false, false);
    ASSERT_TRUE(pixels.IsValid());
    for (int32_t y = 0; y < 5; ++y)
        EXPECT_EQ(pixels.AtAbs(2, y)->Get() & 0xFFFFFFu, y % 2 ? 0x222222u : 0x111111u) << y;
    EXPECT_EQ(pixels.AtAbs(3, 0)->Get() & 0xFFFFFFu, 0x0A0B0Cu) << "beyond the saved picture's width";
}

// The curve area's top scale marks the curve's tenths where the curve area shows them, the
// halves reaching across the strip; after a zoom the marks follow the curve area.
// The current time on the curve: cross hairs through its point, open at the point, with an
// arrowhead where each meets the top and the right edge.
TEST_F(TimeRoomWindowTest, TheCurrentTimeCrossesTheCurveAreaWithArrowheads)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    w3dCTimelineBase* timeline = nullptr;
    for (uint32_t c = 0; c < keyed->Timelines().Count() && !timeline; ++c)
        if (w3dCTimelineBase* t = keyed->Timelines().Timeline(int32_t(c)); t && t->KeyCount() == 2)
            timeline = t;
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(room_->SetCurveTrack(keyed, timeline), kNoErr);
    Clock().SetCurrentTime(1.0);
    ASSERT_EQ(room_->DrawVelocityCurve(nullptr), kNoErr);
    CImage* picture = room_->CurvePicture();
    ASSERT_NE(picture, nullptr);
    CImNavigator pixels(picture, nullptr, false, false);
    const int32_t w = int32_t(picture->UnitsPerRow());
    const C2Vector at = room_->CurveToPixel(0.5, 0.5);
    const int32_t x = int32_t(std::floor(at.x + 0.5f)), y = int32_t(std::floor(at.y + 0.5f));
    auto colour = [&](int32_t px, int32_t py) { return pixels.AtAbs(px, py)->Get() & 0xFFFFFFu; };
    const uint32_t line = 0xE6E6E6u, arrow = 0xE8B64Cu;
    EXPECT_EQ(colour(x + 6, y), line);
    EXPECT_EQ(colour(x - 6, y), line);
    EXPECT_EQ(colour(x, y + 6), line);
    EXPECT_EQ(colour(x, y - 6), line);
    EXPECT_NE(colour(x, y), line) << "open at the point";
    EXPECT_EQ(colour(x, 1), arrow);
    EXPECT_EQ(colour(x - 2, 3), arrow);
    EXPECT_EQ(colour(w - 3, y), arrow);
    EXPECT_EQ(colour(w - 4, y + 2), arrow);
    room_->ClearCurveTrack(true);

    // Another picture gets the background and the straight curve from its lower left corner to
    // its upper right one.
    CImParms parms;
    CImage other(CImCreation(CUIHostCanvas::SpoolEnv(), 21, 21), parms);
    ASSERT_TRUE(other.IsValid());
    (void)other.SetIVs(0x00123456u);
    ASSERT_EQ(room_->DrawCurveArea(&other), kNoErr);
    CImNavigator drawn(&other, nullptr, false, false);
    auto at2 = [&](int32_t px, int32_t py) { return drawn.AtAbs(px, py)->Get() & 0xFFFFFFu; };
    EXPECT_NE(at2(3, 3), 0x123456u) << "the background is filled";
    EXPECT_EQ(at2(3, 3), at2(17, 17));
    EXPECT_TRUE(at2(10, 11) != at2(3, 3) || at2(11, 10) != at2(3, 3)) << "the diagonal";
}

TEST_F(TimeRoomWindowTest, TheCurveScaleMarksFollowTheCurveArea)
{
    CElement* top = room_->Element("curve scale area top");
    ASSERT_NE(top, nullptr);
    const CiRect box = top->LocalLocation();
    CImParms parms;
    CImage surface(CImCreation(C3dBaseSysCreation::DefaultSystem(), uint32_t(box.right + 1), uint32_t(box.bottom + 1)),
                   parms);
    ASSERT_TRUE(surface.IsValid());
    const auto marks = [&](int32_t row) {
        EXPECT_TRUE(surface.SetIVs(0u));
        EXPECT_EQ(CTimeRoom::DrawCurveScale(top, 1, &surface), kNoErr);
        CImNavigator pixels(&surface, nullptr, false, false);
        std::vector<int32_t> columns;
        for (int32_t x = box.left; x < box.right; ++x)
            if (pixels.AtAbs(x, row)->Get() != 0u)
                columns.push_back(x - box.left);
        return columns;
    };
    const auto expected = [&](std::initializer_list<int32_t> tenths) {
        std::vector<int32_t> columns;
        for (int32_t k : tenths) {
            const int32_t x = int32_t(std::lround(room_->CurveToPixel(k / 10.0, 0.0).x));
            if (x >= 0 && x < box.Width())
                columns.push_back(x);
        }
        return columns;
    };
    EXPECT_EQ(marks(box.bottom - 1), expected({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(marks(box.top), expected({0, 5, 10})) << "the halves reach across";
    room_->CurveView().scale = 2.0f;
    EXPECT_EQ(marks(box.bottom - 1), expected({3, 4, 5, 6, 7})) << "zoomed in about the middle";
}

// The time scale is drawn by the scale procedure from the room's zoom: a tick every second
// while a second is 7 pixels or more, every 10 seconds below, in the colour of the time text.
TEST_F(TimeRoomWindowTest, TheTimeScaleTicksFollowTheRoomsZoom)
{
    CElement* scale = room_->Element("timescale bar|timescale image");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->TRender(), &DrawTimeScale);
    auto* text = dynamic_cast<CTxElement*>(room_->Element("smpte"));
    ASSERT_TRUE(text && text->TxStyle());
    const uint32_t ink = text->TxStyle()->Color().Get();
    const CiRect box = scale->LocalLocation();
    CImParms parms;
    CImage surface(CImCreation(C3dBaseSysCreation::DefaultSystem(), uint32_t(box.right + 1), uint32_t(box.bottom + 1)),
                   parms);
    ASSERT_TRUE(surface.IsValid());
    const auto ticks = [&](float secondsPerPixel) {
        room_->SetSecondsPerPixel(secondsPerPixel);
        EXPECT_TRUE(surface.SetIVs(0u));
        EXPECT_EQ(DrawTimeScale(scale, kTimeScaleLayer, &surface), kNoErr);
        EXPECT_EQ(DrawTimeScale(scale, kTimeScaleLayer + 1, &surface), kNoErr) << "other layers draw nothing";
        CImNavigator pixels(&surface, nullptr, false, false);
        std::vector<int32_t> columns;
        for (int32_t x = box.left; x < box.right; ++x)
            if (pixels.AtAbs(x, box.bottom - 1)->Get() == ink)
                columns.push_back(x - box.left);
        return columns;
    };
    const std::vector<int32_t> seconds = ticks(0.02f);  // 50 pixels a second
    ASSERT_GE(seconds.size(), 3u);
    EXPECT_EQ(seconds[0], 0);
    EXPECT_EQ(seconds[1], 50);
    EXPECT_EQ(seconds[2], 100);
    const std::vector<int32_t> tens = ticks(0.25f);  // 4 pixels a second
    ASSERT_GE(tens.size(), 2u);
    EXPECT_EQ(tens[1] - tens[0], 40);
}

TEST_F(TimeRoomWindowTest, ElementsSortByTheirTimesAndLatchedDotsAreKnown)
{
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    CElement* strip = room_->RowKeyStrip(KeyedRow(sphere));
    ASSERT_NE(strip, nullptr);
    std::vector<CExObject*> marks;
    const double times[] = {1.5, 0.25, 1.50005, 0.0};
    for (double t : times) {
        CImElement* mark = nullptr;
        ASSERT_EQ(room_->NewKeyMark(strip, mark, false), kNoErr);
        room_->SetMarkerTime(mark, t, false, false);
        marks.push_back(mark);
    }
    EXPECT_EQ(CompareElementTimes(&marks[0], &marks[2]), 0) << "within 1e-4";
    EXPECT_EQ(CompareElementTimes(&marks[1], &marks[0]), -1);
    EXPECT_EQ(CompareElementTimes(&marks[0], &marks[3]), 1);
    SortElementsByTime(marks.data(), marks.size());
    std::vector<double> sorted;
    for (CExObject* m : marks)
        sorted.push_back(std::bit_cast<float>(uint32_t(m->UserData2())));
    EXPECT_NEAR(sorted[0], 0.0, 1e-6);
    EXPECT_NEAR(sorted[1], 0.25, 1e-6);
    EXPECT_NEAR(sorted[3], 1.5, 1e-3);

    auto* dot = dynamic_cast<CImElement*>(room_->Element("memory dot 2"));
    ASSERT_NE(dot, nullptr);
    EXPECT_FALSE(IsLatchedElement(dot));
    ASSERT_EQ(CUIHostCanvas::SetImage(dot, 1u, false), kNoErr);
    if (dot->IxImage())
        (void)dot->IxImage()->SetIndex(1);
    EXPECT_TRUE(IsLatchedElement(dot));
    (void)dot->SetUserData2(0);
    EXPECT_FALSE(IsLatchedElement(dot));
}

// The factory presets are read from their file at their slots and kept protected; a damaged
// record is refused with 2; a missing file is made empty in a new folder and leaves the
// straight curve alone.
TEST_F(TimeRoomWindowTest, TheFactoryPresetFileIsReadIntoItsSlots)
{
    std::string path;
    ASSERT_EQ(room_->VelocityPresetPath(true, path), kNoErr);
    EXPECT_EQ(path, Path("factory") + "/Presets/Velocity/Velocity Presets");
    EXPECT_TRUE(std::filesystem::exists(path)) << "made by the set-up";
    ASSERT_EQ(room_->Presets().size(), 2u) << "the straight curve and one empty preset";

    w3dCAccelEngine curve;
    ASSERT_EQ(curve.Reset(), kNoErr);
    ASSERT_EQ(curve.AddPoint(0.25, 0.75), kNoErr);
    auto write = [&](int32_t slot, int32_t format) {
        CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), "Vld6", "Vtme",
                         nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                         false);
        ASSERT_TRUE(env.IsValid());
        CResourceEntityStore store(&env, CAppl::Appl()->SpoolEnv());
        std::vector<uint8_t> block;
        SVelocityPreset preset;
        preset.curve = &curve;
        preset.flags = SVelocityPreset::kKeep;
        CResRef ref(kVelocityPresetType, slot + 100);
        block.clear();
        ASSERT_EQ(WriteVelocityPreset(preset, block, store, ref, slot), kNoErr);
        if (format != 1) {
            block[0] = uint8_t(format);  // the format word in the writer's byte order
            block[1] = block[2] = block[3] = 0;
            ASSERT_EQ(store.WriteResEntry(ref, block.data(), uint32_t(block.size())), kNoErr);
        }
    };
    write(3, 1);
    ASSERT_EQ(room_->LoadVelocityPresets(40, 40), kNoErr);
    const auto& presets = room_->Presets();
    ASSERT_EQ(presets.size(), 4u) << "grown to the record's slot";
    EXPECT_TRUE(presets[0].IsFilled() && presets[0].IsProtected() && !presets[0].curve);
    EXPECT_FALSE(presets[1].IsFilled());
    EXPECT_FALSE(presets[2].IsFilled());
    ASSERT_TRUE(presets[3].IsFilled());
    EXPECT_TRUE(presets[3].IsProtected()) << "factory presets are protected";
    ASSERT_NE(presets[3].curve, nullptr);
    ASSERT_EQ(presets[3].curve->PointCount(), 3u);
    EXPECT_FLOAT_EQ(presets[3].curve->Point(1).y, 0.75f);
    EXPECT_NE(presets[3].thumbnail, nullptr);

    write(5, 2);
    EXPECT_EQ(room_->LoadVelocityPresets(40, 40), 2) << "a record of another format";

    std::filesystem::remove_all(Path("factory"));
    ASSERT_EQ(room_->LoadVelocityPresets(40, 40), kNoErr);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(room_->Presets().size(), 1u);
}

// Closing writes the user's presets only when there are some: without any, a data folder that
// cannot be made does not keep the room from closing.
TEST_F(TimeRoomWindowTest, ClosingWithoutUserPresetsNeedsNoUserFolder)
{
    std::ofstream(Path("plain-file")) << "x";
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_DATA_HOME", (Path("plain-file") + "/data").c_str(), 1);
    std::string path;
    EXPECT_NE(room_->VelocityPresetPath(false, path), kNoErr) << "the folder cannot be made";
    EXPECT_EQ(room_->SavePresets(), kNoErr);
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
}

// The item menu (224) over an item's row: items 1 to 4 set the repeat modes 0, 3, 2 and 1 on
// every keyed channel under it, item 6 deletes the item's animation, clears the undo history and
// leaves the item out of the animated-only list. The menu itself loads with those items.
TEST_F(TimeRoomWindowTest, TheItemMenuSetsRepeatModesUnderTheItemAndDeletesItsAnimation)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    room_->selectedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    CTimeRoom::CTLInfoList& tracks = room_->Tracks();
    ASSERT_GE(tracks.Count(), 1u);
    ASSERT_EQ(tracks.At(0).item, keyed);
    auto modes = [keyed] {
        std::set<int32_t> seen;
        for (uint32_t c = 0; c < keyed->Timelines().Count(); ++c)
            if (w3dCTimelineBase* t = keyed->Timelines().Timeline(int32_t(c)); t && t->KeyCount() > 1)
                seen.insert(t->RepeatMode());
        return seen;
    };
    const struct {
        int32_t item, mode;
    } cases[] = {{2, 3}, {3, 2}, {4, 1}, {1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(room_->TrackMenuChoice(&tracks.At(0), c.item), CTimeRoom::kHandled);
        EXPECT_EQ(modes(), std::set<int32_t>{c.mode}) << "item " << c.item;
    }
    // Released menu 224 through the menu itself: its first item, "No Repeat", after Repeat.
    ASSERT_EQ(room_->TrackMenuChoice(&tracks.At(0), 2), CTimeRoom::kHandled);
    CMenu* menu = nullptr;
    ASSERT_EQ(CMenu::GetResMenu(env_.get(), CTimeRoom::kTrackMenu, menu, HWND(0)), kNoErr);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->Index(int32_t(FourCC("rnon"))), 0u);
    EXPECT_NE(menu->Index(int32_t(FourCC("tdel"))), 0u);
    delete menu;

    // Deleting: one undo step made before is gone with the animation.
    ASSERT_EQ(Document().UndoManager().PostAction(new CUndoableAction(&Document())), kNoErr);
    ASSERT_TRUE(Document().UndoManager().CanUndo());
    EXPECT_EQ(room_->TrackMenuChoice(&tracks.At(0), 6), CTimeRoom::kHandled);
    EXPECT_FALSE(keyed->Timelines().HasChannels() && modes().size() > 0) << "no keyed channel left";
    EXPECT_FALSE(Document().UndoManager().CanUndo());
    for (uint32_t i = 0; i < tracks.Count(); ++i)
        EXPECT_NE(tracks.At(i).item, keyed) << "animated only: the item is gone from the list";
}

// Child lists go from an index on, the list itself with them; the room's marker pairs list
// each timeline once.
TEST_F(TimeRoomWindowTest, ChildListsAreReleasedAndTimelinesListedOnce)
{
    C3dObject* keyed = AnimatedSphere();
    ASSERT_NE(keyed, nullptr);
    C3dObject* parent = Sphere(C3dVector(5, 0, 0));
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(keyed->LinkToParent(parent, true, false), kNoErr);
    room_->selectedOnly = false;
    room_->animatedOnly = false;
    ASSERT_EQ(room_->CollectTracks(false), kNoErr);
    CTimeRoom::CTLInfoList& tracks = room_->Tracks();
    CTimeRoom::CTLInfo* holder = nullptr;
    for (uint32_t i = 0; i < tracks.Count(); ++i)
        if (tracks.At(i).item == parent)
            holder = &tracks.At(i);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->children, nullptr);
    CTimeRoom::ReleaseTrackChildren(*holder, 0);
    EXPECT_EQ(holder->children, nullptr);
    EXPECT_EQ(holder->flags & CTimeRoom::CTLInfo::kChildrenMade, 0u);
    CTimeRoom::ReleaseTrackChildren(*holder, 0);  // nothing left to release

    w3dCTimelineBase* timeline = nullptr;
    for (uint32_t c = 0; c < keyed->Timelines().Count() && !timeline; ++c)
        timeline = keyed->Timelines().Timeline(int32_t(c));
    ASSERT_NE(timeline, nullptr);
    const size_t before = room_->SelectedTimelines().size();
    EXPECT_EQ(room_->AddUniqueEntryPair(keyed, timeline), kNoErr);
    EXPECT_EQ(room_->AddUniqueEntryPair(parent, timeline), kNoErr);
    EXPECT_EQ(room_->SelectedTimelines().size(), before + 1);
    EXPECT_EQ(room_->SelectedTimelines().back().item, keyed);
}

// A marker placed past the right limit with keep-visible scrolls the scale so that its right
// edge lies on the limit; without it, the marker is hidden. Inside, it stands at its time.
TEST_F(TimeRoomWindowTest, PlacedMarkersScrollIntoViewOrHide)
{
    CElement* bar = room_->Element("timescale bar");
    CElement* marker = room_->Element("timescale bar|timescale selection arrow");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(marker, nullptr);
    room_->SetSecondsPerPixel(0.01f);
    const int32_t limit = bar->Location().Width(), w = marker->Location().Width();
    const double inside = 1.0, beyond = (limit + 50) * 0.01;
    ASSERT_EQ(room_->PlaceMarker(marker, &inside, false, 0.5f), kNoErr);
    EXPECT_EQ(marker->Location().left, 100) << "its anchor on the time";
    EXPECT_EQ(marker->Location().Width(), w);
    EXPECT_TRUE(marker->Visible());
    ASSERT_EQ(room_->PlaceMarker(marker, &beyond, false, 0.5f), kNoErr);
    EXPECT_FALSE(marker->Visible());
    ASSERT_EQ(room_->PlaceMarker(marker, &beyond, true, 0.5f), kNoErr);
    EXPECT_TRUE(marker->Visible());
    EXPECT_EQ(marker->Location().right, limit);
}

namespace {

// A click on a marker with or without Option.
class CTimeRoomMarkerClick : public CPlatformData {
public:
    explicit CTimeRoomMarkerClick(bool option) : option_(option) {}
    bool OptionWasDown() const override { return option_; }

private:
    bool option_;
};

} // namespace

// A plain click lights a marker and darkens the one lit before; Option darkens a lit marker
// and leaves a dark one dark.
TEST_F(TimeRoomWindowTest, MarkersLightOnAClickAndGoDarkWithOption)
{
    auto* first = dynamic_cast<CImElement*>(room_->Element("time dot 0"));
    auto* second = dynamic_cast<CImElement*>(room_->Element("time dot 1"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    (void)first->SetImOpacity(0.0f, false);
    (void)second->SetImOpacity(0.0f, false);
    CTimeRoom::sLitMarker = nullptr;
    const struct {
        CImElement* marker;
        bool option;
        float firstOpacity, secondOpacity;
        CImElement* lit;
    } steps[] = {
        {first, false, 1.0f, 0.0f, first},   {second, false, 0.0f, 1.0f, second},
        {second, false, 0.0f, 1.0f, second}, {first, true, 0.0f, 1.0f, second},
        {second, true, 0.0f, 0.0f, nullptr},
    };
    int n = 0;
    for (const auto& s : steps) {
        CTimeRoomMarkerClick click(s.option);
        CElement* hit = nullptr;
        (void)CTimeRoom::MarkerButton(s.marker, hit, C2iVector(2, 2), click);
        EXPECT_EQ(hit, s.marker) << "step " << n;
        EXPECT_EQ(first->ImOpacity(), s.firstOpacity) << "step " << n;
        EXPECT_EQ(second->ImOpacity(), s.secondOpacity) << "step " << n;
        EXPECT_EQ(CTimeRoom::sLitMarker, s.lit) << "step " << n;
        ++n;
    }
    CTimeRoom::UnlightMarker();
    EXPECT_EQ(CTimeRoom::sLitMarker, nullptr);
}

// Going to a time dot: while the room plays the clock only moves, held inside the play range;
// otherwise it goes to the dot's time and the dot becomes the current one.
TEST_F(TimeRoomWindowTest, GoingToATimeDotClampsOnlyWhilePlaying)
{
    ASSERT_NE(AnimatedSphere(), nullptr);
    Clock().SetPlayStartTime(0.5);
    Clock().SetPlayEndTime(1.5);
    Clock().SetMemoryDot(2, 1.9);
    Clock().SetSelectedDot(-1);
    room_->playing = true;
    EXPECT_EQ(room_->GoToMarker(2), CTimeRoom::kHandled);
    EXPECT_DOUBLE_EQ(Clock().CurrentTime(), 1.5);
    EXPECT_EQ(Clock().SelectedDot(), -1);
    room_->playing = false;
    EXPECT_EQ(room_->GoToMarker(2), CTimeRoom::kHandled);
    EXPECT_NEAR(Clock().CurrentTime(), 1.9, 1e-9);
    EXPECT_EQ(Clock().SelectedDot(), 2);
    EXPECT_EQ(room_->GoToMarker(CTimeRoom::kTimeDotCount), CTimeRoom::kHandled) << "no such dot";
}

// A preset read into a slot: its points and flag word, the record's slot index handed back; a
// damaged record (another format, one byte short) leaves the slot's curve alone with 2.
TEST_F(TimeRoomWindowTest, APresetIsReadIntoASlotOrLeavesItAlone)
{
    const std::string path = Path("presets.rsrc");
    CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), "Vld6", "Vtme", nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
    ASSERT_TRUE(env.IsValid());
    CResourceEntityStore store(&env, CAppl::Appl()->SpoolEnv());
    w3dCAccelEngine curve;
    ASSERT_EQ(curve.Reset(), kNoErr);
    ASSERT_EQ(curve.AddPoint(0.25, 0.75), kNoErr);
    SVelocityPreset preset;
    preset.curve = &curve;
    preset.flags = SVelocityPreset::kKeep;
    std::vector<uint8_t> block;
    CResRef written(kVelocityPresetType, 7);
    ASSERT_EQ(WriteVelocityPreset(preset, block, store, written, 4), kNoErr);

    SVelocityPresetEntry slot;
    uint32_t value = 0;
    ASSERT_EQ(ReadAccelPreset(&env, CAppl::Appl()->SpoolEnv(), slot, written, &value), kNoErr);
    EXPECT_EQ(value, 4u);
    ASSERT_NE(slot.curve, nullptr);
    EXPECT_EQ(slot.curve->PointCount(), 3u);
    EXPECT_EQ(slot.flags, uint32_t(SVelocityPreset::kKeep));
    const w3dCAccelEngine* kept = slot.curve.get();

    std::vector<uint8_t> other = block;
    other[0] = 2;
    std::vector<uint8_t> shortened(block.begin(), block.end() - 1);
    for (const std::vector<uint8_t>* bad : {&other, &shortened}) {
        ASSERT_EQ(store.WriteResEntry(CResRef(kVelocityPresetType, 8), bad->data(), uint32_t(bad->size())), kNoErr);
        EXPECT_EQ(ReadAccelPreset(&env, CAppl::Appl()->SpoolEnv(), slot, CResRef(kVelocityPresetType, 8), &value), 2);
        EXPECT_EQ(slot.curve.get(), kept);
        EXPECT_EQ(slot.curve->PointCount(), 3u);
    }
    EXPECT_NE(ReadAccelPreset(&env, CAppl::Appl()->SpoolEnv(), slot, CResRef(kVelocityPresetType, 9), &value), kNoErr)
        << "no such record";
    {
        PresetSlotOwner owner(slot);
    }
    EXPECT_EQ(slot.curve, nullptr) << "an owner let go frees the slot";
    EXPECT_FALSE(slot.IsFilled());
}

// The monitor setting: 1 puts the room on the other monitor, covering it, and leaves it
// modeless; 0 keeps it on the program's monitor and runs it modally. Closing ends the modal
// level it began and no other.
TEST_F(TimeRoomWindowTest, TheMonitorSettingChoosesTheMonitorAndTheModality)
{
    if (!stubMonitor_)
        GTEST_SKIP() << "the monitors are the display's";
    static const SMonitorInfo kTwo[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}},
                                        {RECT{1024, 0, 2304, 1024}, RECT{1024, 0, 2304, 1000}}};
    platform::SetMonitors(kTwo, 2);
    struct SCase {
        uint32_t monitor;
        bool modeless;
        RECT bounds;
    };
    const SCase cases[] = {{1, true, kTwo[1].bounds}, {0, false, kTwo[0].bounds}, {1, true, kTwo[1].bounds}};
    for (const SCase& c : cases) {
        const uint32_t level = commands_->Modality();
        ASSERT_EQ(room_->Open(c.monitor), CTimeRoom::kHandled) << c.monitor;
        EXPECT_EQ(room_->Modeless(), c.modeless) << c.monitor;
        EXPECT_EQ(commands_->Modality(), c.modeless ? level : level + 1u) << c.monitor;
        const RECT placed = platform::GetWindowRect(room_->DestWindow());
        EXPECT_EQ(placed.left, c.bounds.left) << c.monitor;
        EXPECT_EQ(placed.top, c.bounds.top) << c.monitor;
        EXPECT_EQ(placed.right, c.bounds.right) << c.monitor;
        EXPECT_EQ(placed.bottom, c.bounds.bottom) << c.monitor;
        EXPECT_EQ(room_->Close(), CTimeRoom::kHandled);
        EXPECT_EQ(commands_->Modality(), level) << c.monitor;
        EXPECT_FALSE(room_->Visible());
    }
}

// ---- On a real X server ----------------------------------------------------------------------------

class TimeRoomDesktop : public xtest::CDesktop<TimeRoomWindowTest> {
protected:
    POINT At(CElement* e, int32_t dx = -1, int32_t dy = -1)
    {
        EXPECT_NE(e, nullptr);
        if (!e)
            return POINT{0, 0};
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        const int32_t x = dx < 0 ? (r.left + r.right) / 2 : r.left + dx;
        const int32_t y = dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy;
        return platform::ClientToScreen(room_->DestWindow(), POINT{x, y});
    }
    POINT At(const char* path, int32_t dx = -1, int32_t dy = -1) { return At(room_->Element(path), dx, dy); }
    void ClickAt(POINT p, int settleMs = 400)
    {
        input_.MoveTo(p.x, p.y);
        xtest::Pump(120);
        XTestFakeButtonEvent(input_.Display(), 1, 1, 0);
        XTestFakeButtonEvent(input_.Display(), 1, 0, 80);
        XFlush(input_.Display());
        xtest::Pump(settleMs);
    }
    // A drag as a hand makes it, in relative moves (the room puts the pointer back after each).
    void DragSlowly(POINT from, int dx, int steps = 10, int stepMs = 30, KeySym held = 0)
    {
        ::Display* d = input_.Display();
        input_.MoveTo(from.x, from.y);
        xtest::Pump(120);
        const KeyCode key = held ? XKeysymToKeycode(d, held) : 0;
        if (key)
            XTestFakeKeyEvent(d, key, 1, 0);
        XTestFakeButtonEvent(d, 1, 1, 0);
        int done = 0;
        for (int i = 1; i <= steps; ++i) {
            const int to = dx * i / steps;
            XTestFakeRelativeMotionEvent(d, to - done, 0, stepMs);
            done = to;
        }
        XTestFakeButtonEvent(d, 1, 0, stepMs * 3);
        if (key)
            XTestFakeKeyEvent(d, key, 0, stepMs);
        XFlush(d);
        xtest::Pump(steps * stepMs + 600);
    }
    void Press(KeySym sym, KeySym modifier = 0)
    {
        ::Display* d = input_.Display();
        const KeyCode mod = modifier ? XKeysymToKeycode(d, modifier) : 0;
        if (mod) {
            XTestFakeKeyEvent(d, mod, 1, 0);
            XSync(d, 0);
            xtest::Pump(50);
        }
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), 1, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), 0, 30);
        XSync(d, 0);
        xtest::Pump(150);
        if (mod) {
            XTestFakeKeyEvent(d, mod, 0, 0);
            XSync(d, 0);
        }
        xtest::Pump(250);
    }
    // A click with a modifier held, as a hand makes it: the modifier down before the press.
    void ClickWith(POINT p, KeySym modifier, KeySym second = 0)
    {
        ::Display* d = input_.Display();
        input_.MoveTo(p.x, p.y);
        xtest::Pump(120);
        for (KeySym m : {modifier, second})
            if (m)
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), 1, 0);
        XSync(d, 0);
        xtest::Pump(80);
        XTestFakeButtonEvent(d, 1, 1, 0);
        XTestFakeButtonEvent(d, 1, 0, 80);
        XSync(d, 0);
        xtest::Pump(300);
        for (KeySym m : {second, modifier})
            if (m)
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), 0, 0);
        XSync(d, 0);
        xtest::Pump(150);
    }
    // The screen point of a curve point in the curve area.
    POINT CurvePoint(double x, double y)
    {
        const C2Vector at = room_->CurveToPixel(x, y);
        return At(room_->Element("curve area"), int32_t(std::lround(at.x)), int32_t(std::lround(at.y)));
    }
    void HandDrag(POINT from, POINT to, int steps = 8) { input_.HandDrag(from.x, from.y, to.x, to.y, steps, 40); }
    // Makes the sphere's position channel the curve track by a click on its name.
    w3dCTimelineBase* PickCurveTrack(C3dObject* sphere)
    {
        const int32_t r = KeyedRow(sphere);
        EXPECT_GE(r, 0);
        if (r < 0)
            return nullptr;
        ClickAt(At(room_->RowName(r)));
        return reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0())->timeline;
    }

    void OpenRoom()
    {
        ASSERT_EQ(room_->Open(), CTimeRoom::kHandled);
        ASSERT_TRUE(room_->MoveTo(C2iVector(0, 0)));
        xtest::Pump(400);
        ASSERT_TRUE(room_->IsOpen());
    }

    xtest::CXInput input_;
};

// "fit in view" puts the room's own camera back to its starting lens and distance and turns
// it to look at the middle of the scene, whatever the user did to it.
TEST_F(TimeRoomDesktop, FitInViewAimsTheOwnCameraAtTheScene)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = Sphere(C3dVector(6, 1, -2));
    ASSERT_NE(sphere, nullptr);
    OpenRoom();
    C3dCamera* own = room_->OwnCamera();
    ASSERT_NE(own, nullptr);
    own->zoomX = own->zoomY = 3.0;
    own->panX = 0.4;
    own->viewAngle = 0.2;
    own->pitch = 1.0;
    own->UpdateOrientation();

    ClickAt(At("top controls|fit in view"));
    EXPECT_EQ(own->zoomX, 1.0);
    EXPECT_EQ(own->zoomY, 1.0);
    EXPECT_EQ(own->panX, 0.0);
    EXPECT_DOUBLE_EQ(own->viewAngle, 1.0471973419189453);
    // The eye stands 14.1421 back along the -45 degree turn and 3 up: (10, 3, -10); the aim
    // keeps it there.
    C3dVector eye;
    own->GetWorldPosition(eye);
    EXPECT_NEAR(eye.x, 10.0, 1e-4);
    EXPECT_NEAR(eye.y, 3.0, 1e-9);
    EXPECT_NEAR(eye.z, -10.0, 1e-4);
    // The view axis (cos pitch sin yaw, -sin pitch, cos pitch cos yaw) points at the centre.
    // Suns and cameras other than the current one are left out.
    SBoundingBox box = sphere->WorldBounds();
    if (C3dObject* current = Document().CurrentCamera())
        ExtendBoundsByBox(current->WorldBounds(), box);
    const C3dVector d = GetBoxCenter(box) - eye;
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ASSERT_GT(length, 1.0);
    EXPECT_NEAR(std::cos(own->pitch) * std::sin(own->yaw), d.x / length, 1e-9);
    EXPECT_NEAR(-std::sin(own->pitch), d.y / length, 1e-9);
    EXPECT_NEAR(std::cos(own->pitch) * std::cos(own->yaw), d.z / length, 1e-9);
}

// A camera memory lights under the pointer and goes back to empty when the pointer leaves,
// whatever the time dot of its number holds.
TEST_F(TimeRoomDesktop, ACameraMemoryLightsUnderThePointer)
{
    XTEST_NEEDS_SERVER(input_);
    OpenRoom();
    auto* memory = dynamic_cast<CImElement*>(room_->Element("memory dot 2"));
    ASSERT_TRUE(memory && memory->IxImage() && memory->IxImage()->Entries() > 1);
    Clock().SetMemoryDot(2, 1.0);
    const auto beat = [this] {
        xtest::Pump(150);
        const CCFEntryParms parms(0, 0, 1);
        (void)CAppl::Appl()->HeartbeatCF()->Execute(&parms);
    };
    const POINT over = At(memory);
    input_.MoveTo(over.x, over.y);
    beat();
    EXPECT_EQ(memory->Image(), memory->IxImage()->Image(1)) << "lit";
    input_.MoveTo(over.x, over.y + 200);
    beat();
    EXPECT_EQ(memory->Image(), memory->IxImage()->Image(0)) << "empty again";
}

// The drawer's buttons jump between keys and to the ends, the markers are dragged in whole
// frames within their limits, and the sphere follows the time.
TEST_F(TimeRoomDesktop, TheDrawerAndTheMarkersMoveTheTimeAndTheSceneFollows)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    OpenRoom();

    ClickAt(At("drawer|drawer 6"));
    EXPECT_NEAR(Clock().AnimationTime(), 2.0, 1e-9) << "next key";
    EXPECT_NEAR(X(sphere), 10.0, 1e-6);
    ClickAt(At("drawer|drawer 6"));
    EXPECT_NEAR(Clock().AnimationTime(), 2.0, 1e-9) << "no key after the last";
    ClickAt(At("drawer|drawer 3"));
    EXPECT_NEAR(Clock().AnimationTime(), 0.0, 1e-9) << "previous key";
    EXPECT_NEAR(X(sphere), 0.0, 1e-6);
    ClickAt(At("drawer|drawer 7"));
    EXPECT_NEAR(Clock().CurrentTime(), 2.0, 1e-9) << "end";
    ClickAt(At("drawer|drawer 2"));
    EXPECT_NEAR(Clock().CurrentTime(), 0.0, 1e-9) << "play start";
    EXPECT_STREQ(dynamic_cast<CTxElement*>(room_->Element("smpte"))->TxString(), Clock().FormatCurrentTime());

    // 0.0045 s a pixel at 24 frames a second: 0.108 frames a pixel, a frame per 9.3 pixels.
    DragSlowly(At("timescale bar|timescale selection arrow", -1, 4), 60);
    const uint32_t frame = Clock().CurrentFrame();
    EXPECT_GE(frame, 5u);
    EXPECT_LE(frame, 7u);
    EXPECT_NEAR(Clock().CurrentTime() * 24.0, std::round(Clock().CurrentTime() * 24.0), 1e-9) << "on a frame";
    EXPECT_GT(X(sphere), 0.2) << "the sphere follows";
    EXPECT_LT(X(sphere), 5.0);
    DragSlowly(At("timescale bar|timescale selection arrow", -1, 4), -200);
    EXPECT_EQ(Clock().CurrentFrame(), 0u) << "the current time stops at 0";

    // The end marker stops at the animation's length, and at the start.
    DragSlowly(At("timescale bar|timescale arrow right", -1, 6), 150);
    EXPECT_EQ(Clock().PlayRangeEndFrame(), Clock().DurationFrames());
    Clock().SetPlayStartTime(0.5);
    room_->PlaceTimeMarkers(0);
    xtest::Pump(100);
    DragSlowly(At("timescale bar|timescale arrow right", -1, 6), -600, 20);
    EXPECT_EQ(Clock().PlayRangeEndFrame(), Clock().PlayRangeStartFrame());
    // An Option-click on the start marker puts the start at 0.
    DragSlowly(At("timescale bar|timescale arrow left", -1, 6), 0, 1, 30, XK_Alt_L);
    EXPECT_EQ(Clock().PlayRangeStart(), 0.0);
    EXPECT_TRUE(Clock().AnimationMode()) << "the drags give the mode back";
}

// A key mark clicked is selected, Backspace deletes it as one undo step, Command+Z takes it back
// and gives it again; 'p' starts playing once per press, and Return closes the room ('n' alone
// does not, Command+N does).
TEST_F(TimeRoomDesktop, KeysAreSelectedDeletedAndUndoneAndTheKeysOfTheRoomActOnce)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    OpenRoom();
    const int32_t r = KeyedRow(sphere);
    ASSERT_GE(r, 0);
    auto* entry = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0());
    const int32_t channel = entry->channel;
    CElement* strip = room_->RowKeyStrip(r);
    CElement* last = nullptr;
    ASSERT_EQ(strip->Descendency()->Element(1, last), kNoErr);
    ClickAt(At(last));
    ASSERT_EQ(room_->SelectedTimelines().size(), 1u);
    EXPECT_TRUE(entry->timeline->KeyAt(1)->IsSelected());
    EXPECT_FALSE(entry->timeline->KeyAt(0)->IsSelected());

    Press(XK_BackSpace);
    ASSERT_NE(sphere->Timelines().Timeline(channel), nullptr);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 1u) << "the selected key went";
    Press(XK_z, XK_Control_L);
    ASSERT_NE(sphere->Timelines().Timeline(channel), nullptr);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 2u) << "undo";
    Press(XK_z, XK_Control_L);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 1u) << "redo";
    Press(XK_z, XK_Control_L);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 2u);

    // Deleting both keys takes the channel's timeline; undo makes it again with both keys, in
    // time order. The deletion is the ring's only step: the older change is out of reach.
    ASSERT_EQ(Document().UndoManager().PostAction(new CUndoableAction(&Document())), kNoErr);
    const int32_t both = KeyedRow(sphere);
    ASSERT_GE(both, 0);
    CElement* first = nullptr;
    ASSERT_EQ(room_->RowKeyStrip(both)->Descendency()->Element(0, first), kNoErr);
    ASSERT_EQ(room_->RowKeyStrip(both)->Descendency()->Element(1, last), kNoErr);
    ClickAt(At(first));
    ClickWith(At(last), XK_Shift_L);
    Press(XK_BackSpace);
    EXPECT_FALSE(sphere->Timelines().HasTimeline(channel)) << "no keys left, no timeline";
    Press(XK_z, XK_Control_L);
    const w3dCTimelineBase* back = sphere->Timelines().Timeline(channel);
    ASSERT_NE(back, nullptr) << "undo made the timeline again";
    ASSERT_EQ(back->KeyCount(), 2u);
    EXPECT_EQ(const_cast<w3dCTimelineBase*>(back)->KeyAt(0)->time, 0.0);
    EXPECT_EQ(const_cast<w3dCTimelineBase*>(back)->KeyAt(1)->time, 2.0);
    EXPECT_FALSE(Document().UndoManager().CanUndo()) << "nothing older to undo";
    Press(XK_z, XK_Control_L);
    EXPECT_FALSE(sphere->Timelines().HasTimeline(channel)) << "redo";
    Press(XK_z, XK_Control_L);
    ASSERT_TRUE(sphere->Timelines().HasTimeline(channel));
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 2u);

    Press(XK_p);
    EXPECT_TRUE(room_->playing) << "one press starts playing once";
    xtest::Pump(300);
    Press(XK_p);
    EXPECT_FALSE(room_->playing);
    const uint32_t frame = Clock().CurrentFrame();
    Press(XK_period);
    EXPECT_EQ(Clock().CurrentFrame(), frame + 1) << "one frame per press";
    Press(XK_comma);
    EXPECT_EQ(Clock().CurrentFrame(), frame);

    Press(XK_n);
    EXPECT_TRUE(room_->IsOpen()) << "'n' alone";
    Press(XK_Return);
    EXPECT_FALSE(room_->IsOpen());
    OpenRoom();
    Press(XK_n, XK_Control_L);
    EXPECT_FALSE(room_->IsOpen());
    OpenRoom();
    Press(XK_Escape);
    EXPECT_FALSE(room_->IsOpen());
}

// A click on a channel's name makes it the curve track; in the curve area a press on the curve
// adds a point that follows the pointer and eases the sphere's motion, an end point moves only
// up and down, Control-click removes an inner point but no end point, Shift-click steps a
// point's kind; a rubber band zooms the view (not when 2 pixels or less), Shift-click zooms back
// and Option+Shift-click removes the curve.
TEST_F(TimeRoomDesktop, TheVelocityCurveIsEditedWithThePointer)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    Clock().SetCurrentTime(1.0);
    OpenRoom();
    w3dCTimelineBase* track = PickCurveTrack(sphere);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(room_->CurveTrack(), track);
    EXPECT_EQ(room_->Curve(), nullptr) << "no curve before the first edit";
    auto* channel = dynamic_cast<CTxElement*>(room_->Element("curtimelinetext"));
    auto* item = dynamic_cast<CTxElement*>(room_->Element("curobjecttext"));
    EXPECT_TRUE(channel->Visible() && item->Visible());
    EXPECT_STREQ(item->TxString(), sphere->Name() && sphere->Name()[0] ? sphere->Name() : " ");
    EXPECT_NEAR(X(sphere), 5.0, 1e-6) << "half way without a curve";

    HandDrag(CurvePoint(0.5, 0.5), CurvePoint(0.5, 0.8));
    w3dCAccelEngine* curve = track->GetAccelEngine();
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->PointCount(), 3u) << "a point added on the curve";
    EXPECT_NEAR(curve->Point(1).x, 0.5, 0.01);
    EXPECT_NEAR(curve->Point(1).y, 0.8, 0.01) << "and dragged";
    double eased = 0.5;  // half way through the keys, at time 1
    curve->MapTime(*track, eased);
    EXPECT_GT(eased, 1.3) << "the curve hastens the motion";
    EXPECT_GT(X(sphere), 7.0) << "the sphere follows the key time the curve reaches (5 without it)";
    EXPECT_EQ(Document().UndoManager().CanUndo(), false);

    HandDrag(CurvePoint(1.0, 1.0), CurvePoint(0.8, 0.9));
    EXPECT_EQ(curve->Point(2).x, 1.0f) << "an end point keeps its place in time";
    EXPECT_NEAR(curve->Point(2).y, 0.9, 0.01);

    ClickWith(CurvePoint(0.0, 0.0), XK_Control_L);
    ClickWith(CurvePoint(1.0, curve->Point(2).y), XK_Control_L);
    EXPECT_EQ(curve->PointCount(), 3u) << "end points stay";
    const uint32_t kind = curve->Point(0).flags;
    ClickWith(CurvePoint(0.0, 0.0), XK_Shift_L);
    STimeMap stepped;
    stepped.flags = kind;
    stepped.NextKind();
    EXPECT_EQ(curve->Point(0).flags, stepped.flags);
    ClickWith(CurvePoint(curve->Point(1).x, curve->Point(1).y), XK_Control_L);
    EXPECT_EQ(curve->PointCount(), 2u) << "an inner point removed";

    // A rubber band far from the curve: 60 pixels zoom, 2 do not; Shift-click zooms back.
    const POINT empty = CurvePoint(0.1, 0.9);
    HandDrag(empty, POINT{empty.x + 2, empty.y});
    EXPECT_EQ(room_->ZoomHistoryDepth(), 0u);
    EXPECT_FLOAT_EQ(room_->CurveView().scale, 0.98f);
    HandDrag(empty, POINT{empty.x + 60, empty.y});
    ASSERT_EQ(room_->ZoomHistoryDepth(), 1u);
    EXPECT_GT(room_->CurveView().scale, 5.0f);
    EXPECT_NEAR(room_->CurveView().centreX, 0.1, 0.01) << "centred on the press";
    EXPECT_NEAR(room_->CurveView().centreY, 0.1, 0.01);
    ClickWith(CurvePoint(0.1, 0.9), XK_Shift_L);
    EXPECT_EQ(room_->ZoomHistoryDepth(), 0u);
    EXPECT_FLOAT_EQ(room_->CurveView().scale, 0.98f);
    EXPECT_FLOAT_EQ(room_->CurveView().centreX, 0.5f);

    ClickWith(CurvePoint(0.1, 0.9), XK_Alt_L, XK_Shift_L);
    EXPECT_EQ(track->GetAccelEngine(), nullptr) << "Option+Shift removes the curve";
    EXPECT_NEAR(X(sphere), 5.0, 0.15);
}

// An empty preset slot stores the curve track's curve as a picture; a filled slot gives the
// channel a copy of its curve, the straight one removes the channel's curve; the straight
// preset cannot be deleted, a stored one can. The user's presets are written on closing and
// read back; Option-click on the preset button leaves the straight curve and one empty preset.
TEST_F(TimeRoomDesktop, PresetSlotsStoreApplyAndDeleteCurves)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    OpenRoom();
    w3dCTimelineBase* track = PickCurveTrack(sphere);
    ASSERT_NE(track, nullptr);
    HandDrag(CurvePoint(0.5, 0.5), CurvePoint(0.4, 0.7));
    ASSERT_NE(track->GetAccelEngine(), nullptr);
    ASSERT_EQ(room_->Presets().size(), 2u);
    CImElement* slot1 = room_->PresetSlot(1);
    CImage* empty = slot1->Image();
    EXPECT_EQ(room_->PresetSlot(5)->Image(), empty) << "slots beyond the presets show no curve";

    ClickAt(At(slot1));
    ASSERT_TRUE(room_->Presets()[1].IsFilled());
    EXPECT_FALSE(room_->Presets()[1].IsProtected());
    ASSERT_NE(room_->Presets()[1].curve, nullptr);
    EXPECT_EQ(room_->Presets()[1].curve->PointCount(), 3u);
    EXPECT_EQ(slot1->Image(), room_->Presets()[1].thumbnail.get());

    ClickWith(CurvePoint(0.1, 0.9), XK_Alt_L, XK_Shift_L);
    ASSERT_EQ(track->GetAccelEngine(), nullptr);
    ClickAt(At(slot1));
    ASSERT_NE(track->GetAccelEngine(), nullptr) << "the stored curve applied";
    EXPECT_NE(track->GetAccelEngine(), room_->Presets()[1].curve.get()) << "as a copy";
    EXPECT_NEAR(track->GetAccelEngine()->Point(1).y, 0.7, 0.01);
    ClickAt(At(room_->PresetSlot(0)));
    EXPECT_EQ(track->GetAccelEngine(), nullptr) << "the straight preset removes the curve";
    ClickWith(At(room_->PresetSlot(0)), XK_Alt_L);
    EXPECT_TRUE(room_->Presets()[0].IsFilled()) << "the straight preset is not deleted";

    Press(XK_Return);
    ASSERT_FALSE(room_->IsOpen());
    std::string user;
    ASSERT_EQ(room_->VelocityPresetPath(false, user), kNoErr);
    EXPECT_TRUE(std::filesystem::exists(user));
    EXPECT_FALSE(std::filesystem::exists(user + ".new"));
    ASSERT_EQ(room_->LoadVelocityPresets(40, 40), kNoErr);
    ASSERT_EQ(room_->LoadUserPresets(40, 40), kNoErr);
    ASSERT_EQ(room_->Presets().size(), 2u);
    ASSERT_TRUE(room_->Presets()[1].IsFilled()) << "read back from the user's file";
    EXPECT_FALSE(room_->Presets()[1].IsProtected());
    EXPECT_NEAR(room_->Presets()[1].curve->Point(1).y, 0.7, 0.01);
    room_->ShowPresetSlots();

    OpenRoom();
    ClickWith(At(room_->PresetSlot(1)), XK_Alt_L);
    EXPECT_FALSE(room_->Presets()[1].IsFilled()) << "a stored preset deleted";
    EXPECT_EQ(room_->PresetSlot(1)->Image(), empty);
    ClickAt(At(room_->PresetSlot(2)));
    EXPECT_FALSE(room_->Presets().size() > 2 && room_->Presets()[2].IsFilled()) << "nothing to store";

    ClickWith(At("top controls|velocity preset"), XK_Alt_L);
    ASSERT_EQ(room_->Presets().size(), 2u);
    EXPECT_TRUE(room_->Presets()[0].IsFilled());
    EXPECT_FALSE(room_->Presets()[1].IsFilled());
}

// With more tracks than rows the knob is dragged: the top row follows the knob (never past the
// last hidden row) and the rows show their entries again when it is let go; a press on the
// track below the knob pages down.
TEST_F(TimeRoomDesktop, TheScrollKnobDragsTheRowsAndTheTrackPages)
{
    XTEST_NEEDS_SERVER(input_);
    for (int i = 0; i < 5; ++i) {
        C3dObject* s = Sphere(C3dVector(i, 0, 0));
        ASSERT_NE(s, nullptr);
        Clock().SetAnimationMode(true);
        KeyAt(s, 0.0, C3dVector(i, 0, 0));
        KeyAt(s, 1.0, C3dVector(i, 5, 0));
        C3dObject::SetAnimationFlags(s, true, C3dAnimBase::kAnimChannelsOpen);
    }
    ASSERT_EQ(Document().SetTime(0.0, true), kNoErr);
    room_->selectedOnly = false;  // every sphere's tracks
    OpenRoom();
    ASSERT_GT(room_->HiddenRows(), 3);
    CImElement* knob = Image("scroll bar|scroll knob");
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(room_->Element("scroll bar")->Visible());
    const int32_t knobHeight = int32_t(knob->Image()->TotalArea().Height());
    const int32_t m = knob->Location().Height() - knobHeight + 4;
    const std::string firstName = room_->RowName(0)->TxString();

    // The knob proper is its picture less 4 pixels at the bottom.
    const POINT grip = At(knob, -1, 1);
    input_.HandDrag(grip.x, grip.y, grip.x, grip.y + m / 2, 1, 40);
    xtest::Pump(300);
    EXPECT_NEAR(room_->TopRow(), room_->HiddenRows() / 2, 1) << "half the track, half the hidden rows";
    CTimeRoom::CTLInfo* shown = room_->Tracks().FindShown(uint32_t(room_->TopRow()));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(0)->UserData0()), shown) << "the rows refilled";
    EXPECT_TRUE(room_->RowKeyStrip(0)->Visible());

    const int32_t knobAt = int32_t(double(room_->TopRow()) / room_->HiddenRows() * m);
    const POINT moved = At(knob, -1, knobAt + 1);
    input_.HandDrag(moved.x, moved.y, moved.x, moved.y + 3 * m, 1, 40);
    xtest::Pump(300);
    EXPECT_EQ(room_->TopRow(), room_->HiddenRows()) << "the knob stops at the track's end";

    Press(XK_Home);
    ASSERT_EQ(room_->TopRow(), 0);
    EXPECT_EQ(room_->RowName(0)->TxString(), firstName);
    ClickAt(At(knob, -1, knob->Location().Height() - 3));
    EXPECT_GT(room_->TopRow(), 0) << "a press below the knob pages";
}

// A key mark dragged moves its key by whole frames (not before 0) as one undo step; a rubber
// band over empty row space selects the marks whose centres lie inside it.
TEST_F(TimeRoomDesktop, KeysAreDraggedInWholeFramesAndSelectedByABand)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    OpenRoom();
    const int32_t r = KeyedRow(sphere);
    ASSERT_GE(r, 0);
    w3dCTimelineBase* track = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0())->timeline;
    const int32_t channel = sphere->Timelines().IndexOfTimeline(track);
    auto lastMark = [&](int32_t row) {
        CElement* mark = nullptr;
        EXPECT_EQ(room_->RowKeyStrip(row)->Descendency()->Element(1, mark), kNoErr);
        return mark;
    };
    // 0.108 frames a pixel: 93 pixels are 10 frames.
    DragSlowly(At(lastMark(r)), -93, 12);
    w3dCTimelineBase* moved = sphere->Timelines().Timeline(channel);
    ASSERT_EQ(moved->KeyCount(), 2u);
    const double frames = moved->KeyAt(1)->time * 24.0;
    EXPECT_NEAR(frames, std::round(frames), 1e-9) << "on a frame";
    EXPECT_NEAR(frames, 38.0, 1.0);
    EXPECT_EQ(moved->KeyAt(0)->time, 0.0);
    EXPECT_LT(X(sphere), 1e-6) << "the scene evaluated at 0 still";
    Press(XK_z, XK_Control_L);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, 2.0) << "the drag is one undo step";
    Press(XK_z, XK_Control_L);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time * 24.0, frames) << "redo";
    Press(XK_z, XK_Control_L);
    ASSERT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, 2.0);

    const int32_t again = KeyedRow(sphere);
    ASSERT_GE(again, 0);
    DragSlowly(At(lastMark(again)), -700, 20);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(0)->time, 0.0) << "stopped at 0";
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, 0.0);
    Press(XK_z, XK_Control_L);
    ASSERT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, 2.0);

    // With Command (Control) the drag moves a copy; undo takes the copy away and redo puts it
    // back in time order. The drag is the ring's only step.
    ASSERT_EQ(Document().UndoManager().PostAction(new CUndoableAction(&Document())), kNoErr);
    const int32_t third = KeyedRow(sphere);
    ASSERT_GE(third, 0);
    DragSlowly(At(lastMark(third)), -93, 12, 30, XK_Control_L);
    w3dCTimelineBase* copied = sphere->Timelines().Timeline(channel);
    ASSERT_EQ(copied->KeyCount(), 3u);
    EXPECT_EQ(copied->KeyAt(0)->time, 0.0);
    EXPECT_NEAR(copied->KeyAt(1)->time * 24.0, 38.0, 1.0) << "the copy moved";
    EXPECT_EQ(copied->KeyAt(2)->time, 2.0) << "the key stays";
    const double copyTime = copied->KeyAt(1)->time;
    Press(XK_z, XK_Control_L);
    ASSERT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 2u);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, 2.0);
    EXPECT_FALSE(Document().UndoManager().CanUndo()) << "nothing older to undo";
    Press(XK_z, XK_Control_L);
    ASSERT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 3u);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, copyTime) << "redo, in time order";
    Press(XK_z, XK_Control_L);
    ASSERT_EQ(sphere->Timelines().Timeline(channel)->KeyCount(), 2u);

    // A band round the marks at 2 s of every channel row.
    int32_t firstRow = -1, lastRow = -1;
    for (int32_t k = 0; k < room_->RowCount(); ++k)
        if (auto* e = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(k)->UserData0()); e && e->timeline) {
            firstRow = firstRow < 0 ? k : firstRow;
            lastRow = k;
        }
    ASSERT_GT(lastRow, firstRow);
    const POINT top = At(lastMark(firstRow)), bottom = At(lastMark(lastRow));
    input_.HandDrag(top.x - 30, top.y - 6, bottom.x + 30, bottom.y + 6, 10, 40);
    xtest::Pump(200);
    EXPECT_EQ(room_->SelectedTimelines().size(), size_t(lastRow - firstRow + 1));
    for (const CTimeRoom::STlEntry& e : room_->SelectedTimelines()) {
        EXPECT_TRUE(e.timeline->KeyAt(1)->IsSelected());
        EXPECT_FALSE(e.timeline->KeyAt(0)->IsSelected());
    }
    EXPECT_EQ(room_->SelectedMarks().size(), size_t(lastRow - firstRow + 1));

    // A click on empty strip space, released at once, only deselects every key.
    ClickAt(At(room_->RowKeyStrip(firstRow), (At(lastMark(firstRow)).x - At(room_->RowKeyStrip(firstRow), 0).x) / 2));
    EXPECT_TRUE(room_->SelectedTimelines().empty());
    EXPECT_TRUE(room_->SelectedMarks().empty());
    for (int32_t k = firstRow; k <= lastRow; ++k)
        if (auto* e = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(k)->UserData0()); e && e->timeline)
            EXPECT_FALSE(e->timeline->KeyAt(1)->IsSelected()) << k;

    // Closing every item's channels clears the rows' marks and the undo history with them.
    DragSlowly(At(lastMark(KeyedRow(sphere))), -93, 12);
    ASSERT_TRUE(Document().UndoManager().CanUndo());
    Press(XK_q, XK_Control_L);
    EXPECT_FALSE(Document().UndoManager().CanUndo());
}

// A click on an item's name hides its channel rows and a second shows them again; a Command-click
// selects the object.
TEST_F(TimeRoomDesktop, AClickOnAnItemsNameHidesAndShowsItsChannels)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    OpenRoom();
    const auto rows = [&](bool channels) {
        int32_t n = 0, item = -1;
        for (int32_t r = 0; r < room_->RowCount(); ++r)
            if (auto* e = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0()); e && e->item == sphere) {
                if (e->timeline)
                    ++n;
                else
                    item = r;
            }
        return channels ? n : item;
    };
    const int32_t shown = rows(true);
    ASSERT_GT(shown, 0);
    const int32_t item = rows(false);
    ASSERT_GE(item, 0);
    ClickAt(At(room_->RowName(item)));
    EXPECT_EQ(rows(true), 0) << "hidden";
    // The sphere keeps the closed state: the room collected again shows it closed, and the keys
    // of the closed channels are no longer selected.
    EXPECT_FALSE(sphere->AnimFlags() & C3dAnimBase::kAnimChannelsOpen);
    ASSERT_EQ(room_->CollectTracks(true), kNoErr);
    EXPECT_EQ(rows(true), 0) << "still closed";
    ClickAt(At(room_->RowName(rows(false))));
    EXPECT_EQ(rows(true), shown) << "shown again";
    EXPECT_TRUE(sphere->AnimFlags() & C3dAnimBase::kAnimChannelsOpen);

    // With Command (Control) the click selects the object instead.
    ClearSelection(Document().Selection());
    ASSERT_FALSE(C3dObject::IsSelected(sphere));
    ClickWith(At(room_->RowName(rows(false))), XK_Control_L);
    EXPECT_TRUE(C3dObject::IsSelected(sphere));
    EXPECT_EQ(rows(true), shown) << "the channels stay";
}

// An Option drag of a selected key spreads the selection: the first and the last keys stay, the
// dragged key moves in whole frames and the keys beside it keep their places in proportion; the
// drag is one undo step.
TEST_F(TimeRoomDesktop, AnOptionDragSpreadsTheSelectedKeys)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    KeyAt(sphere, 1.0, C3dVector(5, 0, 0));
    KeyAt(sphere, 1.5, C3dVector(7, 0, 0));
    ASSERT_EQ(Document().SetTime(0.0, true), kNoErr);
    Document().UndoManager().ClearHistory();
    OpenRoom();
    const auto row = [&] {
        for (int32_t r = 0; r < room_->RowCount(); ++r)
            if (auto* e = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(r)->UserData0());
                e && e->item == sphere && e->timeline && e->timeline->KeyCount() == 4)
                return r;
        return -1;
    };
    const auto mark = [&](int32_t i) {
        CElement* m = nullptr;
        EXPECT_EQ(room_->RowKeyStrip(row())->Descendency()->Element(uint32_t(i), m), kNoErr);
        return m;
    };
    ASSERT_GE(row(), 0);
    w3dCTimelineBase* track = reinterpret_cast<CTimeRoom::CTLInfo*>(room_->Row(row())->UserData0())->timeline;
    const int32_t channel = sphere->Timelines().IndexOfTimeline(track);
    ClickAt(At(mark(0)));
    for (int32_t i = 1; i < 4; ++i)
        ClickWith(At(mark(i)), XK_Shift_L);
    ASSERT_EQ(room_->SelectedMarks().size(), 4u);

    DragSlowly(At(mark(1)), -93, 12, 30, XK_Alt_L);
    w3dCTimelineBase* spread = sphere->Timelines().Timeline(channel);
    ASSERT_EQ(spread->KeyCount(), 4u);
    const double dragged = spread->KeyAt(1)->time;
    EXPECT_NEAR(dragged * 24.0, std::round(dragged * 24.0), 1e-9) << "on a frame";
    EXPECT_NEAR(dragged * 24.0, 14.0, 1.0);
    EXPECT_EQ(spread->KeyAt(0)->time, 0.0);
    EXPECT_EQ(spread->KeyAt(3)->time, 2.0);
    EXPECT_NEAR(spread->KeyAt(2)->time, 2.0 - 0.5 * (2.0 - dragged), 1e-9) << "in proportion";
    Press(XK_z, XK_Control_L);
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(1)->time, 1.0) << "one undo step";
    EXPECT_EQ(sphere->Timelines().Timeline(channel)->KeyAt(2)->time, 1.5);
}

// Dragging the time-scale slider's thumb to the right spreads the time scale: the key marks are
// placed again at the new seconds per pixel; an Option-press puts the thumb back at 15.
TEST_F(TimeRoomDesktop, TheTimeScaleSliderZoomsTheRows)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    OpenRoom();
    const auto lastMarkX = [&] {
        const int32_t r = KeyedRow(sphere);
        CElement* mark = nullptr;
        EXPECT_GE(r, 0);
        if (r >= 0)
            EXPECT_EQ(room_->RowKeyStrip(r)->Descendency()->Element(1, mark), kNoErr);
        return mark ? At(mark).x : 0;
    };
    const int32_t firstX = At(room_->Element("scale indicator arrow")).x;
    const int32_t before = lastMarkX() - firstX;
    DragSlowly(At("scale indicator arrow"), 30, 6);
    // The drag puts the pointer back after every move: on a busy display a relative move that
    // lands before such a warp is taken is lost, so the thumb ends between 20 and 45.
    const int32_t range = room_->ScaleIndicatorRange();
    const int32_t position = room_->ScaleIndicatorPosition();
    EXPECT_GE(position, 20);
    EXPECT_LE(position, 45);
    const double e = double(position) / range, spp = 0.2 * e * e * e * e + 0.002;
    EXPECT_NEAR(room_->SecondsPerPixel(), spp, 1e-6);
    EXPECT_NE(lastMarkX() - firstX, before);
    // The key at 2 s sits 2 / spp pixels after the one at 0.
    const int32_t r = KeyedRow(sphere);
    ASSERT_GE(r, 0);
    CElement *m0 = nullptr, *m1 = nullptr;
    ASSERT_EQ(room_->RowKeyStrip(r)->Descendency()->Element(0, m0), kNoErr);
    ASSERT_EQ(room_->RowKeyStrip(r)->Descendency()->Element(1, m1), kNoErr);
    EXPECT_NEAR(At(m1).x - At(m0).x, 2.0 / spp, 1.5);

    ClickWith(At("scale indicator arrow"), XK_Alt_L);
    EXPECT_EQ(room_->ScaleIndicatorPosition(), 15);
}

// "drawer 8" ray-traces the scene through the preview camera into the preview's picture: the
// wire drawing's few flat colours give way to shaded sky and sphere.
TEST_F(TimeRoomDesktop, TheLastDrawerButtonRayTracesThePreview)
{
    XTEST_NEEDS_SERVER(input_);
    ASSERT_NE(AnimatedSphere(), nullptr);
    OpenRoom();
    CImElement* preview = Image("preview screen area");
    ASSERT_NE(preview, nullptr);
    CImage* picture = preview->Image();
    ASSERT_NE(picture, nullptr);
    auto colours = [&] {
        std::set<uint32_t> seen;
        CImNavigator pixels(picture, nullptr, false, false);
        const auto* p = reinterpret_cast<const uint32_t*>(pixels.B_());
        const uint32_t row = pixels.BytesPerRow() / 4;
        for (int32_t y = 0; y < pixels.TotalY(); y += 3)
            for (int32_t x = 0; x < pixels.TotalX(); x += 3)
                seen.insert(p[uint32_t(y) * row + uint32_t(x)] & 0xFFFFFFu);
        return seen.size();
    };
    const size_t drawn = colours();
    ClickAt(At("drawer|drawer 8"), 1500);
    EXPECT_TRUE(xtest::PumpUntil([&] { return colours() > drawn + 20; }, 20000))
        << drawn << " colours drawn, " << colours() << " after the ray tracing";
    {
        // Every pixel shown opaque: the render's fill leaves its pixels' top byte clear.
        CImNavigator pixels(picture, nullptr, false, false);
        const auto* p = reinterpret_cast<const uint32_t*>(pixels.B_());
        const uint32_t row = pixels.BytesPerRow() / 4;
        uint32_t seeThrough = 0;
        for (int32_t y = 0; y < pixels.TotalY(); ++y)
            for (int32_t x = 0; x < pixels.TotalX(); ++x)
                seeThrough += (p[uint32_t(y) * row + uint32_t(x)] >> 24) != 0xFFu;
        EXPECT_EQ(seeThrough, 0u);
    }
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        (void)room_->Repaint(nullptr);
        xtest::Pump(100);
        const RECT placed = platform::GetWindowRect(room_->DestWindow());
        const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, 1000, 680);
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/time-room-raytraced.png").c_str(), shot));
    }
}

// A drag in the preview turns the room's own camera 0.01 radian a pixel; with Control held it
// moves the camera's origin 0.02 a pixel against x. The pointer comes back to the press.
TEST_F(TimeRoomDesktop, ADragInThePreviewTurnsOrMovesTheRoomsCamera)
{
    XTEST_NEEDS_SERVER(input_);
    ASSERT_NE(AnimatedSphere(), nullptr);
    OpenRoom();
    ASSERT_EQ(room_->SetPreviewCamera(false, false), kNoErr);
    C3dCamera* own = room_->OwnCamera();
    ASSERT_NE(own, nullptr);
    const POINT centre = At("preview screen area");
    const double yaw = own->yaw, pitch = own->pitch;
    input_.HandDragBy(centre.x, centre.y, 100, 0, 10, 30);
    xtest::Pump(100);
    EXPECT_NEAR(own->yaw - yaw, 1.0, 1e-9) << "100 pixels right";
    EXPECT_NEAR(own->pitch, pitch, 1e-12);

    const double x = own->GetTransform().originComponents.Position.position.x;
    const double z = own->GetTransform().originComponents.Position.position.z;
    ::Display* display = input_.Display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, 1, 0);
    XSync(display, 0);
    xtest::Pump(100);
    input_.HandDragBy(centre.x, centre.y, 100, 50, 10, 30);
    XTestFakeKeyEvent(display, control, 0, 0);
    XSync(display, 0);
    xtest::Pump(100);
    EXPECT_NEAR(own->GetTransform().originComponents.Position.position.x - x, -2.0, 1e-9);
    EXPECT_NEAR(own->GetTransform().originComponents.Position.position.z - z, 1.0, 1e-9);
    EXPECT_NEAR(own->yaw - yaw, 1.0, 1e-9) << "no turn with Control";
}

// The room with a keyed sphere, its rows, key marks, time bar and markers.
TEST_F(TimeRoomDesktop, ScreenshotOfTheRoom)
{
    XTEST_NEEDS_SERVER(input_);
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    Clock().SetCurrentTime(1.0);
    OpenRoom();
    // The position channel as the curve track with a point dragged up, kept in a preset slot.
    ASSERT_NE(PickCurveTrack(sphere), nullptr);
    HandDrag(CurvePoint(0.5, 0.5), CurvePoint(0.45, 0.75));
    ClickAt(At(room_->PresetSlot(1)));
    room_->PlaceTimeMarkers(1);
    for (int k = 0; k < 10; ++k) {
        (void)room_->Repaint(nullptr);
        xtest::Pump(25);
    }
    const CiRect size = room_->HoElement()->Location();
    const RECT placed = platform::GetWindowRect(room_->DestWindow());
    SMonitorInfo monitor{};
    ASSERT_TRUE(platform::MonitorAt(platform::MonitorFromWindow(room_->DestWindow()), monitor));
    EXPECT_EQ(placed.right - placed.left, monitor.bounds.right - monitor.bounds.left) << "the room covers the monitor";
    EXPECT_EQ(placed.bottom - placed.top, monitor.bounds.bottom - monitor.bounds.top);
    const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, std::min(1024, size.Width()),
                                           std::min(768, size.Height()));
    ASSERT_FALSE(shot.argb.empty());
    if (dir) {
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/time-room.png").c_str(), shot));
    }
}
