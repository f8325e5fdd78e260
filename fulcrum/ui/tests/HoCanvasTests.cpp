/*
 * Exercises a canvas that hosts two element trees, one for its content (HoElement) and one for the
 * pointer shapes (PoElement). Resource tests build 'canv', 'hoca' and 'elem' records as byte
 * strings, store them in an environment and set canvases up from them. The others take a canvas
 * from the fixture, fill its element trees, and check pixels, repaint areas and the messages the
 * application was told. Time comes from gHoCanvasNow, which moves only when a test adds to it, so
 * delays are exact. Canvases count time in ticks, 60 to a second, while this clock runs in
 * milliseconds.
 */
#include "fulcrum/ui/HoCanvas.h"

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ElemRecord.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/Clock.h"
#include "platform/WinShim.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// In milliseconds. SetUp puts it back to the same value, so one test's steps do not carry over to
// the next.
uint32_t gHoCanvasNow = 0;
uint32_t HoCanvasFakeClock()
{
    return gHoCanvasNow;
}

class HoCanvasTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        gHoCanvasNow = 1000000;
        platform::SetMilliSecondClockSource(&HoCanvasFakeClock);
        platform::SetCursorPos(POINT{500, 500}); // away from the menu bar
    }
    void TearDown() override
    {
        // Takes the fake clock out again, since later tests would otherwise read a time that
        // stands still.
        platform::SetMilliSecondClockSource(nullptr);
        HostTest::TearDown();
    }

    // How often the application showed a message containing text.
    int Told(const char* text) const
    {
        // Counts messages, not occurrences: one message holding the text twice counts once.
        const auto& errors = appl_->Errors();
        return int(std::count_if(errors.begin(), errors.end(),
                                 [&](const std::string& e) { return e.find(text) != std::string::npos; }));
    }

    static std::string Hoca(const SHoCanvasRecord& r)
    {
        uint8_t bytes[SHoCanvasRecord::kSize];
        r.Write(bytes);
        // The length is passed explicitly because the record contains zero bytes, which would end
        // a C string early.
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }

    // A pointer event at a desktop point; the system pointer is there too, since masking the
    // pointer asks the canvases again where it is.
    // An 'elem' record of a visible element of that class over (0, 0)..(h, w) that wants what a
    // host element wants.
    static std::string Elem(const char* cls, int32_t w, int32_t h)
    {
        SElemRecord r;
        r.signature = FourCC("elem");
        r.version = FourCC("0100");
        std::strncpy(r.cls, cls, sizeof r.cls - 1);
        // Edges are stored as top, left, bottom, right, so the height goes in before the width;
        // the first two keep their defaults.
        r.location[2] = h;
        r.location[3] = w;
        r.scaling[0] = r.scaling[1] = 1.0f;
        r.relativePriority = 16;
        r.wanted = 0x00010033;
        r.flags = SElemRecord::kVisible | SElemRecord::kActive;
        uint8_t bytes[SElemRecord::kSize];
        SElemRecord::Write(r, bytes);
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }

    // Takes x before y, whereas CiRect starts with the top edge; keep this in mind when comparing
    // points with rectangles below.
    static CPlatformData PointerAt(int32_t x, int32_t y)
    {
        platform::SetCursorPos(POINT{x, y});
        CPlatformData data;
        data.SetPointerLoc(C2iVector(x, y));
        return data;
    }
};

// Counts the heartbeats of the element it is bound to.
int gBeats = 0;
// Bound through SetHeartbeat, so gBeats shows how many of the application's heartbeats the canvas
// let through.
int32_t CountBeat(CElement*, const C2iVector&)
{
    ++gBeats;
    return 0;
}

// A root element that refuses every new location.
class CStubbornRoot : public CHoElement {
public:
    using CHoElement::CHoElement;
    // The code returned here decides which message the canvas shows when a resize is refused.
    int32_t LocationChanging(const CiRect&) override { return kErrDamagedData; }
};

} // namespace

// ---- The 'hoca' record -----------------------------------------------------------------------

TEST_F(HoCanvasTest, HocaRecordsRoundTripAndOnlyTheirOwnSizeTagAndVersionAreRead)
{
    SHoCanvasRecord r;
    r.rootId = 0x01020304;
    std::strcpy(r.rootName, "root");
    r.rootLayers = 3;
    r.pointerId = 7;
    // All 32 bytes are used, so the reader has to supply the terminator; the comparison with 32
    // p's below would fail without it.
    std::memset(r.pointerName, 'p', SHoCanvasRecord::kNameSize); // fills its width: no terminator stored
    r.pointerLayers = 1;
    std::strcpy(r.readyPath, "arrow");
    std::strcpy(r.busyPath, "watch|face");
    r.flags = 0x3F;
    std::string bytes = Hoca(r);
    ASSERT_EQ(bytes.size(), 236u);
    // The tag and version come first as eight readable characters, and the root's id follows at
    // byte 24.
    EXPECT_EQ(bytes.substr(0, 8), "hoca0100");
    EXPECT_EQ(bytes.substr(24, 4), std::string("\x01\x02\x03\x04", 4)) << "big-endian";

    // What the storage procedure does to the stored bytes, then reading them.
    auto env = Open("hoca.res");
    AddBytes(*env, CResRef("hoca", "dlg"), bytes);
    std::vector<uint8_t> read;
    bool notFound = false;
    // StorageP checks the block as it is loaded; FromBlock then decodes the result. The bad blocks
    // below are put to both.
    ASSERT_EQ(CCanvas::ReadRecord_(*env, "hoca", 0, "dlg", &SHoCanvasRecord::StorageP, read, notFound), kNoErr);
    SHoCanvasRecord back;
    ASSERT_EQ(SHoCanvasRecord::FromBlock(read.data(), read.size(), back), kNoErr);
    EXPECT_EQ(back.rootId, r.rootId);
    EXPECT_STREQ(back.rootName, "root");
    EXPECT_EQ(back.rootLayers, 3u);
    EXPECT_EQ(back.pointerId, 7u);
    EXPECT_EQ(std::string(back.pointerName), std::string(32, 'p'));
    EXPECT_EQ(back.pointerLayers, 1u);
    EXPECT_STREQ(back.readyPath, "arrow");
    EXPECT_STREQ(back.busyPath, "watch|face");
    EXPECT_EQ(back.flags, 0x3Fu) << back;

    struct Bad {
        const char* what;
        std::string bytes;
        int32_t read; // an empty block reaches the storage procedure's size check too
    };
    // Size, tag and version are refused by both checks. The layer counts pass the storage
    // procedure with kNoErr and are refused only by FromBlock: the root's is set to 0xFFFFFFFF at
    // byte 60, the pointer's to 257 (00 00 01 01) at byte 100.
    const Bad bad[] = {
        {"short", bytes.substr(0, 235), kErrInvalidFormat},
        {"long", bytes + '\0', kErrInvalidFormat},
        {"empty", std::string(), kErrInvalidFormat},
        {"tag", "hocb" + bytes.substr(4), kErrInvalidFormat},
        {"version", "hoca0200" + bytes.substr(8), kErrInvalidFormat},
        {"root layers", bytes.substr(0, 60) + "\xFF\xFF\xFF\xFF" + bytes.substr(64), kNoErr},
        {"pointer layers", bytes.substr(0, 100) + std::string("\0\0\x01\x01", 4) + bytes.substr(104), kNoErr},
    };
    // Each bad block gets an id of its own, so that no case reads the block of another.
    int32_t id = 100;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        AddBytes(*env, CResRef("hoca", id), b.bytes);
        EXPECT_EQ(CCanvas::ReadRecord_(*env, "hoca", id, nullptr, &SHoCanvasRecord::StorageP, read, notFound),
                  b.read);
        EXPECT_EQ(SHoCanvasRecord::FromBlock(reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size(), back),
                  kErrInvalidFormat);
        ++id;
    }
}

TEST_F(HoCanvasTest, SettingUpTakesLayersAndPointerShapesAndAMissingHocaKeepsTheDefaults)
{
    auto env = Open("dialogs.res");
    AddBytes(*env, CResRef("canv", "plain"), CanvRecord(10, 20, 40, 30, kGrey));
    AddBytes(*env, CResRef("canv", "dlg"), CanvRecord(10, 20, 40, 30, kGrey));
    // One record is reused: "nowatch" and "broken" keep the layers and ready path set for "dlg"
    // and add a busy path.
    SHoCanvasRecord r;
    r.rootLayers = 3;
    r.pointerLayers = 1;
    std::strcpy(r.readyPath, "arrow");
    AddBytes(*env, CResRef("hoca", "dlg"), Hoca(r));
    std::strcpy(r.busyPath, "watch");
    AddBytes(*env, CResRef("canv", "nowatch"), CanvRecord(10, 20, 40, 30, kGrey));
    AddBytes(*env, CResRef("hoca", "nowatch"), Hoca(r));
    AddBytes(*env, CResRef("canv", "broken"), CanvRecord(10, 20, 40, 30, kGrey));
    // Dropping the first byte makes the block one byte short and shifts the tag, so the record is
    // refused as a whole.
    AddBytes(*env, CResRef("hoca", "broken"), Hoca(r).substr(1));

    CHoCanvas* out = nullptr;
    ASSERT_EQ(CHoCanvas::CreateFromRes(out, *env, "plain"), kNoErr);
    std::unique_ptr<CHoCanvas> plain(out);
    // The 'canv' record gives x 10, y 20, width 40 and height 30, so the bottom is 20 + 30 and the
    // right edge 10 + 40.
    EXPECT_EQ(plain->Destination(), CiRect(20, 10, 50, 50));
    EXPECT_EQ(plain->HoElement()->Location(), CiRect(0, 0, 30, 40)) << "the elements follow the canvas";
    EXPECT_EQ(plain->HoElement()->Layers(), 2u);
    EXPECT_EQ(plain->FulcrumPointerReady(), nullptr);

    EXPECT_EQ(CHoCanvas::CreateFromRes(out, *env, "nothing"), kErrNotFound);
    // out still held the plain canvas before this call; a failed creation sets it to null.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CHoCanvas::CreateFromRes(out, *env, "broken"), kErrInvalidFormat);
    EXPECT_EQ(out, nullptr);

    // The shapes come from code here; the record names them by path.
    auto canvas = NewCanvas();
    // Must be in the pointer tree under this name before SetupFromRes runs, because the path
    // "arrow" is looked up there.
    auto* arrow = new CPaintElement(CiRect(0, 0, 2, 2), kGreen, false);
    arrow->SetName("arrow");
    Add(*canvas->PoElement(), arrow);
    ASSERT_EQ(canvas->SetupFromRes(*env, "dlg"), kNoErr);
    EXPECT_EQ(canvas->HoElement()->Layers(), 3u);
    EXPECT_EQ(canvas->PoElement()->Layers(), 1u);
    // The element checks the count itself, so a value from code is limited as well as one from a
    // record.
    EXPECT_EQ(canvas->HoElement()->SetLayers(0xFFFFFFFFu, true), kErrInvalidParameter);
    EXPECT_EQ(canvas->HoElement()->Layers(), 3u) << "every repaint walks each layer";
    EXPECT_EQ(canvas->FulcrumPointerReady(), arrow);

    // A path that names nothing: the search's code, and the shape stays.
    ASSERT_EQ(canvas->SetFulcrumPointerBusy(arrow), kNoErr);
    EXPECT_EQ(canvas->SetupFromRes(*env, "nowatch"), kErrNotFound);
    EXPECT_EQ(canvas->FulcrumPointerBusy(), arrow);
}

TEST_F(HoCanvasTest, TheFlagsSayWhichElemRecordsSetTheTwoElementsUp)
{
    auto env = Open("trees.res");
    AddBytes(*env, CResRef("elem", "dlg"), Elem("dialog root", 40, 30));
    AddBytes(*env, CResRef("elem", 5), Elem("pointers", 40, 30));
    AddBytes(*env, CResRef("elem", "named root"), Elem("named", 40, 30));
    SHoCanvasRecord r;
    // With kRootOwnRef the root's 'elem' is looked up under the name of the 'hoca' record, "dlg",
    // and not under rootName, which is empty here.
    r.flags = SHoCanvasRecord::kRootFromRes | SHoCanvasRecord::kRootByName | SHoCanvasRecord::kRootOwnRef |
              SHoCanvasRecord::kPointerFromRes;
    r.pointerId = 5;
    r.rootLayers = r.pointerLayers = 2;
    // The record carries over from one name to the next, so the order matters: "missing" still has
    // pointer id 5 from the start.
    for (const char* name : {"dlg", "other", "missing"}) {
        AddBytes(*env, CResRef("canv", name), CanvRecord(10, 20, 40, 30, kGrey));
        if (std::strcmp(name, "other") == 0) {
            r.flags = SHoCanvasRecord::kRootFromRes | SHoCanvasRecord::kRootByName;
            std::strcpy(r.rootName, "named root");
        } else if (std::strcmp(name, "missing") == 0) {
            // Without kRootByName the root is looked up by its id, and there is no 'elem' 99.
            r.flags = SHoCanvasRecord::kRootFromRes | SHoCanvasRecord::kPointerFromRes;
            r.rootId = 99;
            r.pointerLayers = 4;
        }
        AddBytes(*env, CResRef("hoca", name), Hoca(r));
    }

    CHoCanvas* out = nullptr;
    ASSERT_EQ(CHoCanvas::CreateFromRes(out, *env, "dlg"), kNoErr);
    std::unique_ptr<CHoCanvas> dlg(out);
    EXPECT_STREQ(dlg->HoElement()->Class(), "dialog root") << "the 'elem' of the 'hoca' record's own name";
    EXPECT_STREQ(dlg->PoElement()->Class(), "pointers");

    ASSERT_EQ(CHoCanvas::CreateFromRes(out, *env, "other"), kNoErr);
    std::unique_ptr<CHoCanvas> other(out);
    EXPECT_STREQ(other->HoElement()->Class(), "named");
    // The pointer flag is not set for this record, so 'elem' 5 is left unread although pointerId
    // still names it.
    EXPECT_STREQ(other->PoElement()->Class(), "");

    // The root's failure ends the set-up after the pointer's layers.
    auto canvas = NewCanvas();
    EXPECT_EQ(canvas->SetupFromRes(*env, "missing"), kErrNotFound);
    EXPECT_EQ(canvas->PoElement()->Layers(), 4u);
    // 'elem' 5 exists and the flag asks for it, but the root's failure comes first, so the pointer
    // element keeps its empty class.
    EXPECT_STREQ(canvas->PoElement()->Class(), "");
}

// ---- Repainting ------------------------------------------------------------------------------

TEST_F(HoCanvasTest, NothingIsDrawnForAHiddenCanvasOrAnAreaOutsideIt)
{
    auto canvas = NewCanvas();
    std::vector<SRenderCall> calls;
    Add(*canvas->HoElement(), new CPaintElement(CiRect(0, 0, 20, 30), kRed, true, &calls));
    // The canvas is 20 high, so the first area starts exactly at its bottom edge: touching is not
    // overlapping.
    const CiRect outside(20, 0, 30, 30), inside(0, 0, 5, 5);
    const struct {
        bool shown;
        const CiRect* area;
        bool draws;
    } cases[] = {{false, nullptr, false}, {false, &inside, false}, {true, &outside, false}, {true, &inside, true}};
    // Once shown, the canvas stays shown, so the hidden cases have to come first in the table.
    for (const auto& c : cases) {
        if (c.shown)
            canvas->Show(false);
        Fill(*canvas, 0);
        // Showing the canvas may already have drawn, so the log is emptied just before the repaint
        // under test.
        calls.clear();
        // Having nothing to draw still counts as success.
        EXPECT_TRUE(canvas->Repaint(c.area));
        EXPECT_EQ(!calls.empty(), c.draws);
        EXPECT_EQ(PixelAt(*canvas, 1, 1), c.draws ? kRed : 0u);
    }
}

TEST_F(HoCanvasTest, ARepaintFromInsideARepaintIsToldAndTheOuterOneCompletes)
{
    auto canvas = NewCanvas();
    canvas->Show(false);
    auto* element = Add(*canvas->HoElement(), new CElement(CElemCreate(CiRect(0, 0, 20, 30), true, true, true)));
    // A static can be used in the lambda without a capture, and a lambda without captures converts
    // to a plain function pointer.
    static CHoCanvas* sCanvas;
    sCanvas = canvas.get();
    element->SetRender([](CElement*, uint32_t layer, CImage* image) -> int32_t {
        EXPECT_TRUE(sCanvas->Rendering());
        // The nested call answers true and is reported through the application instead, so a
        // render procedure sees no failure from it.
        EXPECT_TRUE(sCanvas->Repaint(nullptr));
        // Only layer 0 paints; the other layers answer kNoErr without touching the image.
        return layer == 0 && !image->SetIVs(kRed) ? int32_t(kErrGeneric) : int32_t(kNoErr);
    });
    Fill(*canvas, 0);
    ASSERT_TRUE(canvas->Repaint(nullptr));
    // At least one, since the procedure runs once per layer and may nest in each.
    EXPECT_GE(Told("invalid nesting"), 1);
    EXPECT_FALSE(canvas->Rendering());
    EXPECT_EQ(PixelAt(*canvas, 29, 19), kRed) << "the outer repaint went on";
}

TEST_F(HoCanvasTest, RepaintFailuresAreToldOncePerErrorDelay)
{
    auto canvas = NewCanvas();
    canvas->Show(false);
    auto* element = Add(*canvas->HoElement(), new CPaintElement(CiRect(0, 0, 20, 30), kRed, true));
    element->FailWith(kErrOutOfMemory);
    // 180 ticks are 3 seconds.
    EXPECT_EQ(canvas->ErrMinDelay(), 180u);
    const char* memory = "not enough memory to fully update the canvas";
    ASSERT_TRUE(canvas->Repaint(nullptr));
    EXPECT_EQ(Told(memory), 1);
    gHoCanvasNow += 1000; // 60 ticks
    ASSERT_TRUE(canvas->Repaint(nullptr));
    EXPECT_EQ(Told(memory), 1) << "a second failure within 3 seconds is dropped";
    // Now 3.5 seconds after the message that was shown but only 2.5 after the dropped failure. A
    // delay counted from the last message shown would let this one through.
    gHoCanvasNow += 2500; // 150 ticks: still within 3 seconds of the dropped one
    ASSERT_TRUE(canvas->Repaint(nullptr));
    EXPECT_EQ(Told(memory), 1) << "dropped failures move the error time too";
    EXPECT_EQ(canvas->ErrLastTime(), CTimer::Ticks());
    // Exactly 180 ticks after the last failure, which is enough for the next one to be told.
    gHoCanvasNow += 3000;
    element->FailWith(kErrDamagedData);
    ASSERT_TRUE(canvas->Repaint(nullptr));
    EXPECT_EQ(Told("unexpected error occurred while updating the canvas"), 1);
    gHoCanvasNow += 3000;
    element->FailWith(kStatusCancelled);
    // Earlier messages are removed so that an empty list proves this repaint told nothing,
    // although the delay has passed.
    appl_->ClearErrors();
    ASSERT_TRUE(canvas->Repaint(nullptr));
    EXPECT_TRUE(appl_->Errors().empty()) << "statuses are never told";
}

TEST_F(HoCanvasTest, ACanvasTooLargeForMemoryIsToldOnItsFirstPaint)
{
    auto env = Open("huge.res");
    AddBytes(*env, CResRef("canv", "huge"), CanvRecord(0, 0, 60000, 60000, kGrey));
    CHoCanvas* out = nullptr;
    // Creating the canvas succeeds, because the memory for 60000 by 60000 pixels is not needed
    // until it paints.
    ASSERT_EQ(CHoCanvas::CreateFromRes(out, *env, "huge"), kNoErr);
    std::unique_ptr<CHoCanvas> canvas(out);
    ASSERT_TRUE(canvas->Show(false));
    MSG m;
    int paints = 0;
    // A window whose update area is not taken gets WM_PAINT again and again. The limit turns that
    // into a count of 5 instead of an endless loop.
    while (paints < 5 && platform::PeekMessage(m, canvas->DestWindow(), WM_PAINT, WM_PAINT, true)) {
        (void)platform::DispatchMessage(m);
        ++paints;
    }
    EXPECT_EQ(paints, 1) << "the update is taken even when it cannot be painted";
    EXPECT_EQ(Told("not enough memory to fully update the canvas"), 1);
}

TEST_F(HoCanvasTest, HeartbeatsReachTheRootAtMostOncePerMinimumDelay)
{
    auto canvas = NewCanvas();
    canvas->HoElement()->SetHeartbeat(&CountBeat);
    const struct {
        uint32_t delay;
        int expected;
    } cases[] = {{0, 30}, {60, 3}};
    // 60 ticks are one second, so of 30 heartbeats spread over 3 seconds 3 get through; with no
    // delay all 30 do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        canvas->SetHBMinDelay(c.delay);
        gBeats = 0;
        for (int i = 0; i < 30; ++i) { // 3 seconds in steps of 100 ms
            gHoCanvasNow += 100;
            (void)appl_->Heartbeat(false, false, false);
        }
        EXPECT_EQ(gBeats, c.expected);
    }
    // Only while the root is visible or beats while invisible.
    gBeats = 0;
    ASSERT_EQ(canvas->HoElement()->Hide(false), kNoErr);
    // With the delay at 0 a beat can follow at the same clock time, so only the root's visibility
    // decides the two checks below.
    canvas->SetHBMinDelay(0);
    (void)appl_->Heartbeat(false, false, false);
    EXPECT_EQ(gBeats, 0);
    (void)canvas->HoElement()->SetInvisibleBeats(true);
    (void)appl_->Heartbeat(false, false, false);
    EXPECT_EQ(gBeats, 1);
}

// ---- The pointer -----------------------------------------------------------------------------

TEST_F(HoCanvasTest, ThePointerShapeFollowsThePointerAndLeavesWithIt)
{
    auto canvas = NewCanvas();
    canvas->Show(false);
    // Away from the menu bar: desktop points are canvas points plus (200, 300).
    ASSERT_TRUE(canvas->MoveTo(C2iVector(200, 300)));
    ASSERT_TRUE(appl_->PointerFulcrum(0xFFFFFFFFu));
    // Tests below can use canvas coordinates; the canvas's position on the desktop is added here.
    const auto at = [](int32_t x, int32_t y) { return PointerAt(x + 200, y + 300); };
    auto* ready = Add(*canvas->PoElement(), new CPaintElement(CiRect(0, 0, 4, 4), kGreen, false, nullptr, false, false));
    auto* busy = Add(*canvas->PoElement(), new CPaintElement(CiRect(-1, -1, 5, 5), kBlue, false, nullptr, false, false));
    ASSERT_EQ(canvas->SetFulcrumPointerReady(ready), kNoErr);
    ASSERT_EQ(canvas->SetFulcrumPointerBusy(busy), kNoErr);
    // Puts the grey background in place first, so that the pixels left by a moving shape can be
    // told from it.
    ASSERT_TRUE(canvas->Repaint(nullptr));

    CPlatformData data = at(10, 6);
    EXPECT_EQ(canvas->HandlePointer(data), 0);
    EXPECT_EQ(canvas->FulcrumPointer(), ready);
    EXPECT_EQ(data.Message0(), 26u) << "the system pointer is masked";
    EXPECT_EQ(CHoCanvas::GetHost(&data), canvas.get());
    // The 4 by 4 shape has its top left corner at the pointer, so it covers x 10 to 13 and y 6 to
    // 9; x 9 stays grey.
    EXPECT_EQ(PixelAt(*canvas, 10, 6), kGreen);
    EXPECT_EQ(PixelAt(*canvas, 9, 6), kGrey);

    // Within the same shape: moved, old and new places repainted.
    canvas->repaints.clear();
    data = at(11, 6);
    (void)canvas->HandlePointer(data);
    EXPECT_EQ(PixelAt(*canvas, 10, 6), kGrey);
    // One step to the right the shape covers x 11 to 14, so 14 is newly green and column 10 has
    // been restored.
    EXPECT_EQ(PixelAt(*canvas, 14, 9), kGreen);
    EXPECT_FALSE(canvas->repaints.empty());

    // Busy: the other shape, and the union of both places in one repaint.
    canvas->repaints.clear();
    appl_->SetPointerBusy();
    data = at(11, 6);
    (void)canvas->HandlePointer(data);
    EXPECT_EQ(canvas->FulcrumPointer(), busy);
    ASSERT_FALSE(canvas->repaints.empty());
    // The ready shape covered (6, 11, 10, 15). The busy one is 6 by 6 and also starts at the
    // pointer, whatever its own rectangle said, so its place (6, 11, 12, 17) contains the old one
    // and is the union.
    EXPECT_EQ(canvas->repaints.front(), CiRect(6, 11, 12, 17));
    EXPECT_EQ(PixelAt(*canvas, 16, 11), kBlue);
    EXPECT_FALSE(ready->Visible());

    // Leaving the canvas: no shape, its old place repainted.
    canvas->repaints.clear();
    // Three pixels left of the canvas.
    data = at(-3, 6);
    (void)canvas->HandlePointer(data);
    EXPECT_EQ(canvas->FulcrumPointer(), nullptr);
    EXPECT_EQ(data.Message0(), 0u);
    ASSERT_EQ(canvas->repaints.size(), 1u);
    EXPECT_EQ(canvas->repaints[0], CiRect(6, 11, 12, 17));
    EXPECT_EQ(PixelAt(*canvas, 16, 11), kGrey);
    // The busy state ends while the pointer is outside, which must not bring a shape back.
    appl_->SetPointerReady();
    EXPECT_EQ(canvas->FulcrumPointer(), nullptr);
}

TEST_F(HoCanvasTest, ButtonsAndKeysGoToTheElementsWithTheCanvasInTheEvent)
{
    auto canvas = NewCanvas();
    auto* target = Add(*canvas->HoElement(), new CPaintElement(CiRect(5, 5, 10, 10), kRed, false));
    // Names the element as the one hit and answers 0; it is the canvas that turns a hit into
    // kStatusHandled.
    target->SetButton([](CElement* e, CElement*& hit, const C2iVector&, CPlatformData&) {
        hit = e;
        return int32_t(0);
    });
    (void)target->SetHitOnKey(true);
    (void)target->SetWanted(CElement::kWantsKey, true);
    CPlatformData data = PointerAt(6, 6);
    EXPECT_EQ(canvas->HandleButtonDown(data), 0) << "hidden";
    canvas->Show(false);
    EXPECT_EQ(canvas->HandleButtonDown(data), kStatusHandled);
    EXPECT_EQ(CHoCanvas::GetHost(&data), canvas.get());
    // A button press that is taken also activates the canvas's window.
    EXPECT_EQ(platform::GetActiveWindow(), canvas->DestWindow());
    // Outside the target, which starts at 5, 5.
    data = PointerAt(2, 2);
    EXPECT_EQ(canvas->HandleButtonDown(data), 0) << "nothing there takes it";
    CPlatformData key;
    EXPECT_EQ(canvas->HandleKeyDown(key), kStatusHandled);

    // The event's word names a host canvas only while one lives there.
    CPlatformData stray;
    int notACanvas = 0;
    stray.SetMessage4(reinterpret_cast<char*>(&notACanvas));
    EXPECT_EQ(CHoCanvas::GetHost(&stray), nullptr);
    // Only the address is kept. The event's word still holds it after the canvas is gone, and
    // GetHost has to answer null for it.
    const CHoCanvas* gone = canvas.get();
    stray.SetMessage4(reinterpret_cast<char*>(const_cast<CHoCanvas*>(gone)));
    canvas.reset();
    EXPECT_EQ(CHoCanvas::GetHost(&stray), nullptr);
    EXPECT_EQ(CHoCanvas::GetHost(nullptr), nullptr);
}

TEST_F(HoCanvasTest, ARefusedResizeIsToldAndLeavesMustRender)
{
    auto canvas = NewCanvas();
    ASSERT_TRUE(canvas->Resize(C2iVector(40, 25), false));
    EXPECT_EQ(canvas->HoElement()->Location(), CiRect(0, 0, 25, 40));
    EXPECT_EQ(canvas->PoElement()->Location(), CiRect(0, 0, 25, 40));
    EXPECT_TRUE(canvas->HoElement()->MustRender());

    auto* stubborn = new CStubbornRoot(canvas.get(), CElemCreate(CiRect(0, 0, 25, 40)));
    (void)stubborn->SetOptions(15, false);
    // The canvas takes the element over; the test goes on using the pointer but does not delete
    // it.
    canvas->ReplaceHoElement_(stubborn);
    // Cleared first, so that a refused resize that raised the flag would be noticed.
    stubborn->SetMustRender(false);
    EXPECT_FALSE(canvas->Resize(C2iVector(50, 30), false));
    EXPECT_EQ(Told("damaged or invalid data"), 1);
    EXPECT_FALSE(stubborn->MustRender());
    // The size is not rolled back: the canvas reports 50 by 30 although its root refused to
    // follow.
    EXPECT_EQ(canvas->Local(), CiRect(0, 0, 30, 50)) << "the window has moved all the same";
}
